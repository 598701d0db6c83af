#include "wavetools.h"

#include "byte_order.h"
#include "chunk_table.h"
#include "file_stream.h"

#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace sonmira {

namespace {
constexpr std::int64_t wave_format_bytes = wav_fmt_chunk_bytes; // "fmt ", size, then the 16 PCM bytes
constexpr std::int64_t chunk_header_bytes = 8;
constexpr std::uint32_t pcm_fmt_size = 16;
constexpr std::uint16_t pcm_format_tag = 1;
constexpr std::uint16_t extensible_format_tag = 0xFFFE;
// The extension of WAVE_FORMAT_EXTENSIBLE: cbSize, validBits, channelMask,
// then the 16-byte SubFormat GUID, from byte 24 of the chunk on.
constexpr std::int64_t extension_at = chunk_header_bytes + 16;
constexpr std::int64_t extension_bytes = 24; // cbSize, validBits, channelMask, GUID
constexpr std::uint32_t extensible_fmt_size = 40;
// Bytes 2..15 of every KSDATAFORMAT_SUBTYPE GUID that carries a plain
// format code in its first two bytes (…-0000-0010-8000-00AA00389B71).
constexpr std::uint8_t ksdataformat_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Sony Wave64 opens with the GUID of its "riff" chunk.
constexpr std::uint8_t wave64_riff_guid[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                               0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
// A recorder that never finalised its file leaves the data size at this.
constexpr std::uint32_t size_unknown = 0xFFFFFFFF;
std::uint16_t field16(const std::uint8_t* bytes, bool big_endian) {
    return big_endian ? be16_to_int(bytes) : le16_to_int(bytes);
}
std::uint32_t field32(const std::uint8_t* bytes, bool big_endian) {
    return big_endian ? be32_to_int(bytes) : le32_to_int(bytes);
}
// How the chunk list of this file reads: RIFX sizes are big-endian, RF64's
// data size may wait in "ds64".
chunk_list list_of(wave_container container) {
    chunk_list list;
    list.order = container == wave_container::rifx ? chunk_byte_order::big_endian
                                                   : chunk_byte_order::little_endian;
    std::memcpy(list.sample_id, data_MARKER, 4);
    list.rf64 = container == wave_container::rf64;
    list.wanted = {fmt_MARKER, data_MARKER};
    return list;
}

// The first 24 bytes of the fmt chunk at `at`; bytes a short file cannot
// deliver read as zero.
wave_format format_at(file_stream& stream, std::int64_t at, bool big_endian) {
    std::array<std::uint8_t, wave_format_bytes> raw{};
    stream.seek(at);
    stream.read(raw.data(), wave_format_bytes);

    wave_format record;
    std::memcpy(record.chunk_id, raw.data(), 4);
    record.chunk_size = field32(raw.data() + 4, big_endian);
    record.format_tag = field16(raw.data() + 8, big_endian);
    record.channels = field16(raw.data() + 10, big_endian);
    record.sample_rate = field32(raw.data() + 12, big_endian);
    record.byte_rate = field32(raw.data() + 16, big_endian);
    record.block_align = field16(raw.data() + 20, big_endian);
    record.bits = field16(raw.data() + 22, big_endian);

    if (record.format_tag == extensible_format_tag && record.chunk_size >= extensible_fmt_size) {
        std::uint8_t extension[extension_bytes];
        stream.seek(at + extension_at);
        if (stream.read(extension, extension_bytes) == extension_bytes) {
            record.valid_bits = field16(extension + 2, big_endian);
            record.channel_mask = field32(extension + 4, big_endian);
            const std::uint8_t* guid = extension + 8;
            if (std::memcmp(guid + 2, ksdataformat_tail, 14) == 0)
                record.sub_format_tag = field16(guid, big_endian);
        }
    }
    return record;
}

wave_data data_at(file_stream& stream, const chunk_entry& chunk, chunk_byte_order order) {
    const bool big_endian = order == chunk_byte_order::big_endian;
    const auto at = static_cast<std::int64_t>(chunk.offset);
    wave_data record;
    record.data_offset = at + chunk_header_bytes;
    std::array<std::uint8_t, chunk_header_bytes> raw{};
    stream.seek(at);
    stream.read(raw.data(), chunk_header_bytes);
    std::memcpy(record.chunk_id, raw.data(), 4);
    // Left as stored, 0xFFFFFFFF from recorders that never finished the file
    // included: the engine clamps lengths to what the file holds.
    record.chunk_size = field32(raw.data() + 4, big_endian);
    // The table's size: the field, or RF64's 64-bit one from "ds64".
    record.data_size = chunk.size > static_cast<std::uint64_t>(INT64_MAX)
                           ? INT64_MAX
                           : static_cast<std::int64_t>(chunk.size);
    if (record.chunk_size == size_unknown && chunk.size == size_unknown) {
        record.size_open_ended = true;
    } else if (record.chunk_size == 0) {
        // A recorder that lost power never wrote the size; what follows the
        // header is then samples, not the next chunk.
        record.size_open_ended = record.data_offset < stream.size() &&
                                 !chunk_header_at(stream, record.data_offset, order);
    }
    return record;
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

wave_header read_wave_header(file_stream& stream, const scan_progress& progress) {
    wave_header header;
    header.container = wave_container_of(stream);
    if (header.container == wave_container::none || header.container == wave_container::wave64)
        return header;
    const chunk_list list = list_of(header.container);
    const chunk_table table = chunk_table::read(stream, list, progress);
    const chunk_hit format = table.find(fmt_MARKER);
    header.format_search = format.result;
    if (format.result == chunk_search::found)
        header.format = format_at(stream, static_cast<std::int64_t>(format.chunk.offset),
                                  header.container == wave_container::rifx);
    const chunk_hit data = table.find(data_MARKER);
    header.data_search = data.result;
    if (data.result == chunk_search::found) header.data = data_at(stream, data.chunk, list.order);
    return header;
}

void read_wave_format(file_stream& stream, wave_format& record) {
    const wave_header header = read_wave_header(stream);
    if (header.format_search == chunk_search::found) record = header.format;
    else record.bits = 0;
}

void read_wave_data(file_stream& stream, wave_data& record) {
    const wave_header header = read_wave_header(stream);
    if (header.data_search == chunk_search::found) record = header.data;
    else record.data_offset = 0;
}

std::uint16_t effective_format_tag(const wave_format& record) {
    return record.format_tag == extensible_format_tag ? record.sub_format_tag : record.format_tag;
}

void write_riff_header(file_stream& stream, std::uint32_t riff_size) {
    std::uint8_t bytes[wav_riff_header_bytes];
    std::memcpy(bytes, riff_MARKER, 4);
    int_to_le32(riff_size, bytes + 4);
    std::memcpy(bytes + 8, wave_MARKER, 4);
    stream.seek(0);
    stream.write_all(bytes, sizeof bytes);
}

void write_fmt_chunk(file_stream& stream, std::int32_t sample_rate, std::uint16_t channels,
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
}

void write_data_header(file_stream& stream, std::uint32_t data_length) {
    std::uint8_t bytes[wav_data_header_bytes];
    std::memcpy(bytes, data_MARKER, 4);
    int_to_le32(data_length, bytes + 4);
    stream.write_all(bytes, sizeof bytes);
}

} // namespace sonmira
