#include "wavetools.h"

#include "byte_order.h"
#include "chunk_walk.h"
#include "file_stream.h"

#include <array>
#include <cmath>
#include <cstring>

namespace sonmira {

namespace {
constexpr std::int64_t wave_format_bytes = 24; // "fmt ", size, then the 16 PCM bytes
constexpr std::int64_t chunk_header_bytes = 8;
constexpr std::uint32_t pcm_fmt_size = 16;
constexpr std::uint16_t pcm_format_tag = 1;
} // namespace

bool is_wave(file_stream& stream) {
    std::uint8_t header[12];
    stream.seek(0);
    if (stream.read(header, sizeof header) < static_cast<std::int64_t>(sizeof header)) return false;
    return std::memcmp(header, riff_MARKER, 4) == 0 && std::memcmp(header + 8, wave_MARKER, 4) == 0;
}

void read_wave_format(file_stream& stream, wave_format& record) {
    const std::int64_t at = locate_chunk(stream, fmt_MARKER, chunk_byte_order::little_endian);
    if (at < 0) {
        record.bits = 0;
        return;
    }
    // The record as it stands, so that bytes a short file cannot deliver keep
    // their previous values.
    std::array<std::uint8_t, wave_format_bytes> raw{};
    std::memcpy(raw.data(), record.chunk_id, 4);
    int_to_le32(record.chunk_size, raw.data() + 4);
    int_to_le16(record.format_tag, raw.data() + 8);
    int_to_le16(record.channels, raw.data() + 10);
    int_to_le32(record.sample_rate, raw.data() + 12);
    int_to_le32(record.byte_rate, raw.data() + 16);
    int_to_le16(record.block_align, raw.data() + 20);
    int_to_le16(record.bits, raw.data() + 22);

    stream.seek(at);
    stream.read(raw.data(), wave_format_bytes);

    std::memcpy(record.chunk_id, raw.data(), 4);
    record.chunk_size = le32_to_int(raw.data() + 4);
    record.format_tag = le16_to_int(raw.data() + 8);
    record.channels = le16_to_int(raw.data() + 10);
    record.sample_rate = le32_to_int(raw.data() + 12);
    record.byte_rate = le32_to_int(raw.data() + 16);
    record.block_align = le16_to_int(raw.data() + 20);
    record.bits = le16_to_int(raw.data() + 22);
}

void read_wave_data(file_stream& stream, wave_data& record) {
    const std::int64_t at = locate_chunk(stream, data_MARKER, chunk_byte_order::little_endian);
    if (at < 0) {
        record.data_offset = 0;
        return;
    }
    record.data_offset = at + chunk_header_bytes;
    std::array<std::uint8_t, chunk_header_bytes> raw{};
    std::memcpy(raw.data(), record.chunk_id, 4);
    int_to_le32(record.chunk_size, raw.data() + 4);
    stream.seek(at);
    stream.read(raw.data(), chunk_header_bytes);
    std::memcpy(record.chunk_id, raw.data(), 4);
    // Left as stored, 0xFFFFFFFF from recorders that never finished the file
    // included: the engine clamps lengths to what the file holds.
    record.chunk_size = le32_to_int(raw.data() + 4);
}

// The 44-byte header:
//   0  "RIFF"          4  riff size (LE32)   8  "WAVE"
//  12  "fmt "         16  16 (LE32)         20  format tag 1 (LE16)
//  22  channels (LE16) 24  sample rate (LE32) 28 byte rate (LE32)
//  32  block align (LE16)                    34  bits (LE16)
//  36  "data"         40  data size (LE32)   44  sample data
bool write_riff_header(file_stream& stream, std::uint32_t riff_size) {
    std::uint8_t bytes[12];
    std::memcpy(bytes, riff_MARKER, 4);
    int_to_le32(riff_size, bytes + 4);
    std::memcpy(bytes + 8, wave_MARKER, 4);
    stream.seek(0);
    stream.write_all(bytes, sizeof bytes);
    return true;
}

bool write_fmt_chunk(file_stream& stream, std::int32_t sample_rate, std::uint16_t channels,
                     std::uint16_t bits) {
    // Worked out in floating point and truncated, so sample sizes that are no
    // multiple of 8 give fractional bytes per sample before the truncation.
    const double bytes_per_sample = bits / 8.0;
    const auto byte_rate =
        static_cast<std::int64_t>(std::trunc(sample_rate * bytes_per_sample * channels));
    const auto block_align = static_cast<std::int64_t>(std::trunc(bytes_per_sample * channels));

    std::uint8_t bytes[wave_format_bytes];
    std::memcpy(bytes, fmt_MARKER, 4);
    int_to_le32(pcm_fmt_size, bytes + 4);
    int_to_le16(pcm_format_tag, bytes + 8);
    int_to_le16(channels, bytes + 10);
    int_to_le32(static_cast<std::uint32_t>(sample_rate), bytes + 12);
    // Only the low bits are kept, as the fields are that wide.
    int_to_le32(static_cast<std::uint32_t>(byte_rate), bytes + 16);
    int_to_le16(static_cast<std::uint16_t>(block_align), bytes + 20);
    int_to_le16(bits, bytes + 22);
    stream.write_all(bytes, sizeof bytes);
    return true;
}

bool write_data_header(file_stream& stream, std::uint32_t data_length) {
    std::uint8_t bytes[chunk_header_bytes];
    std::memcpy(bytes, data_MARKER, 4);
    int_to_le32(data_length, bytes + 4);
    stream.write_all(bytes, sizeof bytes);
    return true;
}

} // namespace sonmira
