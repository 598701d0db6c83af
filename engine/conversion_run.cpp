/*
 * Carries a run from the window's settings to the list of entries that is converted. The settings
 * go through a fixed series of checks, and the first that fails ends the run with a message box
 * before any entry is built. Once all pass, the source list is cut into entries that share one set
 * of settings, two sources each for a join and one otherwise, and run_entries takes over. The
 * global channel_mode is set on the way, so a run can leave it changed even when a later check
 * stops it.
 */
#include "conversion_run.h"

#include "conv_settings.h"
#include "output_headers.h"
#include "run_entries.h"
#include "run_window.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira {

namespace {

constexpr int bitrate_items = 2;  // "16", "24"
constexpr int type_items = 3;     // raw PCM, WAV, AIFF
constexpr int dst_most_items = 4; // Mono, DualMono, Stereo L/R, Stereo R/L
constexpr int byteord_items = 2;  // BigEndian (Mac), LittleEndian (Intel)

// Selections count from 0; a negative value, or one past the last item, counts as nothing chosen.
bool chosen(int selection, int items) {
    return selection >= 0 && selection < items;
}

// Every entry of the window's list gets the same settings; a join takes
// the entries two by two.
std::vector<run_entry> entries_for(const run_settings& settings, const std::string& dest_path) {
    const entry_settings common = entry_settings_for(settings);
    const channel_mode_t mode = entry_mode(common);
    const std::size_t per_entry = mode == mode_join ? 2 : 1;
    std::vector<run_entry> entries;
    entries.reserve(settings.src_files.size() / per_entry);
    // Five sources in a join give entries at 0 and 2, and i = 4 ends the loop because 4 + 2
    // exceeds 5. The pairs check in failed_check turns such a list away before it gets here.
    for (std::size_t i = 0; i + per_entry <= settings.src_files.size(); i += per_entry) {
        run_entry entry;
        entry.sources.assign(settings.src_files.begin() + static_cast<std::ptrdiff_t>(i),
                             settings.src_files.begin() + static_cast<std::ptrdiff_t>(i + per_entry));
        entry.settings = common;
        // A join's output is named after the second entry of its pair.
        entry.outputs = output_names(dest_path, entry.sources.back(), settings.extension, mode);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

// The rate box holds whatever was chosen or typed; only a whole decimal
// number that a header can carry counts as a rate.
std::optional<std::int32_t> rate_from_text(const std::string& text) {
    constexpr std::int64_t max_rate_hz = 2147483647;
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The limit is tested after each digit, so value is at most 2147483647 before the next
        // multiplication and cannot overflow 64 bits however long the text is. "0044100" gives
        // 44100, while "44100.0" fails at the point.
        value = value * 10 + (c - '0');
        if (value > max_rate_hz) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

check_message message_for(run_check check) {
    switch (check) {
    case run_check::bitrate: return {"please select a bitrate", "no bitrate"};
    case run_check::samplerate: return {"please enter a samplerate", "no samplerate"};
    case run_check::output_type: return {"please select an output type", "parameter required"};
    case run_check::channels: return {"please select mono or stereo", "parameter required"};
    case run_check::byte_order:
        return {"please select Big- or LittleEndian", "byteorder required"};
    case run_check::pairs:
        return {"there has to be an even number of source files in order to join them",
                "source files wrong"};
    case run_check::source_type: return {"please select a source type", "parameter required"};
    case run_check::output_directory:
        return {"please select an output directory", "parameter required"};
    }
    return {"", ""};
}

std::optional<run_check> failed_check(const run_settings& settings) {
    return failed_check(settings, settings.src_files.size());
}

std::optional<run_check> failed_check(const run_settings& settings, std::size_t source_count) {
    if (!chosen(settings.bitrate, bitrate_items)) return run_check::bitrate;
    // This comes before the output type's own check, so a type outside the list also needs a rate
    // here, and a missing one is reported first.
    if (settings.dst_type != type_raw_pcm && !rate_from_text(settings.dst_srate))
        return run_check::samplerate;
    if (!chosen(settings.dst_type, type_items)) return run_check::output_type;
    if (!chosen(settings.dst_most, dst_most_items)) return run_check::channels;
    if (!chosen(settings.dst_byteord, byteord_items) ||
        !chosen(settings.src_byteord, byteord_items))
        return run_check::byte_order;
    if (channel_mode_for(settings.dst_most, settings.src_most) == mode_join &&
        source_count % 2 != 0)
        return run_check::pairs;
    if (!chosen(settings.src_type, type_items)) return run_check::source_type;
    if (settings.dest_path.empty()) return run_check::output_directory;
    return std::nullopt;
}

entry_settings entry_settings_for(const run_settings& settings) {
    entry_settings common;
    // Anything but 0 means 24 bits, which holds only once failed_check has limited bitrate to 0 or
    // 1.
    common.bits = settings.bitrate == 0 ? 16 : 24;
    common.src_type = settings.src_type;
    common.src_most = settings.src_most;
    common.dst_most = settings.dst_most;
    common.swap = settings.src_byteord != settings.dst_byteord;
    common.format.type = container_of_type(settings.dst_type);
    // 0 stands for no rate, which failed_check lets through for raw PCM output only.
    common.format.sample_rate_hz = rate_from_text(settings.dst_srate).value_or(0);
    common.format.channels = output_channels(settings.dst_most);
    common.format.bits = common.bits;
    return common;
}

run_result run_conversion(const run_settings& settings, run_window& window) {
    // The comparison with pairs below relies on run_check being declared in the order failed_check
    // tests; moving a value in one without the other changes when channel_mode is set.
    const std::optional<run_check> check = failed_check(settings);
    // channel_mode is set on the way to the pairs check, so a later check
    // that fails finds it set already.
    if (!check || *check >= run_check::pairs)
        channel_mode = channel_mode_for(settings.dst_most, settings.src_most);
    if (check) {
        const check_message message = message_for(*check);
        window.message_box(message.text, message.title);
        return run_result::check_failed;
    }
    std::string dest_path = settings.dest_path;
    // back() needs a non-empty string, which the output_directory check guarantees.
    if (dest_path.back() != '/') {
        dest_path += '/';
        window.set_dest_path(dest_path);
    }
    std::vector<run_entry> entries = entries_for(settings, dest_path);
    return run_entries(entries, window).result;
}

} // namespace sonmira
