#pragma once

#include "chunk_table.h"
#include "header_bytes.h"
#include "sample_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

class file_stream;

inline constexpr char form_MARKER[4] = {'F', 'O', 'R', 'M'};
inline constexpr char aiff_MARKER[4] = {'A', 'I', 'F', 'F'};
inline constexpr char aifc_MARKER[4] = {'A', 'I', 'F', 'C'};
inline constexpr char comm_MARKER[4] = {'C', 'O', 'M', 'M'};
inline constexpr char ssnd_MARKER[4] = {'S', 'S', 'N', 'D'};

struct aiff_info {
    std::uint16_t channels = 0;
    std::uint16_t bits = 0; // sampleSize as stated (1..32 for integers); 0: COMM or SSND not found
    std::int32_t sample_rate = 0;
    // numSampleFrames * channels * the bytes each sample takes, which the
    // compression type states for floats and laws, and which are
    // sampleSize rounded up to whole bytes for integers.
    std::int64_t data_length = 0;
    std::int64_t data_offset = 0; // SSND tag offset + 16 + SSND offset field
    std::string compression = "NONE"; // AIFF-C compressionType (see aifc_compressions)
    // No size was ever written: numSampleFrames is 0, the SSND size states no
    // samples, and what follows the SSND header is no chunk, as a recorder
    // that lost power leaves it. The data then run to the end of the file.
    bool size_open_ended = false;
    std::uint32_t frames = 0; // numSampleFrames
    // The whole frames SSND holds where that differs from numSampleFrames:
    // they are the data (data_length), as libsndfile and sox read them. -1
    // where SSND's size agrees with COMM, or was never written.
    std::int64_t ssnd_frames = -1;
    // The whole list the walk met (chunk_table::chunks), kept also when COMM
    // or SSND is missing or the list too damaged to tell them.
    std::vector<chunk_entry> chunks;
};

bool is_aiff(file_stream& stream);
// Fills the record in place from one reading of the chunk list. A missing
// chunk sets only bits (to 0) and the list. A sample rate that is no finite non-negative
// 32-bit number throws "invalid sample rate in file"; a chunk list so
// damaged that COMM or SSND cannot be told from other bytes throws
// damaged_header.
void read_aiff_info(file_stream& stream, aiff_info& record, const scan_progress& progress = {});
// The same for callers that show the error to the user: the errors name the
// path of the stream.
void read_aiff_info_of_file(file_stream& stream, aiff_info& record,
                            const scan_progress& progress = {});

// The 54-byte header of an uncompressed AIFF file:
//   0  "FORM"          4  form size (BE32)   8  "AIFF"
//  12  "COMM"         16  18 (BE32)         20  numChannels (BE16)
//  22  numSampleFrames (BE32)               26  sampleSize (BE16)
//  28  sampleRate (80-bit extended, BE)
//  38  "SSND"         42  data size + 8 (BE32)
//  46  offset 0 (BE32) 50 blockSize 0 (BE32) 54  sample data
inline constexpr std::int64_t aiff_form_header_bytes = 12; // "FORM", size, "AIFF"
inline constexpr std::int64_t aiff_comm_chunk_bytes = 26;  // "COMM", size, 18 bytes
inline constexpr std::int64_t aiff_ssnd_header_bytes = 16; // "SSND", size, offset, blockSize
inline constexpr std::int64_t aiff_header_bytes =
    aiff_form_header_bytes + aiff_comm_chunk_bytes + aiff_ssnd_header_bytes;
// The FORM size counts everything after its own field: the header from
// "AIFF" on, the sample data and their pad byte.
inline constexpr std::int64_t aiff_form_size_overhead = aiff_header_bytes - 8;
// SSND's size counts its offset and blockSize fields before the data.
inline constexpr std::uint32_t aiff_ssnd_size_overhead = 8;
inline constexpr std::int64_t aiff_ssnd_size_at = aiff_header_bytes - 12;

inline constexpr char fver_MARKER[4] = {'F', 'V', 'E', 'R'};
// AIFF-C compression types of the samples written as they are, big-endian.
inline constexpr char fl32_MARKER[4] = {'f', 'l', '3', '2'};
inline constexpr char fl64_MARKER[4] = {'f', 'l', '6', '4'};
inline constexpr char ulaw_MARKER[4] = {'u', 'l', 'a', 'w'};
inline constexpr char alaw_MARKER[4] = {'a', 'l', 'a', 'w'};

// What each AIFF-C compression type says the samples are. Plain AIFF reads
// as 'NONE'. Integers: 'NONE' and 'twos' (big-endian), 'sowt'
// (little-endian), and libsndfile's own 'in24'/'in32' (big-endian) and
// '42n1'/'23ni' (little-endian, the names spelt backwards as their bytes
// are), the sampleSize naming the valid bits. The sampleSize of floats and
// laws is the decoded one in some writers' files (16 for u-law): the type
// states the width. The name is what a writer puts in COMM after the type:
// sox's for floats, none for the laws as libsndfile writes them.
using aifc_compression = sample_code<const char*>; // code: four characters
inline constexpr aifc_compression aifc_compressions[] = {
    {.code = "NONE", .coding = sample_coding::signed_int},
    {.code = "twos", .coding = sample_coding::signed_int},
    {.code = "sowt", .coding = sample_coding::signed_int, .order = byte_order::little},
    {.code = "in24", .coding = sample_coding::signed_int, .bits = 24},
    {.code = "42n1", .coding = sample_coding::signed_int, .bits = 24, .order = byte_order::little},
    {.code = "in32", .coding = sample_coding::signed_int, .bits = 32},
    {.code = "23ni", .coding = sample_coding::signed_int, .bits = 32, .order = byte_order::little},
    {.code = fl32_MARKER, .coding = sample_coding::ieee_float, .bits = 32,
     .name = "32-bit floating point"},
    {.code = "FL32", .coding = sample_coding::ieee_float, .bits = 32},
    {.code = fl64_MARKER, .coding = sample_coding::ieee_float, .bits = 64,
     .name = "64-bit floating point"},
    {.code = "FL64", .coding = sample_coding::ieee_float, .bits = 64},
    {.code = ulaw_MARKER, .coding = sample_coding::mu_law, .bits = 8},
    {.code = "ULAW", .coding = sample_coding::mu_law, .bits = 8},
    {.code = alaw_MARKER, .coding = sample_coding::a_law, .bits = 8},
    {.code = "ALAW", .coding = sample_coding::a_law, .bits = 8},
    {.code = "ima4", .name = "IMA ADPCM"},
};
// The compression type a writer states for samples of this format (the
// first the table gives them); nullptr for integers, which plain AIFF holds.
const char* aifc_compression_for(const sample_format& format);
// What the header says the samples are: a format, or by name a codec or a
// compression type no table holds.
stated_samples aiff_samples(const aiff_info& info);

// What an AIFF or AIFF-C header states of any samples.
struct aiff_header_fields {
    std::uint16_t channels = 1;
    std::int32_t sample_rate = 0;
    std::uint16_t bytes_per_sample = 2; // the width each sample takes in the file
    std::uint16_t sample_size = 16;     // COMM's sampleSize: the bits that carry the value
    // The AIFF-C compressionType (fl32_MARKER ...); nullptr: plain AIFF.
    const char* compression = nullptr;
    std::int64_t data_bytes = 0;
    // The chunks carried from a source, laid out whole (header, contents,
    // pad byte): those written between COMM and SSND, and those after the
    // data and their pad byte. The FORM size counts both.
    std::int64_t carried_before_bytes = 0;
    std::int64_t carried_after_bytes = 0;
};

// Every header, chunk by chunk in this order, each chunk laid out by the
// piece named at its left (offsets within the chunk, fields big-endian):
//   write_form_header   0 "FORM"   4 form size (32; with the pad byte)   8 "AIFF"|"AIFC"
//   write_fver_chunk    AIFF-C only: 0 "FVER"   4 4
//                       8 0xA2805140 (the AIFF-C version of May 1990)
//   write_comm_chunk    0 "COMM"   4 18, or 22 + the name's bytes   8 channels (16)
//                       10 sample frames (32)   14 sampleSize (16)
//                       16 sample rate (80-bit extended; a negative one keeps
//                          its sign bit)
//                       AIFF-C: 26 compressionType   30 its name as a Pascal
//                          string padded to even length ("32-bit floating
//                          point" as sox writes it; the laws' empty, as
//                          libsndfile writes them)
//   write_ssnd_header   0 "SSND"   4 data size + 8   8 offset 0   12 blockSize 0
// The sizes keep their low 32 bits: the run refuses larger data before it
// writes. Each piece adds its chunk to `out`; write_aiff_header writes them
// all. write_comm_chunk throws sonmira_error "cannot write a header for
// samples of fewer than 8 bits or no channels", which states no frames.
void write_form_header(header_bytes& out, const aiff_header_fields& fields);
void write_fver_chunk(header_bytes& out);
void write_comm_chunk(header_bytes& out, const aiff_header_fields& fields);
void write_ssnd_header(header_bytes& out, const aiff_header_fields& fields);
// Bytes before the first sample:
std::int64_t aiff_header_length(const aiff_header_fields& fields);
// Writes the header from position 0 in one write and leaves the stream after
// it. Throws cannot_write when the bytes cannot be stored.
// With carried_before (of carried_before_bytes) just before SSND.
void write_aiff_header(file_stream& stream, const aiff_header_fields& fields,
                       std::span<const std::uint8_t> carried_before = {});

} // namespace sonmira
