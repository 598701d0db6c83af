#include "output_headers.h"

#include "aifftools.h"
#include "sonmira_error.h"
#include "wavetools.h"

namespace sonmira {

namespace {

// Largest size field each format can hold: RIFF sizes are unsigned 32-bit,
// AIFF sizes signed 32-bit.
constexpr std::int64_t wav_max_riff_size = 0xFFFFFFFF;
constexpr std::int64_t aiff_max_form_size = 0x7FFFFFFF;
constexpr std::int64_t wav_max_byte_rate = 0xFFFFFFFF;

// An odd-sized chunk is followed by one pad byte, which the RIFF or FORM
// size counts and the chunk's own size does not.
std::int64_t pad_bytes(std::int64_t data_bytes) {
    return data_bytes & 1;
}

// What the RIFF or FORM size counts besides the sample data and their pad.
std::int64_t container_size_overhead(container type) {
    return type == container::wav ? wav_riff_size_overhead : aiff_form_size_overhead;
}

std::int64_t header_bytes(container type) {
    return type == container::wav ? wav_header_bytes : aiff_header_bytes;
}

// What sox and ffmpeg state in a WAV they write to a pipe.
constexpr std::uint32_t open_ended_size = 0xFFFFFFFF;

void write_header(output_file& output, const output_format& format, std::int64_t data_bytes) {
    file_stream& stream = output.stream();
    // A stream cannot go back to its header once data follow.
    if (output.is_stream() && stream.position() > 0) return;
    const bool unknown = data_bytes == unknown_data_bytes;
    // An AIFF of unknown size goes only to a file, whose header is rewritten.
    const std::int64_t stated = unknown ? 0 : data_bytes;
    const auto length =
        unknown && format.type == container::wav ? open_ended_size
                                                 : static_cast<std::uint32_t>(stated);
    const auto container_size = unknown && format.type == container::wav
                                    ? open_ended_size
                                    : static_cast<std::uint32_t>(stated + pad_bytes(stated) +
                                                                 container_size_overhead(format.type));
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
    stream.seek(header_bytes(format.type) + data_bytes);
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

void check_header_fits(const output_format& format, std::int64_t data_bytes,
                       const std::string& final_path) {
    const std::int64_t padded = data_bytes + pad_bytes(data_bytes);
    if (format.type == container::wav && padded + wav_riff_size_overhead > wav_max_riff_size)
        throw sonmira_error(error_kind::header_too_large, final_path, 0, "WAV");
    if (format.type == container::aiff && padded + aiff_form_size_overhead > aiff_max_form_size)
        throw sonmira_error(error_kind::header_too_large, final_path, 0, "AIFF");
    // The writer keeps only the low 32 bits of a byte rate; a rate that
    // needs more would state another rate than the samples have.
    const std::int64_t byte_rate =
        static_cast<std::int64_t>(format.sample_rate_hz) * format.channels * (format.bits / 8);
    if (format.type == container::wav && byte_rate > wav_max_byte_rate)
        throw sonmira_error(error_kind::header_field_overflow, final_path, 0, "byte rate");
}

void write_output_headers(conv_job& job, const output_format& format, std::int64_t data_bytes) {
    if (format.type == container::raw) return;
    for (output_file& output : job.dst) write_header(output, format, data_bytes);
}

void write_output_pads(conv_job& job, const output_format& format, std::int64_t data_bytes) {
    if (format.type == container::raw) return;
    for (output_file& output : job.dst) write_pad(output, format, data_bytes);
}

} // namespace sonmira
