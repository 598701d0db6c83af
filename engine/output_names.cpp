/*
 * Builds the paths of a conversion's outputs and reads the track names those paths may contain.
 * The source's channels are first divided into groups, one for each output; every group then gives
 * one path, from a fixed pattern or from a template whose fields are filled in piece by piece. A
 * template's result is checked before the directory and extension are put around it, and the first
 * fault is reported beside the paths instead of being thrown. Track names come from the source's
 * iXML chunk by a separate call, so a caller that wants them in names must put them into the
 * naming first.
 */
#include "output_names.h"

#include "chunk_table.h"
#include "file_stream.h"
#include "ixml.h"
#include "path_names.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <algorithm>
#include <cstring>

namespace sonmira {

namespace {

// The longest file name the file systems we write to take, in bytes.
constexpr std::size_t longest_name_bytes = 255;

// The most of an iXML chunk read for its track names: recorders write a
// few kilobytes; a larger one is taken for no track list at all.
constexpr std::uint64_t most_ixml_bytes = std::uint64_t{4} << 20;

// The count is the source's, not the output's: channel 2 picked alone from a stereo source is
// still "R". Stereo ignores labels; channel 3 of 6 is "3", or "A3" with a_numbers.
std::string label_of(std::uint16_t channel, std::uint16_t channels, channel_labels labels) {
    if (channels == 2) return channel == 1 ? "L" : "R";
    // Built by appending: GCC 12 warns wrongly about + on a short string.
    std::string label = labels == channel_labels::a_numbers ? "A" : "";
    label += std::to_string(channel);
    return label;
}

// The 1-based source channels each output holds.
std::vector<std::vector<std::uint16_t>> channels_of_outputs(const output_naming& naming) {
    std::vector<std::uint16_t> order = naming.channel_order;
    if (order.empty())
        for (std::uint16_t c = 1; c <= naming.channels; ++c)
            order.push_back(c);
    std::vector<std::vector<std::uint16_t>> outputs;
    // With order 3, 1 a split gives two outputs, holding 3 and then 1; any other mode gives one
    // output holding both in that order.
    if (naming.mode == mode_split) {
        for (const std::uint16_t channel : order)
            outputs.push_back({channel});
    } else {
        outputs.push_back(order);
    }
    return outputs;
}

// What {ch} (tracks: {track}) stands for in an output holding channels:
// a split's one channel, or the channels an order picked; nothing for an
// output that holds its source's channels as they are.
std::string channels_field(const output_naming& naming, const std::vector<std::uint16_t>& held,
                           channel_labels labels, bool tracks) {
    if (naming.mode != mode_split && naming.channel_order.empty()) return {};
    std::string text;
    for (const std::uint16_t channel : held) {
        if (!text.empty()) text += ',';
        const std::size_t index = channel - 1u;
        // A channel with no name, or an empty one, falls back to its label, so channels 1 and 2 of
        // 6 with only the first named "Boom" give "Boom,2".
        if (tracks && index < naming.track_names.size() && !naming.track_names[index].empty())
            text += naming.track_names[index];
        else
            text += label_of(channel, naming.channels, labels);
    }
    return text;
}

// Judges the name without its extension, so an empty one is refused even where the extension alone
// would make a file name. Only the length counts both: with a 4-byte extension, 251 bytes pass and
// 252 do not. A slash brought in by a track name is caught here too.
std::optional<name_fault> fault_of(const std::string& made, const std::string& extension) {
    if (made.empty()) return name_fault::empty;
    if (made.find('/') != std::string::npos) return name_fault::slash;
    if (made == "." || made == "..") return name_fault::dot;
    if (made.size() + extension.size() > longest_name_bytes) return name_fault::too_long;
    return std::nullopt;
}

// Just one of these is dropped before an empty field: "a - " becomes "a -". It may also be the
// last character of an earlier field's value, not only of the template's own text.
bool is_separator(char c) {
    return c == '.' || c == '_' || c == '-' || c == ' ';
}

std::string expanded(const name_template& format, const output_naming& naming,
                     const std::vector<std::uint16_t>& held) {
    const std::string name(file_name_of(naming.source));
    std::string made;
    for (const name_piece& piece : format.pieces) {
        if (!piece.field) {
            made += piece.text;
            continue;
        }
        std::string value;
        switch (*piece.field) {
        case name_field::stem:
            value = stem_of(name);
            break;
        case name_field::name:
            value = name;
            break;
        case name_field::ch:
            value = channels_field(naming, held, format.labels, false);
            break;
        case name_field::track:
            value = channels_field(naming, held, format.labels, true);
            break;
        case name_field::n:
            value = std::to_string(naming.number);
            break;
        }
        // "{stem}_{ch}" of an output without a channel is "{stem}".
        if (value.empty() && !made.empty() && is_separator(made.back())) made.pop_back();
        made += value;
    }
    return made;
}

} // namespace

bool name_template::uses(name_field field) const {
    // A piece of plain text has no field, and an empty optional equals no value, so it never
    // matches.
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const name_piece& piece) { return piece.field == field; });
}

named_outputs output_names(const output_naming& naming, const name_template* format) {
    named_outputs named;
    // The directory is prepended as it stands, with no separator added. Without a template the
    // whole file name is kept: take.wav split from stereo with extension .wav gives take.wav_L.wav
    // and take.wav_R.wav.
    const std::string base = naming.dest_dir + std::string(file_name_of(naming.source));
    for (const std::vector<std::uint16_t>& held : channels_of_outputs(naming)) {
        if (format == nullptr) {
            std::string path = base;
            if (naming.mode == mode_split) {
                path += '_';
                path += label_of(held[0], naming.channels, channel_labels::numbers);
            }
            path += naming.extension;
            named.paths.push_back(std::move(path));
            continue;
        }
        const std::string made = expanded(*format, naming, held);
        // The first fault is kept together with the name that caused it. The faulty path is still
        // added below, so paths keeps one entry for each output; check fault before using them.
        if (!named.fault) {
            named.fault = fault_of(made, naming.extension);
            if (named.fault) named.faulty = made;
        }
        named.paths.push_back(naming.dest_dir + made + naming.extension);
    }
    return named;
}

std::vector<std::string> output_names(const std::string& dest_dir, const std::string& source,
                                      const std::string& extension, channel_mode_t mode,
                                      std::uint16_t channels) {
    return output_names(output_naming{.dest_dir = dest_dir,
                                      .source = source,
                                      .extension = extension,
                                      .mode = mode,
                                      .channels = channels})
        .paths;
}

std::vector<std::string> stated_track_names(const std::string& path, std::uint16_t channels) {
    try {
        file_stream stream = file_stream::open_read(path);
        const wave_container container = wave_container_of(stream);
        if (container != wave_container::riff && container != wave_container::rifx &&
            container != wave_container::rf64)
            return {};
        // RIFX stores its chunk sizes big-endian; read in the wrong order they would lead the
        // search astray.
        chunk_list list;
        list.order = container == wave_container::rifx ? chunk_byte_order::big_endian
                                                       : chunk_byte_order::little_endian;
        std::memcpy(list.sample_id, data_MARKER, 4);
        list.rf64 = container == wave_container::rf64;
        list.wanted = {ixml_MARKER};
        const chunk_hit hit = chunk_table::read(stream, list).find(ixml_MARKER);
        // The size is what the file claims, so it is checked before a buffer of that size is
        // allocated.
        if (hit.result != chunk_search::found || hit.chunk.size > most_ixml_bytes) return {};
        std::vector<std::uint8_t> body(static_cast<std::size_t>(hit.chunk.size));
        // Skips the chunk's 4-byte id and 4-byte size to reach its text.
        stream.seek(static_cast<std::int64_t>(hit.chunk.offset) + 8);
        // A file that ends inside the chunk leaves only the bytes really read to be parsed; a
        // negative result counts as none.
        body.resize(static_cast<std::size_t>(std::max<std::int64_t>(
            0, stream.read(body.data(), static_cast<std::int64_t>(body.size())))));
        const ixml_track_names found = ixml_names_of_tracks(body, channels);
        if (found.problem != ixml_problem::none) return {};
        return found.names;
    } catch (const sonmira_error& error) {
        // Names are optional, so a source that cannot be read just has none here; an interruption
        // must still reach the caller.
        if (error.kind() == error_kind::interrupted) throw;
        return {};
    }
}

} // namespace sonmira
