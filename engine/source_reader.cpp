#include "source_reader.h"

#include "sonmira_error.h"

#include <algorithm>
#include <string>
#include <utility>

namespace sonmira {

file_state state_of(const file_stream& stream) {
    file_state state;
    state.identity = stream.identity();
    // A stream has no size: it goes on as far as it goes.
    state.size_bytes = stream.size();
    state.changed_ns = stream.changed_ns();
    return state;
}

source_reading read_source(file_stream& source, const scan_progress& progress) {
    source_reading reading;
    reading.state = state_of(source);
    reading.header = read_source_header(source, progress);
    reading.header_read = true;
    return reading;
}

source_reading read_source(file_stream& source, container as, const scan_progress& progress) {
    if (as != container::raw) return read_source(source, progress);
    source_reading reading;
    reading.state = state_of(source);
    reading.header.size_bytes = reading.state.size_bytes;
    return reading;
}

// Headers lie, and the file's own size is the one thing that cannot:
// - a recorder that never finalised its WAV leaves the data size at
//   0xFFFFFFFF, meaning "to the end of the file";
// - a copy cut short states more data than follows;
// - a damaged offset may point past the end, which leaves nothing.
// So the data run from the offset to the stated length or the end of the
// file, whichever comes first, and never below 0.
std::int64_t usable_data_length(std::int64_t stated_bytes, bool stated_open_ended,
                                std::int64_t data_offset, std::int64_t file_size) {
    const std::int64_t in_file = std::max<std::int64_t>(file_size - data_offset, 0);
    if (stated_open_ended) return in_file;
    return std::clamp<std::int64_t>(stated_bytes, 0, in_file);
}

namespace {

sample_coding coding_of(sample_kind kind) {
    switch (kind) {
    case sample_kind::signed_int: return sample_coding::signed_int;
    case sample_kind::unsigned_int: return sample_coding::unsigned_int;
    case sample_kind::ieee_float: return sample_coding::ieee_float;
    case sample_kind::mu_law: return sample_coding::mu_law;
    case sample_kind::a_law: return sample_coding::a_law;
    case sample_kind::codec: break;
    }
    return sample_coding::signed_int;
}

// The name a user knows for samples the engine does not move.
std::string refused_name(const sample_encoding& encoding) {
    if (!encoding.name.empty()) return encoding.name;
    return std::to_string(encoding.bits) + "-bit";
}

// A stream has no size, but a header that states its data's size tells
// their length before the first byte as a file's size does: the data end
// there (or sooner, where the stream does), and an output to a pipe can
// state it in its own header.
bool length_known_of(const source_header& header, bool stated_open_ended) {
    return header.size_bytes != unknown_size || !stated_open_ended;
}

// Where a header says its samples lie and how many bytes it states of them.
struct stated_extent {
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
    bool open_ended = false; // "to the end of the file"
};

source_data header_data(const stated_extent& extent, std::int64_t file_size,
                        const sample_encoding& encoding, std::uint32_t channels,
                        std::int64_t rate_hz, const std::string& path) {
    if (encoding.kind == sample_kind::codec)
        throw sonmira_error(error_kind::unsupported_format, path, 0, encoding.name);
    source_data found;
    found.format.bits = encoding.bits;
    found.format.valid_bits = encoding.valid_bits;
    found.format.coding = coding_of(encoding.kind);
    found.format.order = encoding.big_endian ? byte_order::big : byte_order::little;
    if (!movable(found.format))
        throw sonmira_error(error_kind::unsupported_format, path, 0, refused_name(encoding));
    if (channels == 0 || channels > max_channels)
        throw sonmira_error(error_kind::unsupported_format, path, 0,
                            std::to_string(channels) + " channels");
    found.offset = extent.offset;
    found.length = usable_data_length(extent.bytes, extent.open_ended, extent.offset, file_size);
    found.stated_length = extent.open_ended ? found.length : std::max<std::int64_t>(extent.bytes, 0);
    found.has_header = true;
    found.channels = static_cast<std::uint16_t>(channels);
    found.sample_rate_hz = rate_hz;
    return found;
}

source_data wav_data(const source_header& header, const std::string& path) {
    if (header.wave == wave_container::wave64)
        throw sonmira_error(error_kind::unsupported_format, path, 0, wave64_encoding().name);
    const wave_header& wav = header.wav;
    if (header.wave == wave_container::none || wav.data_search == chunk_search::absent)
        throw sonmira_error(error_kind::no_sample_data, path);
    if (wav.data_search == chunk_search::broken || wav.format_search == chunk_search::broken)
        throw sonmira_error(error_kind::damaged_header, path);
    const sample_encoding encoding = wave_encoding(wav.format, header.wave == wave_container::rifx);
    // Without a format description nothing says these are PCM samples. A
    // codec may state 0 bits (GSM does): its name says what it is.
    if (wav.format_search != chunk_search::found ||
        (wav.format.bits == 0 && encoding.kind != sample_kind::codec))
        throw sonmira_error(error_kind::unsupported_format, path, 0, "no format description");
    const wave_data& data = wav.data;
    source_data found = header_data({data.data_offset, data.data_size, data.size_open_ended},
                                    header.size_bytes, encoding, wav.format.channels,
                                    wav.format.sample_rate, path);
    found.channel_mask = wav.format.channel_mask;
    found.length_known = length_known_of(header, data.size_open_ended);
    return found;
}

source_data aiff_data(const source_header& header, const std::string& path) {
    if (!header.aiff) throw sonmira_error(error_kind::no_sample_data, path);
    if (header.aiff_error) throw *header.aiff_error;
    const aiff_info& info = header.aiff_values;
    // An SSND offset past the end of the file points at no samples at all.
    if (info.bits == 0 || info.data_offset < 0 || info.data_offset > header.size_bytes)
        throw sonmira_error(error_kind::no_sample_data, path);
    source_data found = header_data({info.data_offset, info.data_length, info.size_open_ended},
                                    header.size_bytes, aiff_encoding(info), info.channels,
                                    info.sample_rate, path);
    found.length_known = length_known_of(header, info.size_open_ended);
    if (info.ssnd_frames >= 0) {
        found.comm_frames = info.frames;
        found.ssnd_frames = info.ssnd_frames;
    }
    return found;
}

source_data au_data(const source_header& header, const std::string& path) {
    if (!header.au) throw sonmira_error(error_kind::no_sample_data, path);
    const sun_audio_header& au = header.au_values;
    // Shorter than its own header, or samples said to start inside it.
    if (!au.found || au.data_offset < sun_audio_header_bytes)
        throw sonmira_error(error_kind::damaged_header, path);
    const auto offset = static_cast<std::int64_t>(au.data_offset);
    if (offset > header.size_bytes) throw sonmira_error(error_kind::no_sample_data, path);
    // The rate field is unsigned; WAV and AIFF readers stop at 2^31 - 1.
    if (au.sample_rate > max_rate_hz) throw sonmira_error(error_kind::invalid_rate, path);
    source_data found =
        header_data({offset, static_cast<std::int64_t>(au.data_size), au.size_open_ended},
                    header.size_bytes, sun_audio_encoding(au), au.channels, au.sample_rate, path);
    found.length_known = length_known_of(header, au.size_open_ended);
    return found;
}

} // namespace

source_data locate_source_data(const source_reading& reading, container as,
                               const std::string& path) {
    source_data found;
    switch (as) {
    case container::raw:
        found.length = reading.header.size_bytes;
        found.stated_length = found.length;
        found.state = reading.state;
        found.length_known = reading.state.size_bytes != unknown_size;
        return found;
    case container::wav:
        found = wav_data(reading.header, path);
        found.chunks = reading.header.wav.chunks;
        break;
    case container::aiff:
        found = aiff_data(reading.header, path);
        found.chunks = reading.header.aiff_values.chunks;
        break;
    case container::au:
        found = au_data(reading.header, path);
        break;
    }
    found.state = reading.state;
    return found;
}

void skip_leading_bytes(source_data& data, std::int64_t skip_bytes, const std::string& path) {
    if (skip_bytes <= 0) return;
    if (data.length_known && skip_bytes > data.length)
        throw sonmira_error(error_kind::skip_past_end, path, 0, std::to_string(data.length));
    data.offset += skip_bytes;
    if (!data.length_known) return;
    data.length -= skip_bytes;
    data.stated_length = data.length;
}

std::int64_t missing_bytes(const source_data& data) {
    if (!data.has_header || !data.length_known) return 0;
    return std::max<std::int64_t>(data.stated_length - data.length, 0);
}

std::string sample_format_name(const sample_format& format) {
    switch (format.coding) {
    case sample_coding::ieee_float: return std::to_string(format.bits) + "-bit float";
    case sample_coding::mu_law: return "u-law";
    case sample_coding::a_law: return "A-law";
    case sample_coding::signed_int:
    case sample_coding::unsigned_int: break;
    }
    return std::to_string(format.bits) + "-bit";
}

void check_source_matches(const source_data& data, const conversion& how,
                          const std::string& path) {
    if (!data.has_header) return;
    const std::uint16_t channels = expected_channels(how);
    // The run takes the conversion's coding as the source's: an 8-bit WAV
    // taken as signed would get no sign flip on its way to AIFF.
    if (data.format.bits != how.src_format.bits || data.format.coding != how.src_format.coding ||
        (channels != 0 && data.channels != channels))
        throw sonmira_error(error_kind::format_mismatch, path);
}

} // namespace sonmira
