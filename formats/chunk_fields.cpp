/*
 * Reads and writes chunk contents field by field in the byte order the reader or writer holds.
 * Every read goes through take, which moves the position and records failure, so a caller can read
 * several fields in a row and check once afterwards. swap_fields instead turns a whole body to the
 * other order from a list of field widths.
 */
#include "chunk_fields.h"

#include "byte_order.h"

#include <algorithm>
#include <cstring>

namespace sonmira {

bool same_id(const char* a, const char* b) {
    return std::memcmp(a, b, 4) == 0;
}

void set_id(char (&to)[4], const char* from) {
    std::memcpy(to, from, 4);
}

const std::uint8_t* field_reader::take(std::size_t n) {
    // A failed read sticks: the position stays put, and later reads give 0 or an empty span even
    // if their bytes would fit.
    if (!ok_ || !has(n)) {
        ok_ = false;
        return nullptr;
    }
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
}

std::uint8_t field_reader::u8() {
    const std::uint8_t* p = take(1);
    return p ? *p : 0;
}

std::uint16_t field_reader::u16() {
    const std::uint8_t* p = take(2);
    if (!p) return 0;
    return order_ == chunk_byte_order::little_endian ? le16_to_int(p) : be16_to_int(p);
}

std::uint32_t field_reader::u32() {
    const std::uint8_t* p = take(4);
    if (!p) return 0;
    return order_ == chunk_byte_order::little_endian ? le32_to_int(p) : be32_to_int(p);
}

std::span<const std::uint8_t> field_reader::bytes(std::size_t n) {
    const std::uint8_t* p = take(n);
    return p ? std::span<const std::uint8_t>(p, n) : std::span<const std::uint8_t>();
}

void field_writer::u16(std::uint16_t v) {
    std::uint8_t b[2];
    order_ == chunk_byte_order::little_endian ? int_to_le16(v, b) : int_to_be16(v, b);
    out_.insert(out_.end(), b, b + 2);
}

void field_writer::u32(std::uint32_t v) {
    std::uint8_t b[4];
    order_ == chunk_byte_order::little_endian ? int_to_le32(v, b) : int_to_be32(v, b);
    out_.insert(out_.end(), b, b + 4);
}

// NULs inside the text stay. If all bytes are NUL, npos + 1 wraps to 0 and the text comes out
// empty.
std::string text_of(std::span<const std::uint8_t> bytes) {
    std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Writers end their texts with NULs (INFO's terminator and pad); they
    // are no part of the text.
    s.erase(s.find_last_not_of('\0') + 1);
    return s;
}

// With widths {4, 2} and repeat, 10 bytes swap as 4, 2, 4: ending between fields is accepted, even
// mid-record.
std::optional<std::vector<std::uint8_t>>
swap_fields(std::span<const std::uint8_t> body, std::span<const std::size_t> widths, bool repeat) {
    std::vector<std::uint8_t> out(body.begin(), body.end());
    std::size_t at = 0;
    for (std::size_t i = 0; at < out.size(); ++i) {
        if (i == widths.size()) {
            // Bytes past the last listed field stay in their source order.
            if (!repeat) break;
            i = 0;
        }
        // A body that ends inside a field gives no result, rather than a half-swapped one.
        if (out.size() - at < widths[i]) return std::nullopt;
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at),
                     out.begin() + static_cast<std::ptrdiff_t>(at + widths[i]));
        at += widths[i];
    }
    return out;
}

} // namespace sonmira
