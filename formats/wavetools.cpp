#include "wavetools.h"

#include "byte_order.h"
#include "chunk_walk.h"
#include "file_stream.h"

#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace sonmira {

namespace {
constexpr std::int64_t wave_format_bytes = 24; // "fmt ", size, then the 16 PCM bytes
constexpr std::int64_t chunk_header_bytes = 8;
constexpr std::uint32_t pcm_fmt_size = 16;
constexpr std::uint16_t pcm_format_tag = 1;
constexpr std::uint16_t extensible_format_tag = 0xFFFE;
// The extension of WAVE_FORMAT_EXTENSIBLE: cbSize, validBits, channelMask,
// then the 16-byte SubFormat GUID, from byte 24 of the chunk on.
constexpr std::int64_t sub_format_at = chunk_header_bytes + 24;
constexpr std::uint32_t extensible_fmt_size = 40;
// Bytes 2..15 of every KSDATAFORMAT_SUBTYPE GUID that carries a plain
// format code in its first two bytes (…-0000-0010-8000-00AA00389B71).
constexpr std::uint8_t ksdataformat_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Sony Wave64 opens with the GUID of its "riff" chunk.
constexpr std::uint8_t wave64_riff_guid[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                               0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
// RF64's placeholder in a 32-bit size whose value is in "ds64".
constexpr std::uint32_t size_in_ds64 = 0xFFFFFFFF;
// A recorder that never finalised its file leaves the data size at this.
constexpr std::uint32_t size_unknown = 0xFFFFFFFF;
// "ds64": riffSize, dataSize, sampleCount (64-bit each) after the header.
constexpr std::int64_t ds64_data_size_at = chunk_header_bytes + 8;

std::uint64_t le64_to_int(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(le32_to_int(bytes)) |
           static_cast<std::uint64_t>(le32_to_int(bytes + 4)) << 32;
}

std::uint16_t field16(const std::uint8_t* bytes, bool big_endian) {
    return big_endian ? be16_to_int(bytes) : le16_to_int(bytes);
}
std::uint32_t field32(const std::uint8_t* bytes, bool big_endian) {
    return big_endian ? be32_to_int(bytes) : le32_to_int(bytes);
}
void put16(std::uint16_t value, std::uint8_t* bytes, bool big_endian) {
    if (big_endian) int_to_be16(value, bytes);
    else int_to_le16(value, bytes);
}
void put32(std::uint32_t value, std::uint8_t* bytes, bool big_endian) {
    if (big_endian) int_to_be32(value, bytes);
    else int_to_le32(value, bytes);
}

// How the chunk list of this file reads: RIFX sizes are big-endian, RF64's
// data size may wait in "ds64" (which the format requires to come first).
chunk_list list_of(file_stream& stream, wave_container container) {
    chunk_list list;
    list.order = container == wave_container::rifx ? chunk_byte_order::big_endian
                                                   : chunk_byte_order::little_endian;
    if (container != wave_container::rf64) return list;
    const chunk_hit ds64 = walk_to_chunk(stream, ds64_MARKER, list);
    if (ds64.result != chunk_search::found) return list;
    std::uint8_t size[8];
    stream.seek(ds64.offset + ds64_data_size_at);
    if (stream.read(size, 8) < 8) return list;
    const std::uint64_t data_size = le64_to_int(size);
    if (data_size <= static_cast<std::uint64_t>(INT64_MAX)) list.ds64_data_size = static_cast<std::int64_t>(data_size);
    return list;
}

} // namespace

wave_container wave_container_of(file_stream& stream) {
    std::uint8_t header[16];
    stream.seek(0);
    const std::int64_t got = stream.read(header, sizeof header);
    if (got >= 16 && std::memcmp(header, wave64_riff_guid, 16) == 0) return wave_container::wave64;
    if (got < 12 || std::memcmp(header + 8, wave_MARKER, 4) != 0) return wave_container::none;
    if (std::memcmp(header, riff_MARKER, 4) == 0) return wave_container::riff;
    if (std::memcmp(header, rifx_MARKER, 4) == 0) return wave_container::rifx;
    if (std::memcmp(header, rf64_MARKER, 4) == 0 || std::memcmp(header, bw64_MARKER, 4) == 0)
        return wave_container::rf64;
    return wave_container::none;
}

bool is_wave(file_stream& stream) { return wave_container_of(stream) != wave_container::none; }

void read_wave_format(file_stream& stream, wave_format& record) {
    const wave_container container = wave_container_of(stream);
    const bool big_endian = container == wave_container::rifx;
    const std::int64_t at = locate_chunk(stream, fmt_MARKER, list_of(stream, container));
    if (at < 0) {
        record.bits = 0;
        return;
    }
    // The record as it stands, so that bytes a short file cannot deliver keep
    // their previous values.
    std::array<std::uint8_t, wave_format_bytes> raw{};
    std::memcpy(raw.data(), record.chunk_id, 4);
    put32(record.chunk_size, raw.data() + 4, big_endian);
    put16(record.format_tag, raw.data() + 8, big_endian);
    put16(record.channels, raw.data() + 10, big_endian);
    put32(record.sample_rate, raw.data() + 12, big_endian);
    put32(record.byte_rate, raw.data() + 16, big_endian);
    put16(record.block_align, raw.data() + 20, big_endian);
    put16(record.bits, raw.data() + 22, big_endian);

    stream.seek(at);
    stream.read(raw.data(), wave_format_bytes);

    std::memcpy(record.chunk_id, raw.data(), 4);
    record.chunk_size = field32(raw.data() + 4, big_endian);
    record.format_tag = field16(raw.data() + 8, big_endian);
    record.channels = field16(raw.data() + 10, big_endian);
    record.sample_rate = field32(raw.data() + 12, big_endian);
    record.byte_rate = field32(raw.data() + 16, big_endian);
    record.block_align = field16(raw.data() + 20, big_endian);
    record.bits = field16(raw.data() + 22, big_endian);

    record.sub_format_tag = 0;
    if (record.format_tag == extensible_format_tag && record.chunk_size >= extensible_fmt_size) {
        std::uint8_t guid[16];
        stream.seek(at + sub_format_at);
        if (stream.read(guid, 16) == 16 && std::memcmp(guid + 2, ksdataformat_tail, 14) == 0)
            record.sub_format_tag = field16(guid, big_endian);
    }
}

std::uint16_t effective_format_tag(const wave_format& record) {
    return record.format_tag == extensible_format_tag ? record.sub_format_tag : record.format_tag;
}

void read_wave_data(file_stream& stream, wave_data& record) {
    const wave_container container = wave_container_of(stream);
    const bool big_endian = container == wave_container::rifx;
    const chunk_list list = list_of(stream, container);
    const std::int64_t at = locate_chunk(stream, data_MARKER, list);
    if (at < 0) {
        record.data_offset = 0;
        return;
    }
    record.data_offset = at + chunk_header_bytes;
    std::array<std::uint8_t, chunk_header_bytes> raw{};
    std::memcpy(raw.data(), record.chunk_id, 4);
    put32(record.chunk_size, raw.data() + 4, big_endian);
    stream.seek(at);
    stream.read(raw.data(), chunk_header_bytes);
    std::memcpy(record.chunk_id, raw.data(), 4);
    // Left as stored, 0xFFFFFFFF from recorders that never finished the file
    // included: the engine clamps lengths to what the file holds.
    record.chunk_size = field32(raw.data() + 4, big_endian);

    record.data_size = record.chunk_size;
    record.size_open_ended = false;
    if (record.chunk_size == size_in_ds64 && list.ds64_data_size >= 0) {
        record.data_size = list.ds64_data_size;
    } else if (record.chunk_size == size_unknown) {
        record.size_open_ended = true;
    } else if (record.chunk_size == 0) {
        // A recorder that lost power never wrote the size; what follows the
        // header is then samples, not the next chunk.
        const std::int64_t end = stream.size();
        record.size_open_ended =
            record.data_offset < end &&
            !chunk_header_at(stream, record.data_offset, list.order);
    }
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
