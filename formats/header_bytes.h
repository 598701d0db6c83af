#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace sonmira {

// A file header laid out in memory chunk by chunk, then written with one
// write: one system call for the whole header however many chunks it has,
// and no moment at which the file holds some of its chunks and not others.
class header_bytes {
public:
    // Room for the largest header of every container; each writer checks its
    // own largest against it at compile time.
    static constexpr std::size_t capacity = 128;

    // The next `count` bytes, all zero, for one chunk to fill in.
    std::uint8_t* claim(std::size_t count) {
        if (count > capacity - size_) throw std::logic_error("header laid out past its buffer");
        std::uint8_t* at = bytes_ + size_;
        size_ += count;
        return at;
    }
    const std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t bytes_[capacity] = {};
    std::size_t size_ = 0;
};

class file_stream;

// Writes a header laid out in `layout` from position 0 in one write, the
// chunks carried from a source (`carried`, laid out whole) put in at byte
// carried_at of it, just before the sample chunk's header. Throws
// cannot_write when the bytes cannot be stored.
void write_header_bytes(file_stream& stream, const header_bytes& layout, std::size_t carried_at,
                        std::span<const std::uint8_t> carried);

} // namespace sonmira
