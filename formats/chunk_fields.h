#pragma once

#include "chunk_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira {

// The integer fields of a chunk's contents, read and written in the byte
// order of the file that holds them (RIFF little-endian; RIFX and FORM
// big-endian). What the carried chunks are built from.

bool same_id(const char* a, const char* b); // four characters each
void set_id(char (&to)[4], const char* from);

// Reads fields from the front of a body. A read past the end gives 0 (or
// no bytes) and leaves ok() false for good, so a reader checks once after
// a run of fields rather than at each.
class field_reader {
  public:
    field_reader(std::span<const std::uint8_t> bytes, chunk_byte_order order)
        : bytes_(bytes), order_(order) {}
    bool has(std::size_t n) const { return bytes_.size() - at_ >= n; }
    std::size_t left() const { return bytes_.size() - at_; }
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::span<const std::uint8_t> bytes(std::size_t n);
    void skip(std::size_t n) { take(n); }
    // False once any read ran past the end.
    bool ok() const { return ok_; }

  private:
    const std::uint8_t* take(std::size_t n);
    std::span<const std::uint8_t> bytes_;
    chunk_byte_order order_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

class field_writer {
  public:
    explicit field_writer(chunk_byte_order order) : order_(order) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void id(const char* id) { text(std::string_view(id, 4)); }
    void pad_to_even() {
        if (out_.size() & 1) out_.push_back(0);
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }
    std::size_t size() const { return out_.size(); }

  private:
    chunk_byte_order order_;
    std::vector<std::uint8_t> out_;
};

// A text field's characters, the NULs that end it left out.
std::string text_of(std::span<const std::uint8_t> bytes);

// Each field of `widths` (in bytes; repeated to the end where `repeat`)
// reversed: the other byte order of a chunk that is fields alone. None
// when the body does not end on a field's end.
std::optional<std::vector<std::uint8_t>>
swap_fields(std::span<const std::uint8_t> body, std::span<const std::size_t> widths, bool repeat);

} // namespace sonmira
