#pragma once

#include "audio.h"
#include "conv_job.h"
#include "conv_settings.h"

#include <cstdint>
#include <string>

namespace sonmira {

// What the header of every output of a run states besides its size.
struct output_format {
    container type = container::raw;
    std::int32_t sample_rate_hz = 0;
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
};

// Sample bytes each output gets from a source (or pair) of that data length.
std::int64_t output_data_length(channel_mode_t mode, std::int64_t source_data_length);

// Refuses, before anything is created, an output whose header could not
// state data_bytes and their pad byte ("output <path> would be too large
// for a WAV header"), or a field its header cannot hold (a WAV byte rate
// past 2^32 - 1: header_field_overflow).
void check_header_fits(const output_format& format, std::int64_t data_bytes,
                       const std::string& final_path);

// Writes the header of job.dst (and job.dst2 in a split) from position 0,
// stating data_bytes of sample data, and leaves each output just after it.
// Nothing for raw PCM. Run again after the transfer with the bytes really
// written, it puts the truth into the size fields. The RIFF and FORM sizes
// count the pad byte of odd-sized data. A failed write throws
// "Stream-Write-Fehler: <output>".
void write_output_headers(conv_job& job, const output_format& format, std::int64_t data_bytes);
// After the data_bytes of sample data written, the pad byte (0) that odd-
// sized data need in WAV and AIFF; nothing otherwise.
void write_output_pads(conv_job& job, const output_format& format, std::int64_t data_bytes);

} // namespace sonmira
