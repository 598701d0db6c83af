#pragma once

#include "audio.h"
#include "conv_job.h"
#include "conv_settings.h"
#include "sample_encoding.h"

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
// state data_bytes and their pad byte: "output <path> would be too large
// for a WAV header".
void check_header_fits(container type, std::int64_t data_bytes, const std::string& final_path);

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

struct source_data {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // What a WAV/AIFF header states of its samples; raw PCM states nothing.
    bool has_header = false;
    std::uint16_t bits = 0;
    std::uint16_t channels = 0;
    std::int64_t sample_rate_hz = 0;
    sample_encoding encoding;
};

// The sample bytes a WAV/AIFF source really holds, from what its header
// states (see the definition for the rules).
std::int64_t usable_data_length(std::int64_t stated_bytes, bool stated_open_ended,
                                std::int64_t data_offset, std::int64_t file_size);

// Where the sample data of a source in that container lie: raw PCM is all
// data; WAV and AIFF through their headers. A header that locates no data
// throws no_sample_data; samples that are not 16/24-bit integer PCM in one
// or two channels throw unsupported_format.
source_data locate_source_data(file_stream& source, container type, const std::string& path);

// Refuses (format_mismatch) a WAV/AIFF source whose header states other
// bits than the run converts at, or another channel count than the source
// channels chosen (0 when none was chosen: not compared).
void check_source_matches(const source_data& data, std::uint16_t bits, std::uint16_t channels,
                          const std::string& path);

} // namespace sonmira
