/*
 * Reads the header of an AIFF or AIFF-C file into an aiff_info, and builds the header for a new
 * one from aiff_header_fields. Reading finds COMM and SSND through a chunk table, turns COMM's
 * compression type and bits into a sample format, and from its width works out frame size and data
 * length, which SSND's size may then correct. Writing works out the chunk sizes first, because the
 * FORM size comes ahead of the chunks it counts, then lays the chunks one after another in a
 * header_bytes and touches the stream last. Both directions look compression types up in the one
 * table, aifc_compressions.
 */
#include "aifftools.h"

#include "byte_order.h"
#include "chunk_table.h"
#include "file_stream.h"
#include "sonmira_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira {

namespace {
constexpr std::int64_t comm_read_bytes = 26; // id, size and the 18 bytes AIFF and AIFF-C share
constexpr std::int64_t ssnd_read_bytes = 12; // id, size, offset field
constexpr std::int64_t ssnd_fixed_bytes = 16; // id, size, offset, blockSize
constexpr std::uint32_t comm_common_bytes = 18;
constexpr std::uint32_t compression_bytes = 4;
constexpr char none_MARKER[4] = {'N', 'O', 'N', 'E'};

// The tags are four characters with no terminator, so the length has to be given.
std::string as_text(const char (&tag)[4]) { return std::string(tag, 4); }

// The compression type follows the common COMM bytes, in AIFF-C files only.
std::string read_compression(file_stream& stream, std::int64_t comm_at,
                             std::uint32_t comm_size) {
    // Anything but an AIFF-C form reports NONE, so plain AIFF goes through the same table lookup
    // in aiff_samples.
    std::uint8_t form_type[4] = {};
    stream.seek(8);
    if (stream.read(form_type, 4) < 4 || std::memcmp(form_type, aifc_MARKER, 4) != 0)
        return as_text(none_MARKER);
    // A COMM of 18 bytes ends before the type; without this check the four bytes read would belong
    // to the next chunk.
    if (comm_size < comm_common_bytes + compression_bytes) return as_text(none_MARKER);
    char compression[4] = {};
    stream.seek(comm_at + chunk_header_bytes + comm_common_bytes);
    if (stream.read(compression, 4) < 4) return as_text(none_MARKER);
    return std::string(compression, 4);
}
} // namespace

// A stream shorter than 12 bytes is not AIFF. The FORM size is not checked, and the stream is left
// just past the bytes read.
bool is_aiff(file_stream& stream) {
    std::uint8_t header[12];
    stream.seek(0);
    if (stream.read(header, sizeof header) < static_cast<std::int64_t>(sizeof header)) return false;
    return std::memcmp(header, form_MARKER, 4) == 0 &&
           (std::memcmp(header + 8, aiff_MARKER, 4) == 0 ||
            std::memcmp(header + 8, aifc_MARKER, 4) == 0);
}

void read_aiff_info(file_stream& stream, aiff_info& record, const scan_progress& progress) {
    chunk_list list;
    list.order = chunk_byte_order::big_endian;
    std::memcpy(list.sample_id, ssnd_MARKER, 4);
    list.wanted = {comm_MARKER, ssnd_MARKER};
    // Either order of COMM and SSND is fine.
    const chunk_table table = chunk_table::read(stream, list, progress);
    // Stored before any return or throw below, so the caller has the chunk list even where the
    // rest could not be filled in.
    record.chunks = table.chunks();
    const chunk_hit comm_hit = table.find(comm_MARKER);
    const chunk_hit ssnd_hit = table.find(ssnd_MARKER);
    if (comm_hit.result == chunk_search::broken || ssnd_hit.result == chunk_search::broken)
        throw sonmira_error(error_kind::damaged_header, std::string());
    // A missing chunk is no exception here: the caller must look for bits 0, and the fields other
    // than chunks and bits keep what they held.
    if (comm_hit.result != chunk_search::found || ssnd_hit.result != chunk_search::found) {
        record.bits = 0;
        return;
    }
    const auto comm_at = static_cast<std::int64_t>(comm_hit.chunk.offset);
    const auto ssnd_at = static_cast<std::int64_t>(ssnd_hit.chunk.offset);
    // Bytes a short file cannot deliver read as zero.
    std::array<std::uint8_t, comm_read_bytes> comm{};
    stream.seek(comm_at);
    stream.read(comm.data(), comm_read_bytes);
    // This moves the stream, so the COMM bytes are taken before it and SSND is sought afresh after
    // it.
    const std::string compression = read_compression(stream, comm_at, be32_to_int(comm.data() + 4));
    std::array<std::uint8_t, ssnd_read_bytes> ssnd{};
    stream.seek(ssnd_at);
    stream.read(ssnd.data(), ssnd_read_bytes);

    // Offsets count from the chunk's id: channels at 8, frames at 10, bits at 14, the 80-bit rate
    // at 16.
    record.channels = be16_to_int(comm.data() + 8);
    record.bits = be16_to_int(comm.data() + 14);
    record.sample_rate = be80_to_rate(comm.data() + 16);
    const std::uint32_t frames = be32_to_int(comm.data() + 10);
    record.frames = frames;
    // The offset field counts from the end of SSND's fixed 16 bytes: a chunk at 38 with offset 0
    // puts the samples at 54, with offset 10 at 64.
    record.data_offset = static_cast<std::int64_t>(be32_to_int(ssnd.data() + 8)) + ssnd_at +
                         ssnd_fixed_bytes;
    // Must be set, like bits above, before aiff_samples reads them from the record.
    record.compression = compression;
    // A codec states no width, so no length (it is refused before it is read).
    const sample_format samples = aiff_samples(record).format;
    const std::int64_t frame_bytes = std::int64_t{record.channels} * sample_bytes(samples);
    record.data_length = static_cast<std::int64_t>(frames) * frame_bytes;
    // SSND's size counts its offset and blockSize fields: 8 (or an unwritten
    // 0) means no samples.
    const std::uint32_t ssnd_size = be32_to_int(ssnd.data() + 4);
    // A written SSND size says how many frames there are, whatever COMM
    // states: fewer, and the rest would be the next chunk's bytes; more, and
    // they would be lost. 0xFFFFFFFF is a size never written.
    const std::int64_t ssnd_sample_bytes =
        std::int64_t{ssnd_size} - aiff_ssnd_size_overhead - be32_to_int(ssnd.data() + 8);
    // Stays -1 unless SSND's size is usable and disagrees with COMM.
    record.ssnd_frames = -1;
    // The frame_bytes test comes first because the last one divides by it. An offset beyond the
    // chunk's size makes the byte count negative and is passed over. With 4-byte frames, COMM
    // stating 100 and an SSND size of 328 with offset 0, 320 bytes remain: ssnd_frames becomes 80
    // and data_length 320, while record.frames keeps 100.
    if (frame_bytes > 0 && ssnd_size > aiff_ssnd_size_overhead && ssnd_size != 0xFFFFFFFF &&
        ssnd_sample_bytes >= 0 && ssnd_sample_bytes / frame_bytes != frames) {
        record.ssnd_frames = ssnd_sample_bytes / frame_bytes;
        record.data_length = record.ssnd_frames * frame_bytes;
    }
    // Neither chunk states a length, yet bytes follow the SSND header and do not start another
    // chunk: the samples are there, their size was not filled in.
    record.size_open_ended = frames == 0 && ssnd_size <= 8 && record.data_offset < stream.size() &&
                             !chunk_header_at(stream, record.data_offset, chunk_byte_order::big_endian);
}

// Null means no compression type, which the header writer takes as plain AIFF. Otherwise a row of
// the same coding and width wins; failing that, the first row of the coding, and null where there
// is none. Rows without a coding never match.
const char* aifc_compression_for(const sample_format& format) {
    if (format.coding == sample_coding::signed_int || format.coding == sample_coding::unsigned_int)
        return nullptr;
    const char* of_coding = nullptr;
    for (const aifc_compression& row : aifc_compressions) {
        if (row.coding != format.coding) continue;
        if (row.bits == format.bits) return row.code;
        if (of_coding == nullptr) of_coding = row.code;
    }
    return of_coding;
}

stated_samples aiff_samples(const aiff_info& info) {
    const std::string& type = info.compression;
    stated_samples samples;
    sample_format& sample = samples.format;
    sample.order = byte_order::big;
    const aifc_compression* row = nullptr;
    for (const aifc_compression& known : aifc_compressions)
        if (type == std::string_view(known.code, 4)) row = &known;
    // Bits 0 tells the caller there is no readable sample format; codec then names the reason,
    // from the table or by quoting the unknown type.
    if (row == nullptr || !row->coding) {
        sample.bits = 0;
        samples.codec = row != nullptr ? row->name : "compression '" + type + "'";
        return samples;
    }
    sample.coding = *row->coding;
    sample.order = row->order.value_or(byte_order::big);
    if (sample.coding == sample_coding::signed_int) {
        // Integer width depends on COMM's bits; for the other codings below the row alone decides
        // and COMM's number is ignored.
        set_integer_width(sample, info.bits, row->bits);
    } else {
        sample.bits = row->bits;
        sample.valid_bits = 0;
    }
    return samples;
}

// Adds the path to the two kinds of error that a bad header raises; others pass through unchanged.
void read_aiff_info_of_file(file_stream& stream, aiff_info& record,
                            const scan_progress& progress) {
    try {
        read_aiff_info(stream, record, progress);
    } catch (const sonmira_error& error) {
        if (error.kind() != error_kind::invalid_rate && error.kind() != error_kind::damaged_header)
            throw;
        throw error.for_path(stream.path());
    }
}

namespace {
constexpr std::int64_t fver_chunk_bytes = 12; // "FVER", 4, timestamp
constexpr std::uint32_t fver_size = 4;
constexpr std::uint32_t aifc_version_1 = 0xA2805140;
constexpr std::int64_t rate_bytes = 10;

// An empty result means either an unknown type or a row whose name is empty.
constexpr std::string_view compression_name(std::string_view type) {
    for (const aifc_compression& row : aifc_compressions)
        if (std::string_view(row.code, 4) == type) return row.name;
    return {};
}
std::string_view compression_name(const aiff_header_fields& fields) {
    return compression_name(std::string_view(fields.compression, 4));
}
// The Pascal string: a count byte, the characters, a pad to even length.
constexpr std::uint32_t pascal_bytes(std::string_view name) {
    // Adding 1 and clearing the lowest bit rounds up to even: an empty name takes 2 bytes, 14
    // characters take 16, and 15 also take 16, with no pad.
    return static_cast<std::uint32_t>((1 + name.size() + 1) & ~std::size_t{1});
}
constexpr std::uint32_t aifc_comm_size(std::string_view type) {
    return comm_common_bytes + compression_bytes + pascal_bytes(compression_name(type));
}
std::uint32_t comm_size_of(const aiff_header_fields& fields) {
    if (fields.compression == nullptr) return comm_common_bytes;
    return aifc_comm_size(std::string_view(fields.compression, 4));
}
constexpr std::int64_t header_length(bool aifc, std::uint32_t comm_size) {
    return aiff_form_header_bytes + (aifc ? fver_chunk_bytes : 0) + chunk_header_bytes +
           comm_size + aiff_ssnd_header_bytes;
}
// Carried chunks count here, so the result is where the sample data starts.
std::int64_t header_length(const aiff_header_fields& fields) {
    return header_length(fields.compression != nullptr, comm_size_of(fields)) +
           fields.carried_before_bytes;
}
// AIFF-C with FVER and the COMM of the longest compression name we write.
constexpr std::int64_t largest_header_length() {
    std::int64_t largest = 0;
    for (const aifc_compression& row : aifc_compressions)
        if (row.coding)
            largest = std::max(largest,
                               header_length(true, aifc_comm_size(std::string_view(row.code, 4))));
    return largest;
}
// 12 for FORM, 12 for FVER, 8 + 18 + 4 + 22 for COMM and 16 for SSND. A longer name in the table
// stops the build here. Carried chunks are left out, as they come in a span of their own.
static_assert(largest_header_length() == 92);
static_assert(largest_header_length() <= static_cast<std::int64_t>(header_bytes::capacity));

std::int64_t frame_bytes_of(const aiff_header_fields& fields) {
    return std::int64_t{fields.bytes_per_sample} * fields.channels;
}
} // namespace

// Plain AIFF with 101 data bytes and nothing carried: 54 - 8 + 101 + 1 gives a FORM size of 148.
void write_form_header(header_bytes& out, const aiff_header_fields& fields) {
    const std::int64_t data = fields.data_bytes;
    std::uint8_t* at = out.claim(aiff_form_header_bytes);
    std::memcpy(at, form_MARKER, 4);
    // The FORM size counts the header after its own field, the data, their
    // pad and the chunks carried after them.
    int_to_be32(static_cast<std::uint32_t>(header_length(fields) - 8 + data + (data & 1) +
                                           fields.carried_after_bytes),
                at + 4);
    std::memcpy(at + 8, fields.compression != nullptr ? aifc_MARKER : aiff_MARKER, 4);
}

void write_fver_chunk(header_bytes& out) {
    std::uint8_t* at = out.claim(fver_chunk_bytes);
    std::memcpy(at, fver_MARKER, 4);
    int_to_be32(fver_size, at + 4);
    int_to_be32(aifc_version_1, at + 8);
}

// Throws on a zero frame size before claiming room, since the frame count below divides by it.
void write_comm_chunk(header_bytes& out, const aiff_header_fields& fields) {
    const std::int64_t frame_bytes = frame_bytes_of(fields);
    if (frame_bytes == 0)
        throw sonmira_error("cannot write a header for samples of fewer than 8 bits or no channels");
    // A negative rate keeps its sign bit.
    const std::int64_t rate_hz = fields.sample_rate;
    // The conversion takes an unsigned magnitude, so the sign is put back afterwards in the top
    // bit of the first byte.
    std::array<std::uint8_t, rate_bytes> rate =
        real_to_be80(static_cast<std::uint32_t>(rate_hz < 0 ? -rate_hz : rate_hz));
    if (rate_hz < 0) rate[0] |= 0x80;

    const std::uint32_t comm_size = comm_size_of(fields);
    std::uint8_t* at = out.claim(chunk_header_bytes + comm_size);
    std::memcpy(at, comm_MARKER, 4);
    int_to_be32(comm_size, at + 4);
    int_to_be16(fields.channels, at + 8);
    // Whole frames only.
    int_to_be32(static_cast<std::uint32_t>(fields.data_bytes / frame_bytes), at + 10);
    int_to_be16(fields.sample_size, at + 14);
    std::memcpy(at + 16, rate.data(), rate.size());
    if (fields.compression != nullptr) {
        // The type sits after the 8 header bytes and 18 common ones, then the name's count byte at
        // 30 and its characters from 31, filling what comm_size_of counted.
        std::memcpy(at + 26, fields.compression, 4);
        const std::string_view name = compression_name(fields);
        at[30] = static_cast<std::uint8_t>(name.size());
        // The laws' name is empty, its data() may be null: no copy at all.
        if (!name.empty()) std::memcpy(at + 31, name.data(), name.size()); // the pad byte stays 0
    }
}

// Stores only the id and size; the offset and blockSize fields rely on claim giving zeroed bytes.
// The pad after odd data is not counted here, though FORM counts it: 101 data bytes give 109.
void write_ssnd_header(header_bytes& out, const aiff_header_fields& fields) {
    std::uint8_t* at = out.claim(aiff_ssnd_header_bytes);
    std::memcpy(at, ssnd_MARKER, 4);
    // The size counts the offset and blockSize fields (both 0) before the data.
    int_to_be32(static_cast<std::uint32_t>(fields.data_bytes + aiff_ssnd_size_overhead), at + 4);
}

std::int64_t aiff_header_length(const aiff_header_fields& fields) { return header_length(fields); }

// fields.carried_before_bytes must equal the size of carried_before, because the FORM size is
// worked out from the field and not from the span.
void write_aiff_header(file_stream& stream, const aiff_header_fields& fields,
                       std::span<const std::uint8_t> carried_before) {
    header_bytes out;
    write_form_header(out, fields);
    if (fields.compression != nullptr) write_fver_chunk(out);
    write_comm_chunk(out, fields);
    // Marks the end of COMM, the point between the header's chunks and SSND that goes along with
    // the carried chunks.
    const std::size_t layout_before_data = out.size();
    write_ssnd_header(out, fields);
    write_header_bytes(stream, out, layout_before_data, carried_before);
}

} // namespace sonmira
