#include "output_headers.h"

#include "aifftools.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <algorithm>
#include <utility>

namespace sonmira {

namespace {

// Bytes of each header between its 8-byte chunk header and the sample data:
// WAV: "WAVE" 4 + "fmt " chunk 24 + "data" header 8;
// AIFF: "AIFF" 4 + "COMM" chunk 26 + "SSND" header 16.
constexpr std::int64_t wav_riff_overhead = 36;
constexpr std::int64_t aiff_form_overhead = 46;
// Largest size field each format can hold: RIFF sizes are unsigned 32-bit,
// AIFF sizes signed 32-bit.
constexpr std::int64_t wav_max_riff_size = 0xFFFFFFFF;
constexpr std::int64_t aiff_max_form_size = 0x7FFFFFFF;
constexpr std::int64_t container_header_bytes = 8; // "RIFF"/"FORM" and its size

// An odd-sized chunk is followed by one pad byte, which the RIFF or FORM
// size counts and the chunk's own size does not.
std::int64_t pad_bytes(std::int64_t data_bytes) {
    return data_bytes & 1;
}

std::int64_t container_overhead(container type) {
    return type == container::wav ? wav_riff_overhead : aiff_form_overhead;
}

void write_header(output_file& output, const output_format& format, std::int64_t data_bytes) {
    file_stream& stream = output.stream();
    const auto length = static_cast<std::uint32_t>(data_bytes);
    const auto container_size = static_cast<std::uint32_t>(data_bytes + pad_bytes(data_bytes) +
                                                           container_overhead(format.type));
    try {
        stream.seek(0);
        if (format.type == container::wav) {
            write_riff_header(stream, container_size);
            write_fmt_chunk(stream, format.sample_rate_hz, format.channels, format.bits);
            write_data_header(stream, length);
        } else if (format.type == container::aiff) {
            write_form_header(stream, container_size);
            write_comm_chunk(stream, length, format.sample_rate_hz, format.channels, format.bits);
            write_ssnd_header(stream, length);
        }
    } catch (const sonmira_error& error) {
        // write_all names no file; the user knows the final one.
        if (error.kind() != error_kind::cannot_write) throw;
        throw error.for_path(output.final_path());
    }
}

void write_pad(output_file& output, const output_format& format, std::int64_t data_bytes) {
    if (pad_bytes(data_bytes) == 0) return;
    file_stream& stream = output.stream();
    constexpr std::uint8_t pad = 0;
    stream.seek(container_header_bytes + container_overhead(format.type) + data_bytes);
    if (stream.write(&pad, 1) != 1)
        throw sonmira_error(error_kind::cannot_write, output.final_path(), stream.last_error());
}

} // namespace

std::int64_t output_data_length(channel_mode_t mode, std::int64_t source_data_length) {
    switch (mode) {
    case mode_join:
        return 2 * source_data_length;
    case mode_split:
        return source_data_length / 2;
    default:
        return source_data_length;
    }
}

void check_header_fits(container type, std::int64_t data_bytes, const std::string& final_path) {
    const std::int64_t padded = data_bytes + pad_bytes(data_bytes);
    if (type == container::wav && padded + wav_riff_overhead > wav_max_riff_size)
        throw sonmira_error(error_kind::header_too_large, final_path, 0, "WAV");
    if (type == container::aiff && padded + aiff_form_overhead > aiff_max_form_size)
        throw sonmira_error(error_kind::header_too_large, final_path, 0, "AIFF");
}

void write_output_headers(conv_job& job, const output_format& format, std::int64_t data_bytes) {
    if (format.type == container::raw) return;
    write_header(job.dst, format, data_bytes);
    if (job.outputs == 2) write_header(job.dst2, format, data_bytes);
}

void write_output_pads(conv_job& job, const output_format& format, std::int64_t data_bytes) {
    if (format.type == container::raw) return;
    write_pad(job.dst, format, data_bytes);
    if (job.outputs == 2) write_pad(job.dst2, format, data_bytes);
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

} // namespace

source_data locate_source_data(file_stream& source, container type, const std::string& path) {
    const std::int64_t file_size = source.size();
    source_data found;
    if (type == container::wav) {
        const wave_container container = wave_container_of(source);
        if (container == wave_container::wave64)
            throw sonmira_error(error_kind::unsupported_format, path, 0, wave64_encoding().name);
        if (container != wave_container::none) {
            wave_data data;
            read_wave_data(source, data);
            if (data.data_offset != 0) {
                wave_format format;
                read_wave_format(source, format);
                // Without a format description nothing says these are PCM samples.
                if (format.bits == 0)
                    throw sonmira_error(error_kind::unsupported_format, path, 0,
                                        "no format description");
                found = header_data(data.data_offset,
                                    usable_data_length(data.data_size, data.size_open_ended,
                                                       data.data_offset, file_size),
                                    format.bits, format.channels, format.sample_rate,
                                    wave_encoding(format, container == wave_container::rifx));
            }
        }
    } else if (type == container::aiff) {
        aiff_info info;
        if (is_aiff(source)) {
            read_aiff_info_of_file(source, info);
            if (info.bits != 0 && info.data_offset >= 0) {
                found = header_data(info.data_offset,
                                    usable_data_length(info.data_length, info.size_open_ended,
                                                       info.data_offset, file_size),
                                    info.bits, info.channels, info.sample_rate,
                                    aiff_encoding(info));
            }
        }
    } else {
        found.length = file_size;
        return found;
    }
    if (!found.has_header) throw sonmira_error(error_kind::no_sample_data, path);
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
