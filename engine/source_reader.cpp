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

// A stream has no size, but a header that states its data's size tells
// their length before the first byte as a file's size does: the data end
// there (or sooner, where the stream does), and an output to a pipe can
// state it in its own header.
bool length_known_of(const source_header& header, bool stated_open_ended) {
    return header.size_bytes != unknown_size || !stated_open_ended;
}

sonmira_error unsupported(const std::string& path, std::string name) {
    return sonmira_error(error_kind::unsupported_format, path, 0, std::move(name));
}

// What every header states alike once its container's fields were read:
// the samples, their channels and rate, where they lie; and which of them
// no setting moves.
void describe_samples(source_description& d, const stated_samples& samples,
                      std::uint32_t channels, std::int64_t rate_hz, std::int64_t data_offset,
                      std::int64_t stated_bytes, bool open_ended, const source_header& header) {
    d.format_found = true;
    d.format = samples.format;
    if (!samples.codec.empty()) d.unsupported = samples.codec;
    else if (!movable(samples.format)) d.unsupported = sample_format_name(samples.format);
    d.channels = channels;
    d.rate_hz = rate_hz;
    d.data_offset = data_offset;
    d.data_length = usable_data_length(stated_bytes, open_ended, data_offset, header.size_bytes);
    d.stated_length = open_ended ? d.data_length : std::max<std::int64_t>(stated_bytes, 0);
    d.length_known = length_known_of(header, open_ended);
}

// The refusals every header shares, once its own were passed.
std::optional<sonmira_error> samples_refusal(const source_description& d,
                                             const std::string& path) {
    if (!d.unsupported.empty()) return unsupported(path, d.unsupported);
    if (d.channels == 0 || d.channels > max_channels)
        return unsupported(path, std::to_string(d.channels) + " channels");
    return std::nullopt;
}

void describe_wav(source_description& d, const source_header& header, const std::string& path) {
    d.type = container::wav;
    if (header.wave == wave_container::wave64) {
        d.container_unread = true;
        d.unsupported = wave64_name;
        d.refusal = unsupported(path, wave64_name);
        return;
    }
    const wave_header& wav = header.wav;
    d.chunks = wav.chunks;
    if (wav.format_search == chunk_search::broken)
        d.format_error = sonmira_error(error_kind::damaged_header, path);
    const stated_samples samples = wave_samples(wav.format, header.wave == wave_container::rifx);
    // Without a format description nothing says these are PCM samples. A
    // codec may state 0 bits (GSM does): its name says what it is.
    const bool format_found = wav.format_search == chunk_search::found &&
                              (wav.format.bits != 0 || !samples.codec.empty());
    if (format_found) {
        const wave_data& data = wav.data;
        describe_samples(d, samples, wav.format.channels, wav.format.sample_rate,
                         data.data_offset, data.data_size, data.size_open_ended, header);
        d.channel_mask = wav.format.channel_mask;
    }
    if (wav.data_search == chunk_search::absent)
        d.refusal = sonmira_error(error_kind::no_sample_data, path);
    else if (wav.data_search == chunk_search::broken || d.format_error)
        d.refusal = sonmira_error(error_kind::damaged_header, path);
    else if (!format_found)
        d.refusal = unsupported(path, "no format description");
    else
        d.refusal = samples_refusal(d, path);
}

void describe_aiff(source_description& d, const source_header& header, const std::string& path) {
    d.type = container::aiff;
    const aiff_info& info = header.aiff_values;
    d.chunks = info.chunks;
    if (header.aiff_error) {
        d.format_error = header.aiff_error;
        d.refusal = header.aiff_error;
        return;
    }
    if (info.bits == 0) {
        d.refusal = sonmira_error(error_kind::no_sample_data, path);
        return;
    }
    describe_samples(d, aiff_samples(info), info.channels, info.sample_rate, info.data_offset,
                     info.data_length, info.size_open_ended, header);
    if (info.ssnd_frames >= 0) {
        d.comm_frames = info.frames;
        d.ssnd_frames = info.ssnd_frames;
    }
    // An SSND offset past the end of the file points at no samples at all.
    if (info.data_offset < 0 || info.data_offset > header.size_bytes)
        d.refusal = sonmira_error(error_kind::no_sample_data, path);
    else
        d.refusal = samples_refusal(d, path);
}

void describe_au(source_description& d, const source_header& header, const std::string& path) {
    d.type = container::au;
    const sun_audio_header& au = header.au_values;
    if (!au.found) {
        d.refusal = sonmira_error(error_kind::damaged_header, path);
        return;
    }
    const auto offset = static_cast<std::int64_t>(au.data_offset);
    describe_samples(d, sun_audio_samples(au), au.channels, au.sample_rate, offset,
                     static_cast<std::int64_t>(au.data_size), au.size_open_ended, header);
    // Samples said to start inside the header.
    if (au.data_offset < sun_audio_header_bytes)
        d.refusal = sonmira_error(error_kind::damaged_header, path);
    else if (offset > header.size_bytes)
        d.refusal = sonmira_error(error_kind::no_sample_data, path);
    // The rate field is unsigned; WAV and AIFF readers stop at 2^31 - 1.
    else if (au.sample_rate > max_rate_hz)
        d.refusal = sonmira_error(error_kind::invalid_rate, path);
    else
        d.refusal = samples_refusal(d, path);
}

} // namespace

source_description describe_source(const source_header& header, const std::string& path) {
    source_description d;
    if (header.wave != wave_container::none) describe_wav(d, header, path);
    else if (header.aiff) describe_aiff(d, header, path);
    else if (header.au) describe_au(d, header, path);
    else d.foreign_container = header.foreign_container;
    return d;
}

source_data locate_source_data(const source_reading& reading, container as,
                               const std::string& path) {
    source_data found;
    found.state = reading.state;
    if (as == container::raw) {
        found.length = reading.header.size_bytes;
        found.stated_length = found.length;
        found.length_known = reading.state.size_bytes != unknown_size;
        return found;
    }
    source_description d = describe_source(reading.header, path);
    if (d.type != as) throw sonmira_error(error_kind::no_sample_data, path);
    if (d.refusal) throw *d.refusal;
    found.offset = d.data_offset;
    found.length = d.data_length;
    found.stated_length = d.stated_length;
    found.length_known = d.length_known;
    found.has_header = true;
    found.format = d.format;
    found.channels = static_cast<std::uint16_t>(d.channels);
    found.channel_mask = d.channel_mask;
    found.sample_rate_hz = d.rate_hz;
    found.comm_frames = d.comm_frames;
    found.ssnd_frames = d.ssnd_frames;
    found.chunks = std::move(d.chunks);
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
