#pragma once

#include "audio.h"
#include "conv_job.h"
#include "conv_settings.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// The data size given for outputs whose data come from a stream: a WAV
// header then states 0xFFFFFFFF, as recorders and tools writing to a pipe
// do; a file's header is rewritten with the size written at the end.
inline constexpr std::int64_t unknown_data_bytes = -1;

// How a WAV output states its sizes. A header rewritten at the end with the
// bytes really written (fewer after a stop) must keep the length of the one
// written first, so the choice is made once, from the planned size.
enum class wav_size_fields : std::uint8_t {
    by_size, // not chosen yet: RIFF's 32-bit fields where they hold the size, else RF64
    riff,    // 'RIFF' with 32-bit sizes
    rf64,    // 'RF64': the sizes in a ds64 chunk, 0xFFFFFFFF in the 32-bit fields
};

// What the header of every output of a run states besides its size.
struct output_format {
    container type = container::raw;
    std::int32_t sample_rate_hz = 0;
    std::uint16_t channels = 1; // 1 .. max_channels
    // The samples as the output holds them. Their byte order is the
    // container's (WAV little-endian, AIFF big-endian); 8-bit integers are
    // unsigned in WAV and signed in AIFF, whatever the coding says.
    sample_format sample;
    wav_size_fields size_fields = wav_size_fields::by_size;
};

// The chunks one output carries from its sources besides those of its
// layout, each laid out whole (header, contents, pad byte) as it is
// written: those before the data chunk, and those after the data. None for
// a source without any, whose outputs get the plain headers.
struct carried_bytes {
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};

// The format with its WAV size fields chosen for data_bytes: RIFF's where
// they hold it (and for unknown_data_bytes, whose RIFF sizes say 0xFFFFFFFF),
// RF64 past them. Formats chosen before, and other containers, stay as given.
// The carried chunks count: a WAV they take past RIFF's sizes is RF64.
output_format planned_output_format(output_format format, std::int64_t data_bytes,
                                    const carried_bytes& carried = {});

// Bytes of the header before the first sample (0 for raw PCM). For
// wav_size_fields::by_size, as planned for data_bytes.
std::int64_t output_header_bytes(const output_format& format, std::int64_t data_bytes,
                                 const carried_bytes& carried = {});

// Refuses, before anything is created, an output whose header could not
// state data_bytes and their pad byte (header_too_large, detail "WAV" for a
// WAV whose size fields were chosen as RIFF's, "AIFF" past AIFF's signed
// 32-bit sizes), or a field its header cannot hold (a WAV byte rate past
// 2^32 - 1: header_field_overflow). A WAV still by_size fits while RF64 does.
void check_header_fits(const output_format& format, std::int64_t data_bytes,
                       const std::string& final_path, const carried_bytes& carried = {});

// Writes the header of one output from position 0, stating data_bytes of
// sample data (or unknown_data_bytes), and leaves the output just after it.
// Nothing for raw PCM. Run again after the transfer with the bytes really
// written, it puts the truth into the size fields; a stream output keeps the
// header it got first. The RIFF and FORM sizes count the pad byte of
// odd-sized data. Give it a planned format (planned_output_format) when the
// header may be rewritten: by_size is planned anew from each data_bytes. A
// failed write throws cannot_write naming the output's final path.
//
// Integers in one or two channels, every bit valid, give the 44-byte WAV
// header of wavetools.h, and integers the 54-byte AIFF one of aifftools.h.
// Otherwise WAV states floats (tag 3), u-law (7) and A-law (6) with an
// 18-byte fmt and a fact chunk, and WAVE_FORMAT_EXTENSIBLE for more than two
// channels or fewer valid bits than the width; AIFF states integers as AIFF
// (sampleSize the valid bits where they take the same bytes), floats and
// laws as AIFF-C 'fl32', 'fl64', 'ulaw' and 'alaw'. A WAV whose sizes pass
// RIFF's 32-bit fields is RF64.
//
// The chunks carried before the data stand between fmt (or fact) and data,
// and between COMM and SSND; the sizes count those after the data too.
void write_output_header(output_file& output, const output_format& format,
                         std::int64_t data_bytes, const carried_bytes& carried = {});
// After the data_bytes of sample data written, the pad byte (0) that odd-
// sized data need in WAV and AIFF, then the chunks carried after the data;
// nothing for raw PCM.
void write_output_tail(output_file& output, const output_format& format, std::int64_t data_bytes,
                       const carried_bytes& carried = {});

// The same for every output of job.dst, output k carrying carried[k] (none
// where carried is empty).
void write_output_headers(conv_job& job, const output_format& format, std::int64_t data_bytes,
                          std::span<const carried_bytes> carried = {});
void write_output_tails(conv_job& job, const output_format& format, std::int64_t data_bytes,
                        std::span<const carried_bytes> carried = {});

} // namespace sonmira
