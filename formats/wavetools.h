#pragma once

#include "chunk_table.h"
#include "header_bytes.h"
#include "sample_format.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sonmira {

class file_stream;

inline constexpr char riff_MARKER[4] = {'R', 'I', 'F', 'F'};
inline constexpr char wave_MARKER[4] = {'W', 'A', 'V', 'E'};
inline constexpr char fmt_MARKER[4] = {'f', 'm', 't', ' '};
inline constexpr char data_MARKER[4] = {'d', 'a', 't', 'a'};
inline constexpr char rifx_MARKER[4] = {'R', 'I', 'F', 'X'}; // sizes, fields and samples big-endian
inline constexpr char rf64_MARKER[4] = {'R', 'F', '6', '4'}; // 64-bit sizes in "ds64"
inline constexpr char bw64_MARKER[4] = {'B', 'W', '6', '4'}; // RF64 by another name
inline constexpr char ds64_MARKER[4] = {'d', 's', '6', '4'};

// The flavours of WAV file told apart by their first bytes.
enum class wave_container {
    none,   // not a WAV file
    riff,   // the ordinary little-endian file
    rifx,   // the big-endian one
    rf64,   // RF64 or BW64: sizes past 4 GiB in the "ds64" chunk
    wave64, // Sony Wave64: GUID chunk ids and 64-bit sizes, which we do not read
};

// The first 24 bytes of the "fmt " chunk, field by field.
struct wave_format {
    char chunk_id[4] = {};
    std::uint32_t chunk_size = 0;
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t byte_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0; // 0: no format description found
    // WAVE_FORMAT_EXTENSIBLE (0xFFFE): the format code its SubFormat GUID
    // carries, when the GUID is one of the KSDATAFORMAT_SUBTYPE or Ambisonic
    // B-format ones (in either layout of a RIFX file); 0 else.
    std::uint16_t sub_format_tag = 0;
    // WAVE_FORMAT_EXTENSIBLE only: the bits that carry the value within
    // `bits` (wValidBitsPerSample), and which speaker each channel feeds.
    std::uint16_t valid_bits = 0;
    std::uint32_t channel_mask = 0;
};

struct wave_data {
    std::int64_t data_offset = 0; // first sample byte; 0: no data chunk found
    char chunk_id[4] = {};
    std::uint32_t chunk_size = 0; // as stored; 0xFFFFFFFF from unfinished recordings
    // The data size the file really states: chunk_size, or for RF64 the
    // 64-bit size of "ds64" when chunk_size is the 0xFFFFFFFF placeholder.
    std::int64_t data_size = 0;
    // No size was ever written: chunk_size is 0xFFFFFFFF (and no ds64 says
    // otherwise), or 0 with no chunk after the data chunk's header, as a
    // recorder that lost power leaves it. The data then run to the end.
    bool size_open_ended = false;
};

// What one walk of a WAV file's chunk list found.
struct wave_header {
    wave_container container = wave_container::none;
    chunk_search format_search = chunk_search::absent;
    wave_format format; // when found
    chunk_search data_search = chunk_search::absent;
    wave_data data; // when found
    std::vector<chunk_entry> chunks; // the whole list the walk met (chunk_table::chunks)
};

wave_container wave_container_of(file_stream& stream);
// True for every container that wave_container_of names.
bool is_wave(file_stream& stream);
// The format and data chunks of a RIFF, RIFX or RF64 file, from one reading
// of its chunk list (nothing for other containers). RIFX fields are read
// big-endian; an RF64 file's data size comes from its "ds64" chunk. Bytes of
// the fmt chunk a short file cannot deliver read as zero.
wave_header read_wave_header(file_stream& stream, const scan_progress& progress = {});
// The same, one record at a time: a reader that finds nothing sets only the
// marker field (bits / data_offset) and leaves the rest as it was.
void read_wave_format(file_stream& stream, wave_format& record);
void read_wave_data(file_stream& stream, wave_data& record);

// The format code that says what the samples are: the format tag, or for
// WAVE_FORMAT_EXTENSIBLE the one its SubFormat carries.
std::uint16_t effective_format_tag(const wave_format& record);

// The 44-byte PCM header of integers in one or two channels, every bit valid:
//   0  "RIFF"           4  riff size (LE32)    8  "WAVE"
//  12  "fmt "          16  16 (LE32)          20  format tag 1 (LE16)
//  22  channels (LE16) 24  sample rate (LE32) 28  byte rate (LE32)
//  32  block align (LE16)                     34  bits (LE16)
//  36  "data"          40  data size (LE32)   44  sample data
inline constexpr std::int64_t wav_riff_header_bytes = 12; // "RIFF", size, "WAVE"
inline constexpr std::int64_t wav_fmt_chunk_bytes = 24;   // "fmt ", size, 16 PCM bytes
inline constexpr std::int64_t wav_data_header_bytes = 8;  // "data", size
inline constexpr std::int64_t wav_header_bytes =
    wav_riff_header_bytes + wav_fmt_chunk_bytes + wav_data_header_bytes;
// The RIFF size counts everything after its own field: the header from
// "WAVE" on, the sample data and their pad byte.
inline constexpr std::int64_t wav_riff_size_overhead = wav_header_bytes - 8;
// The data chunk's size field, which the run rewrites once it knows the truth.
inline constexpr std::int64_t wav_data_size_at = wav_header_bytes - 4;

// Format codes (WAVE_FORMAT_*) of the fmt chunk, and of the SubFormat GUID
// of WAVE_FORMAT_EXTENSIBLE.
inline constexpr std::uint16_t wave_format_pcm = 1;
inline constexpr std::uint16_t wave_format_ieee_float = 3;
inline constexpr std::uint16_t wave_format_alaw = 6;
inline constexpr std::uint16_t wave_format_mulaw = 7;
inline constexpr std::uint16_t wave_format_extensible = 0xFFFE;
inline constexpr char fact_MARKER[4] = {'f', 'a', 'c', 't'};

// What each format code (mmreg.h) says the samples are, as far as a user
// would recognise the code. 8-bit PCM samples are unsigned (128 is
// silence), wider ones signed.
using wave_format_code = sample_code<std::uint16_t>;
inline constexpr wave_format_code wave_format_codes[] = {
    {.code = wave_format_pcm, .coding = sample_coding::signed_int},
    {.code = 0x0002, .name = "MS ADPCM"},
    {.code = wave_format_ieee_float, .coding = sample_coding::ieee_float},
    {.code = wave_format_alaw, .coding = sample_coding::a_law, .bits = 8},
    {.code = wave_format_mulaw, .coding = sample_coding::mu_law, .bits = 8},
    {.code = 0x0011, .name = "IMA ADPCM"},
    {.code = 0x0031, .name = "GSM 6.10"},
    {.code = 0x0055, .name = "MP3"},
};
// The format code a writer states for samples of this coding: PCM for
// integers of either sign.
std::uint16_t wave_format_code_for(sample_coding coding);
// What the fmt chunk says the samples are (the samples of a RIFX file
// big-endian): a format, or by name a codec, a format code no table holds,
// or integers whose block align no layout of them fits.
stated_samples wave_samples(const wave_format& format, bool rifx);
// Sony Wave64, which we recognise but do not read, as users know it.
inline constexpr char wave64_name[] = "Sony Wave64";

// What a WAV header states of any samples: besides the 44-byte layout above,
// the fmt chunk of 18 bytes (cbSize 0) for floats and laws, the 40-byte one
// of WAVE_FORMAT_EXTENSIBLE, a fact chunk for all but the plain PCM tag, and
// RF64's ds64.
struct wave_header_fields {
    std::uint16_t format_code = wave_format_pcm; // extensible: its SubFormat's
    bool extensible = false;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 16;       // the width of each sample in the file
    std::uint16_t valid_bits = 16; // stated by the extensible fmt only
    std::uint32_t channel_mask = 0; // stated by the extensible fmt only
    // 'RF64' with a ds64 chunk holding the sizes; 0xFFFFFFFF in the 32-bit fields.
    bool rf64 = false;
    // Sizes not known (a stream): 0xFFFFFFFF in every size field, as sox
    // and ffmpeg write to a pipe.
    bool open_ended = false;
    std::int64_t data_bytes = 0;
    // The chunks carried from a source, laid out whole (header, contents,
    // pad byte): those written between the fmt (or fact) chunk and the data
    // chunk, and those after the data and their pad byte. The RIFF size
    // counts both.
    std::int64_t carried_before_bytes = 0;
    std::int64_t carried_after_bytes = 0;
};

// Every header, chunk by chunk in this order, each chunk laid out by the
// piece named at its left (offsets within the chunk, fields little-endian):
//   write_riff_header   0 "RIFF"|"RF64"   4 riff size (32; RF64: 0xFFFFFFFF)
//                       8 "WAVE"
//   write_ds64_chunk    RF64 only: 0 "ds64"   4 28   8 riff size (64)
//                       16 data size (64)   24 sample frames (64)
//                       32 table length 0 (32)
//   write_fmt_chunk     0 "fmt "   4 16|18|40   8 format tag (16)
//                       10 channels (16)   12 sample rate (32)   16 byte rate (32)
//                       20 block align (16)   22 bits (16)
//                       18 and 40: 24 cbSize (16; 0 or 22)
//                       40: 26 valid bits (16)   28 channel mask (32)
//                           32 SubFormat GUID: the format code (16), then the
//                              14 bytes every KSDATAFORMAT_SUBTYPE shares
//   write_fact_chunk    all but tag 1: 0 "fact"   4 4
//                       8 sample frames (32; 0xFFFFFFFF past 32 bits)
//   write_data_header   0 "data"   4 data size (32; 0xFFFFFFFF for RF64)
// Open-ended headers say 0xFFFFFFFF in every 32-bit size and frame count.
// byte rate = sample rate x block align, block align = channels x the whole
// bytes a sample takes; only their low bits are kept, as the fields are that
// wide (the run refuses a byte rate past them before it writes).
// Each piece adds its chunk to `out`; write_wave_header writes them all.
void write_riff_header(header_bytes& out, const wave_header_fields& fields);
void write_ds64_chunk(header_bytes& out, const wave_header_fields& fields);
void write_fmt_chunk(header_bytes& out, const wave_header_fields& fields);
void write_fact_chunk(header_bytes& out, const wave_header_fields& fields);
void write_data_header(header_bytes& out, const wave_header_fields& fields);
// The fmt chunk's byte rate before it is cut to its field, for the run to
// refuse one past 32 bits.
std::uint64_t wave_byte_rate(const wave_header_fields& fields);
// Bytes before the first sample:
std::int64_t wave_header_length(const wave_header_fields& fields);
// Whether the sizes of data_bytes fit the 32-bit fields of the RIFF header
// these fields give, with the pad byte of odd-sized data.
bool fits_riff_sizes(const wave_header_fields& fields, std::int64_t data_bytes);
// Writes the header from position 0 in one write and leaves the stream after
// it: the chunks above, with carried_before (of carried_before_bytes) just
// before the data chunk's header. Throws cannot_write when the bytes cannot
// be stored.
void write_wave_header(file_stream& stream, const wave_header_fields& fields,
                       std::span<const std::uint8_t> carried_before = {});
// The speaker positions of the first channels (front left, front right,
// front centre ...) as WAVE_FORMAT_EXTENSIBLE names them; 0 past the 18
// positions it names.
std::uint32_t wave_channel_mask(std::uint16_t channels);

} // namespace sonmira
