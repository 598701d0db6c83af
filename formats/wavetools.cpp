#include "wavetools.h"

#include "byte_order.h"
#include "chunk_table.h"
#include "file_stream.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sonmira {

namespace {
constexpr std::int64_t wave_format_bytes = wav_fmt_chunk_bytes; // "fmt ", size, then the 16 PCM bytes
constexpr std::uint32_t pcm_fmt_size = 16;
// The extension of WAVE_FORMAT_EXTENSIBLE: cbSize, validBits, channelMask,
// then the 16-byte SubFormat GUID, from byte 24 of the chunk on.
constexpr std::int64_t extension_at = chunk_header_bytes + 16;
constexpr std::int64_t extension_read_bytes = 24; // cbSize, validBits, channelMask, GUID
constexpr std::uint32_t extensible_fmt_size = 40;
// A SubFormat GUID field by field: Data1 (32 bits), Data2 and Data3 (16),
// then Data4's eight bytes as they stand.
struct guid_fields {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    const std::uint8_t* data4 = nullptr;
};
// The families of SubFormat GUIDs whose Data1 is a plain format code:
// KSDATAFORMAT_SUBTYPE_* (…-0000-0010-8000-00AA00389B71) and the Ambisonic
// B-format ones (…-0721-11D3-8644-C8C1CA000000, PCM 1 and float 3).
struct guid_family {
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
constexpr guid_family known_guid_families[] = {
    {0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}},
    {0x0721, 0x11D3, {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00}},
};
// The family writers state: KSDATAFORMAT_SUBTYPE_*.
constexpr const guid_family& ksdataformat_subtype = known_guid_families[0];
// The format code a GUID carries, 0 for one of no known family.
std::uint16_t format_code_of(const guid_fields& guid) {
    if (guid.data1 > 0xFFFF) return 0;
    for (const guid_family& family : known_guid_families)
        if (guid.data2 == family.data2 && guid.data3 == family.data3 &&
            std::memcmp(guid.data4, family.data4, 8) == 0)
            return static_cast<std::uint16_t>(guid.data1);
    return 0;
}
// A RIFX file's GUID is written one of two ways: libsndfile (and SciPy)
// swap Data1, Data2 and Data3 as the rest of the chunk; sox swaps only the
// format code, the first 16 bits, and leaves the rest as a RIFF file has it.
std::uint16_t sub_format_code(const std::uint8_t* guid, bool big_endian) {
    if (!big_endian)
        return format_code_of(
            {le32_to_int(guid), le16_to_int(guid + 4), le16_to_int(guid + 6), guid + 8});
    const std::uint16_t swapped_fields =
        format_code_of({be32_to_int(guid), be16_to_int(guid + 4), be16_to_int(guid + 6), guid + 8});
    if (swapped_fields != 0) return swapped_fields;
    return format_code_of(
        {be16_to_int(guid) | static_cast<std::uint32_t>(le16_to_int(guid + 2)) << 16,
         le16_to_int(guid + 4), le16_to_int(guid + 6), guid + 8});
}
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

    if (record.format_tag == wave_format_extensible && record.chunk_size >= extensible_fmt_size) {
        std::uint8_t extension[extension_read_bytes];
        stream.seek(at + extension_at);
        if (stream.read(extension, extension_read_bytes) == extension_read_bytes) {
            record.valid_bits = field16(extension + 2, big_endian);
            record.channel_mask = field32(extension + 4, big_endian);
            record.sub_format_tag = sub_format_code(extension + 8, big_endian);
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
    header.chunks = table.chunks();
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
    return record.format_tag == wave_format_extensible ? record.sub_format_tag : record.format_tag;
}

namespace {

std::string hex_code(std::uint16_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// The container's byte order stands for a codec's too, as Guess reports it.
stated_samples codec(std::string name, byte_order order) {
    stated_samples samples;
    samples.format.bits = 0;
    samples.format.order = order;
    samples.codec = std::move(name);
    return samples;
}

// The block align states the bytes of a frame, and some recorders (ALSA's
// arecord among them) say only there that their 24-bit samples each take 4
// bytes. A wider container is taken from it when it holds a whole number
// of bytes per channel (the stated bits then carry the value, from the
// top); false for a wider block align that no layout of the stated
// samples fits, which would read as noise. One below the stated samples'
// frame is a writer's slip (2 for 20-bit mono, its 2.5 bytes cut), and the
// stated bits rule.
bool take_block_align(sample_format& samples, const wave_format& format) {
    if (format.block_align == 0 || format.channels == 0) return true; // not stated
    const unsigned frame_bytes = samples.bits / 8u * format.channels;
    if (format.block_align <= frame_bytes) return true;
    // 8-bit samples are unsigned and no wider container keeps them so.
    if (format.block_align % format.channels != 0 || samples.bits == 8) return false;
    const unsigned container_bits = format.block_align / format.channels * 8u;
    if (container_bits > 32) return false;
    samples.valid_bits = valid_bits_of(samples);
    samples.bits = static_cast<std::uint16_t>(container_bits);
    return true;
}

std::string block_align_name(const wave_format& format) {
    return std::to_string(format.bits) + "-bit samples in frames of " +
           std::to_string(format.block_align) + " bytes for " + std::to_string(format.channels) +
           " channel" + (format.channels == 1 ? "" : "s");
}

} // namespace

std::uint16_t wave_format_code_for(sample_coding coding) {
    // PCM is WAV's one code of integers, unsigned at 8 bits and signed above.
    const sample_coding stated =
        coding == sample_coding::unsigned_int ? sample_coding::signed_int : coding;
    for (const wave_format_code& row : wave_format_codes)
        if (row.coding == stated) return row.code;
    return wave_format_pcm;
}

stated_samples wave_samples(const wave_format& format, bool rifx) {
    const byte_order order = rifx ? byte_order::big : byte_order::little;
    const std::uint16_t code = effective_format_tag(format);
    const wave_format_code* row = nullptr;
    for (const wave_format_code& known : wave_format_codes)
        if (known.code == code) row = &known;
    // An extensible header whose SubFormat is no standard format code.
    if (row == nullptr && code == 0) return codec("unknown extensible sub-format", order);
    if (row == nullptr) return codec("format tag " + hex_code(code), order);
    if (!row->coding) return codec(row->name, order);
    stated_samples samples;
    sample_format& sample = samples.format;
    sample.coding = *row->coding;
    sample.order = order;
    if (sample.coding != sample_coding::signed_int) {
        sample.bits = row->bits != 0 ? row->bits : format.bits;
        sample.valid_bits = 0;
        return samples;
    }
    set_integer_width(sample, format.bits);
    // WAVE_FORMAT_EXTENSIBLE states the container and the valid bits apart.
    if (format.valid_bits != 0 && format.valid_bits < sample.bits)
        sample.valid_bits = format.valid_bits;
    if (!take_block_align(sample, format)) return codec(block_align_name(format), order);
    if (sample.bits == 8) sample.coding = sample_coding::unsigned_int;
    return samples;
}

namespace {
constexpr std::int64_t ds64_chunk_bytes = 36; // "ds64", 28, three 64-bit sizes, table length
constexpr std::uint32_t ds64_size = 28;
constexpr std::int64_t fact_chunk_bytes = 12; // "fact", 4, sample frames
constexpr std::uint32_t fact_size = 4;
constexpr std::uint32_t fmt_size_with_cb = 18;
constexpr std::uint16_t extension_bytes = 22; // cbSize of WAVE_FORMAT_EXTENSIBLE
constexpr std::uint32_t no_32_bit_size = 0xFFFFFFFF;
constexpr std::int64_t max_riff_size = 0xFFFFFFFF;
constexpr std::uint16_t named_speaker_positions = 18;

constexpr std::uint32_t fmt_size_of(const wave_header_fields& fields) {
    if (fields.extensible) return extensible_fmt_size;
    return fields.format_code == wave_format_pcm ? pcm_fmt_size : fmt_size_with_cb;
}
// Readers ask a fact chunk of every format but the plain PCM tag, and sox
// and libsndfile write one in every extensible file.
constexpr bool has_fact(const wave_header_fields& fields) {
    return fields.extensible || fields.format_code != wave_format_pcm;
}
constexpr std::int64_t layout_length(const wave_header_fields& fields) {
    return wav_riff_header_bytes + (fields.rf64 ? ds64_chunk_bytes : 0) + chunk_header_bytes +
           fmt_size_of(fields) + (has_fact(fields) ? fact_chunk_bytes : 0) +
           wav_data_header_bytes;
}
// RF64 with ds64, the extensible fmt and fact: every chunk there is, each at
// its largest.
constexpr wave_header_fields largest_header = {.extensible = true, .rf64 = true};
static_assert(layout_length(largest_header) == 116);
static_assert(layout_length(largest_header) <= static_cast<std::int64_t>(header_bytes::capacity));
// Bytes before the first sample: the layout's chunks and those carried before the data.
constexpr std::int64_t header_length(const wave_header_fields& fields) {
    return layout_length(fields) + fields.carried_before_bytes;
}

// The bytes each sample takes in whole bytes, and from them the fmt fields.
std::uint32_t block_align_of(const wave_header_fields& fields) {
    return std::uint32_t{fields.channels} * ((fields.bits + 7u) / 8u);
}
std::uint64_t byte_rate_of(const wave_header_fields& fields) {
    return std::uint64_t{fields.sample_rate} * block_align_of(fields);
}
std::int64_t frames_of(const wave_header_fields& fields) {
    const std::uint32_t block_align = block_align_of(fields);
    return block_align == 0 ? 0 : fields.data_bytes / block_align;
}
// The RIFF size counts the header after its own field, the data, their pad
// and the chunks carried after them.
std::int64_t riff_size_of(const wave_header_fields& fields) {
    return header_length(fields) - 8 + fields.data_bytes + (fields.data_bytes & 1) +
           fields.carried_after_bytes;
}
// A size in a 32-bit field: RF64 keeps its sizes in ds64, and an open-ended
// header knows none.
std::uint32_t size32(const wave_header_fields& fields, std::int64_t size) {
    return fields.open_ended || fields.rf64 ? no_32_bit_size : static_cast<std::uint32_t>(size);
}

void int_to_le64(std::uint64_t value, std::uint8_t* bytes) {
    int_to_le32(static_cast<std::uint32_t>(value), bytes);
    int_to_le32(static_cast<std::uint32_t>(value >> 32), bytes + 4);
}
} // namespace

void write_riff_header(header_bytes& out, const wave_header_fields& fields) {
    std::uint8_t* at = out.claim(wav_riff_header_bytes);
    std::memcpy(at, fields.rf64 ? rf64_MARKER : riff_MARKER, 4);
    int_to_le32(size32(fields, riff_size_of(fields)), at + 4);
    std::memcpy(at + 8, wave_MARKER, 4);
}

void write_ds64_chunk(header_bytes& out, const wave_header_fields& fields) {
    std::uint8_t* at = out.claim(ds64_chunk_bytes);
    std::memcpy(at, ds64_MARKER, 4);
    int_to_le32(ds64_size, at + 4);
    int_to_le64(static_cast<std::uint64_t>(riff_size_of(fields)), at + 8);
    int_to_le64(static_cast<std::uint64_t>(fields.data_bytes), at + 16);
    int_to_le64(static_cast<std::uint64_t>(frames_of(fields)), at + 24);
    // The table length stays 0: no other chunk's size needs one.
}

void write_fmt_chunk(header_bytes& out, const wave_header_fields& fields) {
    const std::uint32_t fmt_size = fmt_size_of(fields);
    std::uint8_t* at = out.claim(chunk_header_bytes + fmt_size);
    std::memcpy(at, fmt_MARKER, 4);
    int_to_le32(fmt_size, at + 4);
    int_to_le16(fields.extensible ? wave_format_extensible : fields.format_code, at + 8);
    int_to_le16(fields.channels, at + 10);
    int_to_le32(fields.sample_rate, at + 12);
    int_to_le32(static_cast<std::uint32_t>(byte_rate_of(fields)), at + 16);
    int_to_le16(static_cast<std::uint16_t>(block_align_of(fields)), at + 20);
    int_to_le16(fields.bits, at + 22);
    if (fmt_size >= fmt_size_with_cb)
        int_to_le16(fields.extensible ? extension_bytes : 0, at + 24);
    if (fields.extensible) {
        int_to_le16(fields.valid_bits, at + 26);
        int_to_le32(fields.channel_mask, at + 28);
        int_to_le32(fields.format_code, at + 32);
        int_to_le16(ksdataformat_subtype.data2, at + 36);
        int_to_le16(ksdataformat_subtype.data3, at + 38);
        std::memcpy(at + 40, ksdataformat_subtype.data4, sizeof ksdataformat_subtype.data4);
    }
}

void write_fact_chunk(header_bytes& out, const wave_header_fields& fields) {
    std::uint8_t* at = out.claim(fact_chunk_bytes);
    std::memcpy(at, fact_MARKER, 4);
    int_to_le32(fact_size, at + 4);
    // A count past 32 bits lives in ds64 alone.
    const std::int64_t frames = frames_of(fields);
    int_to_le32(fields.open_ended || frames > max_riff_size ? no_32_bit_size
                                                            : static_cast<std::uint32_t>(frames),
                at + 8);
}

void write_data_header(header_bytes& out, const wave_header_fields& fields) {
    std::uint8_t* at = out.claim(wav_data_header_bytes);
    std::memcpy(at, data_MARKER, 4);
    int_to_le32(size32(fields, fields.data_bytes), at + 4);
}

std::uint64_t wave_byte_rate(const wave_header_fields& fields) { return byte_rate_of(fields); }

std::int64_t wave_header_length(const wave_header_fields& fields) { return header_length(fields); }

bool fits_riff_sizes(const wave_header_fields& fields, std::int64_t data_bytes) {
    wave_header_fields riff = fields;
    riff.rf64 = false;
    // The RIFF size is the larger: it counts the data, their pad and the
    // header after its own field.
    return data_bytes <= max_riff_size - (data_bytes & 1) - (header_length(riff) - 8) -
                             fields.carried_after_bytes;
}

std::uint32_t wave_channel_mask(std::uint16_t channels) {
    if (channels > named_speaker_positions) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{1} << channels) - 1);
}

void write_wave_header(file_stream& stream, const wave_header_fields& fields,
                       std::span<const std::uint8_t> carried_before) {
    header_bytes out;
    write_riff_header(out, fields);
    if (fields.rf64) write_ds64_chunk(out, fields);
    write_fmt_chunk(out, fields);
    if (has_fact(fields)) write_fact_chunk(out, fields);
    const std::size_t layout_before_data = out.size();
    write_data_header(out, fields);
    write_header_bytes(stream, out, layout_before_data, carried_before);
}

} // namespace sonmira
