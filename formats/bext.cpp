/*
 * Turns the body of a bext chunk into a bext_fields record and back, and edits that record for a
 * new output. Reading and writing go through the same offset constants, so a change to one offset
 * moves both sides together. The byte order is passed to each call and touches integers only;
 * texts, UMID and reserved bytes are copied as they stand. No state is kept between calls: the
 * editing functions change the caller's record in place. carry_job::bext reads, clears the
 * loudness, rewrites the Description, adds the history line and writes last, since write_bext
 * sizes the body from the finished history.
 */
#include "bext.h"

#include "byte_order.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace sonmira {

namespace {

// The fixed part, as EBU Tech 3285 lays it out (offsets in bytes):
//
//   0    Description           256  text, NUL padded
//   256  Originator             32  text
//   288  OriginatorReference    32  text
//   320  OriginationDate        10  text
//   330  OriginationTime         8  text
//   338  TimeReferenceLow        4  uint32
//   342  TimeReferenceHigh       4  uint32
//   346  Version                 2  uint16
//   348  UMID                   64  bytes (reserved in version 0)
//   412  LoudnessValue           2  int16 (reserved before version 2)
//   414  LoudnessRange           2  int16
//   416  MaxTruePeakLevel        2  int16
//   418  MaxMomentaryLoudness    2  int16
//   420  MaxShortTermLoudness    2  int16
//   422  Reserved              180  bytes
//   602  CodingHistory        rest  text
//
// RIFX keeps this order and stores each integer big-endian.
constexpr std::size_t description_at = 0;
constexpr std::size_t originator_at = 256;
constexpr std::size_t originator_reference_at = 288;
constexpr std::size_t origination_date_at = 320;
constexpr std::size_t origination_time_at = 330;
// At 338 this 4-byte field is not 4-byte aligned, so a plain struct laid over the body would
// normally get padding before it. Fields are therefore reached by offset and assembled from bytes.
constexpr std::size_t time_reference_low_at = 338;
constexpr std::size_t time_reference_high_at = 342;
constexpr std::size_t version_at = 346;
constexpr std::size_t umid_at = 348;
constexpr std::size_t loudness_value_at = 412;
constexpr std::size_t loudness_range_at = 414;
constexpr std::size_t max_true_peak_level_at = 416;
constexpr std::size_t max_momentary_loudness_at = 418;
constexpr std::size_t max_short_term_loudness_at = 420;
constexpr std::size_t reserved_at = 422;
// 422 + 180 = 602: the offsets end exactly where the length check in read_bext and the start of
// CodingHistory assume they do.
static_assert(reserved_at + 180 == bext_fixed_bytes);

// The field's bytes without the NULs that pad it; a NUL inside stays.
std::string read_text(const std::uint8_t* at, std::size_t width) {
    // Trimming runs from the end so that bytes after an inner NUL survive: "ab\0cd\0\0" gives the
    // five bytes "ab\0cd". A field of NULs alone gives an empty string.
    std::size_t length = width;
    while (length > 0 && at[length - 1] == 0)
        --length;
    return std::string(reinterpret_cast<const char*>(at), length);
}

// Writes no padding itself: the caller's buffer must already be zeroed. A text that fills its
// field, such as a 10-byte date, gets no terminating NUL.
void write_text(const std::string& text, std::size_t width, std::uint8_t* at) {
    std::memcpy(at, text.data(), std::min(text.size(), width));
}

std::uint16_t read16(const std::uint8_t* at, chunk_byte_order order) {
    return order == chunk_byte_order::little_endian ? le16_to_int(at) : be16_to_int(at);
}

std::uint32_t read32(const std::uint8_t* at, chunk_byte_order order) {
    return order == chunk_byte_order::little_endian ? le32_to_int(at) : be32_to_int(at);
}

void write16(std::uint16_t value, chunk_byte_order order, std::uint8_t* at) {
    if (order == chunk_byte_order::little_endian)
        int_to_le16(value, at);
    else
        int_to_be16(value, at);
}

void write32(std::uint32_t value, chunk_byte_order order, std::uint8_t* at) {
    if (order == chunk_byte_order::little_endian)
        int_to_le32(value, at);
    else
        int_to_be32(value, at);
}

const char* const crlf = "\r\n";

// One line of a Description and the line end that followed it ("\r\n",
// "\n", or none for the last).
struct description_line {
    std::string text;
    // Stays valid when the line is copied or moved, because it never points into text. Left unset
    // it is empty, and appending it adds nothing.
    std::string_view end; // a literal
};

// The lines of a recorder's Description; none when it is not key=value
// lines, which is then no business of ours.
std::optional<std::vector<description_line>> recorder_lines(const std::string& description) {
    // Bytes after a NUL are no part of the text a recorder wrote.
    const std::string text = description.substr(0, description.find('\0'));
    std::vector<description_line> lines;
    std::size_t start = 0;
    // Each pass moves start past at least one byte. A newline at the very end leaves start at the
    // text's size, so no extra blank line is made. "a=1\r\nb=2" gives "a=1" with "\r\n" and "b=2"
    // with an empty end.
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        description_line line;
        if (newline == std::string::npos) {
            line.text = text.substr(start);
            start = text.size();
        } else {
            line.text = text.substr(start, newline - start);
            line.end = "\n";
            start = newline + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r\n";
        }
        lines.push_back(line);
    }
    bool any_pair = false;
    for (const auto& line : lines) {
        // Blank lines neither prove nor spoil the format; they stay in the list so that the
        // rebuilt text keeps them.
        if (line.text.empty()) continue;
        const std::size_t equals = line.text.find('=');
        // One line without a key rejects the whole Description, so free text that happens to
        // contain a few "=" signs is not rewritten in part.
        if (equals == 0 || equals == std::string::npos) return std::nullopt;
        for (std::size_t i = 0; i < equals; ++i) {
            // std::isalnum is undefined for negative values, which a plain char above 0x7F can be;
            // hence the cast to unsigned char.
            const unsigned char c = static_cast<unsigned char>(line.text[i]);
            if (!(std::isalnum(c) || c == '_')) return std::nullopt;
        }
        any_pair = true;
    }
    // Reached with an empty Description or one of blank lines only, where there is nothing to
    // rewrite.
    if (!any_pair) return std::nullopt;
    return lines;
}

// The n of an "sTRKn" key (n of one or more digits); 0 for any other key.
unsigned track_number_of(const std::string& key) {
    if (key.size() < 5 || key.compare(0, 4, "sTRK") != 0) return 0;
    unsigned n = 0;
    for (std::size_t i = 4; i < key.size(); ++i) {
        // The limit is tested before the multiplication, so n never exceeds 100000 * 10 + 9 and
        // cannot overflow. "sTRK12" gives 12; "sTRK1a" gives 0 and so counts as an ordinary key.
        if (key[i] < '0' || key[i] > '9' || n > 100000) return 0;
        n = n * 10 + static_cast<unsigned>(key[i] - '0');
    }
    return n;
}

} // namespace

std::optional<bext_fields> read_bext(std::span<const std::uint8_t> body, chunk_byte_order order) {
    // This one check covers every fixed read below, as the last of them ends at byte 602. A body
    // of exactly 602 bytes is valid and has an empty CodingHistory.
    if (body.size() < bext_fixed_bytes) return std::nullopt;
    const std::uint8_t* at = body.data();
    bext_fields f;
    f.description = read_text(at + description_at, bext_description_bytes);
    f.originator = read_text(at + originator_at, bext_originator_bytes);
    f.originator_reference =
        read_text(at + originator_reference_at, bext_originator_reference_bytes);
    f.origination_date = read_text(at + origination_date_at, bext_origination_date_bytes);
    f.origination_time = read_text(at + origination_time_at, bext_origination_time_bytes);
    // The low word comes first in either byte order; only the bytes within each word differ. The
    // high word is widened before the shift, since shifting a 32-bit value by 32 is undefined. 24
    // hours at 96 kHz is 8294400000 samples: high 1, low 3999432704.
    f.time_reference_samples =
        read32(at + time_reference_low_at, order) |
        (static_cast<std::uint64_t>(read32(at + time_reference_high_at, order)) << 32);
    f.version = read16(at + version_at, order);
    std::memcpy(f.umid.data(), at + umid_at, f.umid.size());
    // The cast restores the sign: 0xF704 is read as 63236 and becomes -2300, which is -23.00 in
    // hundredths.
    f.loudness_value = static_cast<std::int16_t>(read16(at + loudness_value_at, order));
    f.loudness_range = static_cast<std::int16_t>(read16(at + loudness_range_at, order));
    f.max_true_peak_level = static_cast<std::int16_t>(read16(at + max_true_peak_level_at, order));
    f.max_momentary_loudness =
        static_cast<std::int16_t>(read16(at + max_momentary_loudness_at, order));
    f.max_short_term_loudness =
        static_cast<std::int16_t>(read16(at + max_short_term_loudness_at, order));
    std::memcpy(f.reserved.data(), at + reserved_at, f.reserved.size());
    // Trailing NULs are kept here, so an unedited record writes back at its old length;
    // append_coding_history is what drops them.
    f.coding_history.assign(reinterpret_cast<const char*>(at + bext_fixed_bytes),
                            body.size() - bext_fixed_bytes);
    return f;
}

std::vector<std::uint8_t> write_bext(const bext_fields& f, chunk_byte_order order) {
    // Zero filling supplies the NUL padding that write_text leaves out.
    std::vector<std::uint8_t> body(bext_fixed_bytes + f.coding_history.size(), 0);
    std::uint8_t* at = body.data();
    write_text(f.description, bext_description_bytes, at + description_at);
    write_text(f.originator, bext_originator_bytes, at + originator_at);
    write_text(f.originator_reference, bext_originator_reference_bytes,
               at + originator_reference_at);
    write_text(f.origination_date, bext_origination_date_bytes, at + origination_date_at);
    write_text(f.origination_time, bext_origination_time_bytes, at + origination_time_at);
    write32(static_cast<std::uint32_t>(f.time_reference_samples), order,
            at + time_reference_low_at);
    write32(static_cast<std::uint32_t>(f.time_reference_samples >> 32), order,
            at + time_reference_high_at);
    write16(f.version, order, at + version_at);
    std::memcpy(at + umid_at, f.umid.data(), f.umid.size());
    write16(static_cast<std::uint16_t>(f.loudness_value), order, at + loudness_value_at);
    write16(static_cast<std::uint16_t>(f.loudness_range), order, at + loudness_range_at);
    write16(static_cast<std::uint16_t>(f.max_true_peak_level), order, at + max_true_peak_level_at);
    write16(static_cast<std::uint16_t>(f.max_momentary_loudness), order,
            at + max_momentary_loudness_at);
    write16(static_cast<std::uint16_t>(f.max_short_term_loudness), order,
            at + max_short_term_loudness_at);
    std::memcpy(at + reserved_at, f.reserved.data(), f.reserved.size());
    std::memcpy(at + bext_fixed_bytes, f.coding_history.data(), f.coding_history.size());
    return body;
}

std::string coding_history_line(const coding_history_entry& entry) {
    // Counts other than 1 and 2 are spelled out, so 6 gives "6 ch".
    std::string mode = entry.channels == 1   ? "mono"
                       : entry.channels == 2 ? "stereo"
                                             : std::to_string(entry.channels) + " ch";
    // The program name goes in unescaped; a comma or line end inside it would read as the start of
    // another field or line.
    return "A=PCM,F=" + std::to_string(entry.rate_hz) + ",W=" + std::to_string(entry.bits) +
           ",M=" + mode + ",T=" + entry.program + crlf;
}

void append_coding_history(bext_fields& fields, const coding_history_entry& entry) {
    std::string& history = fields.coding_history;
    // Writers pad the chunk with NULs after the text; a line after them
    // would be hidden from every reader that stops at the first.
    history.erase(history.find_last_not_of('\0') + 1);
    if (!history.empty() && history.back() != '\n') history += crlf;
    history += coding_history_line(entry);
}

void clear_loudness(bext_fields& fields) {
    if (fields.version < 2) return;
    fields.loudness_value = bext_loudness_not_given;
    fields.loudness_range = bext_loudness_not_given;
    fields.max_true_peak_level = bext_loudness_not_given;
    fields.max_momentary_loudness = bext_loudness_not_given;
    fields.max_short_term_loudness = bext_loudness_not_given;
}

void describe_split_output(bext_fields& fields, std::uint16_t source_channel,
                           const std::string& output_name) {
    // The lines own copies of their text, so fields.description can be replaced at the end. The
    // rebuilt text stops at the first NUL of the old one.
    const auto lines = recorder_lines(fields.description);
    if (!lines) return;
    std::string description;
    for (const auto& line : *lines) {
        // Only the first "=" ends the key, so a value may contain more of them. A blank line gives
        // an empty key, matches neither case and is kept.
        const std::string key = line.text.substr(0, line.text.find('='));
        if (key == "sFILENAME") {
            description += "sFILENAME=";
            description += output_name;
            description += line.end;
            continue;
        }
        const unsigned track = track_number_of(key);
        // 0 means the key names no track, so those lines pass through. With source_channel 2,
        // "sTRK1=Boom" is left out and "sTRK2=Lav" stays, still numbered 2 although the output
        // holds one channel.
        if (track != 0 && track != source_channel) continue;
        description += line.text;
        description += line.end;
    }
    fields.description = description;
}

} // namespace sonmira
