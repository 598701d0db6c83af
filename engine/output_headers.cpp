#include "output_headers.h"

#include "aifftools.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <limits>

namespace sonmira {

namespace {

// AIFF sizes are signed 32-bit.
constexpr std::int64_t aiff_max_form_size = 0x7FFFFFFF;
constexpr std::uint64_t wav_max_byte_rate = 0xFFFFFFFF;
// Far beyond any disk, and far enough from the end of the type that the
// RF64 sizes, header and pad added, cannot overflow.
constexpr std::int64_t rf64_max_data_bytes = std::numeric_limits<std::int64_t>::max() / 2;

// An odd-sized chunk is followed by one pad byte, which the RIFF or FORM
// size counts and the chunk's own size does not.
std::int64_t pad_bytes(std::int64_t data_bytes) {
    return data_bytes & 1;
}

std::int64_t bytes_of(const std::vector<std::uint8_t>& laid_out) {
    return static_cast<std::int64_t>(laid_out.size());
}

wave_header_fields wave_fields_of(const output_format& format, std::int64_t data_bytes,
                                  const carried_bytes& carried) {
    const sample_format& sample = format.sample;
    wave_header_fields fields;
    fields.format_code = wave_format_code_for(sample.coding);
    fields.channels = format.channels;
    fields.sample_rate = static_cast<std::uint32_t>(format.sample_rate_hz);
    fields.bits = sample.bits;
    fields.valid_bits = valid_bits_of(sample);
    // Tools take more than two channels, or a value narrower than its
    // width, only from the extensible fmt.
    fields.extensible = format.channels > 2 || fields.valid_bits < sample.bits;
    fields.channel_mask = wave_channel_mask(format.channels);
    fields.open_ended = data_bytes == unknown_data_bytes;
    fields.data_bytes = fields.open_ended ? 0 : data_bytes;
    fields.carried_before_bytes = bytes_of(carried.before);
    fields.carried_after_bytes = bytes_of(carried.after);
    fields.rf64 = format.size_fields == wav_size_fields::rf64 ||
                  (format.size_fields == wav_size_fields::by_size && !fields.open_ended &&
                   !fits_riff_sizes(fields, data_bytes));
    return fields;
}

aiff_header_fields aiff_fields_of(const output_format& format, std::int64_t data_bytes,
                                  const carried_bytes& carried) {
    const sample_format& sample = format.sample;
    aiff_header_fields fields;
    fields.channels = format.channels;
    fields.sample_rate = format.sample_rate_hz;
    fields.bytes_per_sample = static_cast<std::uint16_t>(sample_bytes(sample));
    fields.compression = aifc_compression_for(sample);
    // Readers take the width from sampleSize rounded up to whole bytes: 20
    // valid bits say 3 bytes, so 20 in 32 can only be stated as 32.
    const std::uint16_t valid = valid_bits_of(sample);
    fields.sample_size =
        fields.compression == nullptr && (valid + 7) / 8 == fields.bytes_per_sample ? valid
                                                                                    : sample.bits;
    // An AIFF of unknown size goes only to a file, whose header is rewritten.
    fields.data_bytes = data_bytes == unknown_data_bytes ? 0 : data_bytes;
    fields.carried_before_bytes = bytes_of(carried.before);
    fields.carried_after_bytes = bytes_of(carried.after);
    return fields;
}

void write_header(output_file& output, const output_format& format, std::int64_t data_bytes,
                  const carried_bytes& carried) {
    file_stream& stream = output.stream();
    // A stream cannot go back to its header once data follow.
    if (output.is_stream() && stream.position() > 0) return;
    try {
        if (format.type == container::wav)
            write_wave_header(stream, wave_fields_of(format, data_bytes, carried), carried.before);
        else if (format.type == container::aiff)
            write_aiff_header(stream, aiff_fields_of(format, data_bytes, carried), carried.before);
    } catch (const sonmira_error& error) {
        // write_all names no file; the user knows the final one.
        if (error.kind() != error_kind::cannot_write) throw;
        throw error.for_path(output.final_path());
    }
}

} // namespace

output_format planned_output_format(output_format format, std::int64_t data_bytes,
                                    const carried_bytes& carried) {
    if (format.type != container::wav || format.size_fields != wav_size_fields::by_size)
        return format;
    format.size_fields = wave_fields_of(format, data_bytes, carried).rf64 ? wav_size_fields::rf64
                                                                 : wav_size_fields::riff;
    return format;
}

std::int64_t output_header_bytes(const output_format& format, std::int64_t data_bytes,
                                 const carried_bytes& carried) {
    switch (format.type) {
    case container::wav:
        return wave_header_length(wave_fields_of(format, data_bytes, carried));
    case container::aiff:
        return aiff_header_length(aiff_fields_of(format, data_bytes, carried));
    default:
        return 0;
    }
}

void check_header_fits(const output_format& format, std::int64_t data_bytes,
                       const std::string& final_path, const carried_bytes& carried) {
    const std::int64_t padded = data_bytes + pad_bytes(data_bytes) + bytes_of(carried.after);
    if (format.type == container::wav) {
        const bool riff_only = format.size_fields == wav_size_fields::riff;
        if (riff_only ? !fits_riff_sizes(wave_fields_of(format, data_bytes, carried), data_bytes)
                      : data_bytes > rf64_max_data_bytes)
            throw sonmira_error(error_kind::header_too_large, final_path, 0, "WAV");
    }
    if (format.type == container::aiff &&
        padded + output_header_bytes(format, data_bytes, carried) - 8 > aiff_max_form_size)
        throw sonmira_error(error_kind::header_too_large, final_path, 0, "AIFF");
    // The writer keeps only the low 32 bits of a byte rate; a rate that
    // needs more would state another rate than the samples have.
    if (format.type == container::wav &&
        wave_byte_rate(wave_fields_of(format, data_bytes, carried)) > wav_max_byte_rate)
        throw sonmira_error(error_kind::header_field_overflow, final_path, 0, "byte rate");
}

void write_output_header(output_file& output, const output_format& format,
                         std::int64_t data_bytes, const carried_bytes& carried) {
    if (format.type == container::raw) return;
    write_header(output, format, data_bytes, carried);
}

void write_output_tail(output_file& output, const output_format& format, std::int64_t data_bytes,
                       const carried_bytes& carried) {
    if (format.type == container::raw) return;
    if (pad_bytes(data_bytes) == 0 && carried.after.empty()) return;
    file_stream& stream = output.stream();
    // A stream is just past its data; a file may have been written further
    // by a stride that a stop or a shrunken source cut short.
    if (!output.is_stream()) stream.seek(output_header_bytes(format, data_bytes, carried) + data_bytes);
    constexpr std::uint8_t pad = 0;
    if (pad_bytes(data_bytes) != 0 && stream.write(&pad, 1) != 1)
        throw sonmira_error(error_kind::cannot_write, output.final_path(), stream.last_error());
    if (carried.after.empty()) return;
    try {
        stream.write_all(carried.after.data(), bytes_of(carried.after));
    } catch (const sonmira_error& error) {
        if (error.kind() != error_kind::cannot_write) throw;
        throw error.for_path(output.final_path());
    }
}

namespace {
const carried_bytes& carried_of(std::span<const carried_bytes> carried, std::size_t index) {
    static const carried_bytes none;
    return index < carried.size() ? carried[index] : none;
}
} // namespace

void write_output_headers(conv_job& job, const output_format& format, std::int64_t data_bytes,
                          std::span<const carried_bytes> carried) {
    for (std::size_t k = 0; k < job.dst.size(); ++k)
        write_output_header(job.dst[k], format, data_bytes, carried_of(carried, k));
}

void write_output_tails(conv_job& job, const output_format& format, std::int64_t data_bytes,
                        std::span<const carried_bytes> carried) {
    for (std::size_t k = 0; k < job.dst.size(); ++k)
        write_output_tail(job.dst[k], format, data_bytes, carried_of(carried, k));
}

} // namespace sonmira
