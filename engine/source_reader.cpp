#include "source_reader.h"

#include "sonmira_error.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace sonmira {

file_state state_of(const file_stream& stream) {
    file_state state;
    state.identity = stream.identity();
    struct stat st {};
    if (::fstat(stream.native_handle(), &st) != 0) return state;
    // A stream has no size: it goes on as far as it goes.
    state.size_bytes = stream.is_sequential() ? unknown_size : st.st_size;
    state.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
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

source_data header_data(std::int64_t offset, std::int64_t length, std::uint16_t bits,
                        std::uint16_t channels, std::int64_t rate_hz, sample_encoding encoding) {
    source_data found;
    found.offset = offset;
    found.length = length;
    found.has_header = true;
    found.bits = bits;
    found.channels = channels;
    found.sample_rate_hz = rate_hz;
    found.encoding = std::move(encoding);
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
    // Without a format description nothing says these are PCM samples.
    if (wav.format_search != chunk_search::found || wav.format.bits == 0)
        throw sonmira_error(error_kind::unsupported_format, path, 0, "no format description");
    const wave_data& data = wav.data;
    return header_data(data.data_offset,
                       usable_data_length(data.data_size, data.size_open_ended, data.data_offset,
                                          header.size_bytes),
                       wav.format.bits, wav.format.channels, wav.format.sample_rate,
                       wave_encoding(wav.format, header.wave == wave_container::rifx));
}

source_data aiff_data(const source_header& header, const std::string& path) {
    if (!header.aiff) throw sonmira_error(error_kind::no_sample_data, path);
    if (header.aiff_error) throw *header.aiff_error;
    const aiff_info& info = header.aiff_values;
    // An SSND offset past the end of the file points at no samples at all.
    if (info.bits == 0 || info.data_offset < 0 || info.data_offset > header.size_bytes)
        throw sonmira_error(error_kind::no_sample_data, path);
    return header_data(info.data_offset,
                       usable_data_length(info.data_length, info.size_open_ended, info.data_offset,
                                          header.size_bytes),
                       info.bits, info.channels, info.sample_rate, aiff_encoding(info));
}

} // namespace

source_data locate_source_data(const source_reading& reading, container as,
                               const std::string& path) {
    source_data found;
    switch (as) {
    case container::raw:
        found.length = reading.header.size_bytes;
        found.state = reading.state;
        found.length_known = reading.state.size_bytes != unknown_size;
        return found;
    case container::wav:
        found = wav_data(reading.header, path);
        break;
    case container::aiff:
        found = aiff_data(reading.header, path);
        break;
    case container::au:
        throw sonmira_error(error_kind::unsupported_format, path, 0, "Sun audio");
    }
    found.state = reading.state;
    found.length_known = reading.state.size_bytes != unknown_size;
    if (!convertible(found.encoding, found.bits, found.channels)) {
        std::string what = found.encoding.name;
        if (found.encoding.integer_pcm && found.bits != 16 && found.bits != 24)
            what = std::to_string(found.bits) + "-bit";
        else if (found.encoding.integer_pcm)
            what = std::to_string(found.channels) + " channels";
        throw sonmira_error(error_kind::unsupported_format, path, 0, what);
    }
    return found;
}

void check_source_matches(const source_data& data, std::uint16_t bits, std::uint16_t channels,
                          const std::string& path) {
    if (!data.has_header) return;
    if (data.bits != bits || (channels != 0 && data.channels != channels))
        throw sonmira_error(error_kind::format_mismatch, path);
}

} // namespace sonmira
