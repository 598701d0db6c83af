#include "chunk_walk.h"

#include "byte_order.h"
#include "file_stream.h"
#include "find_tag.h"
#include "sonmira_error.h"
#include "stop_flag.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace sonmira {

namespace {
constexpr std::int64_t container_header_bytes = 12; // "RIFF"/"FORM", size, form type
constexpr std::int64_t chunk_header_bytes = 8;      // id, size
// The walk reads the list through a window this large, so a file made of
// millions of tiny (or empty) chunks costs one read per MiB, not per chunk.
constexpr std::int64_t walk_window_bytes = 1 << 20;
// RF64/BW64 put this in a 32-bit size field whose real value is in "ds64".
constexpr std::uint32_t size_in_ds64 = 0xFFFFFFFF;
constexpr char data_ID[4] = {'d', 'a', 't', 'a'};

std::uint32_t size_field(const std::uint8_t* header, chunk_byte_order order) {
    return order == chunk_byte_order::little_endian ? le32_to_int(header + 4)
                                                    : be32_to_int(header + 4);
}

bool printable_id(const std::uint8_t* header) {
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7E) return false;
    return true;
}

// The bytes of the file from `base` on, refilled when the walk leaves them.
// The window starts small, as most headers are, and grows with each refill.
class read_window {
public:
    explicit read_window(file_stream& stream) : stream_(stream) {}

    // The 8 header bytes at offset, or nullptr when the file ends before them.
    const std::uint8_t* header_at(std::int64_t offset) {
        if (offset < base_ || offset + chunk_header_bytes > base_ + filled_) {
            if (stop_requested) throw sonmira_error(error_kind::interrupted, stream_.path());
            if (capacity_ < walk_window_bytes) {
                capacity_ = capacity_ == 0 ? first_window_bytes : 2 * capacity_;
                bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(
                    static_cast<std::size_t>(capacity_));
            }
            stream_.seek(offset);
            base_ = offset;
            filled_ = stream_.read(bytes_.get(), capacity_);
            if (filled_ < chunk_header_bytes) return nullptr;
        }
        return bytes_.get() + (offset - base_);
    }

private:
    static constexpr std::int64_t first_window_bytes = 4096;

    file_stream& stream_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int64_t capacity_ = 0;
    std::int64_t base_ = 0;
    std::int64_t filled_ = 0;
};

} // namespace

chunk_hit walk_to_chunk(file_stream& stream, const char (&id)[4], chunk_list list) {
    const std::int64_t file_size = stream.size();
    std::int64_t at = container_header_bytes;
    // A file too short for its own header has no list to walk.
    if (file_size < container_header_bytes) return {chunk_search::broken, -1};
    read_window window(stream);
    while (at < file_size) {
        const std::uint8_t* header = window.header_at(at);
        if (header == nullptr) return {chunk_search::broken, -1};
        if (std::memcmp(header, id, 4) == 0) return {chunk_search::found, at};
        // A chunk id is four printable characters; anything else (a run of
        // zeros, say, which would read as millions of empty chunks) means the
        // list is damaged here, and the byte scan is the faster judge.
        if (!printable_id(header)) return {chunk_search::broken, -1};
        std::int64_t size = size_field(header, list.order);
        if (size == size_in_ds64 && list.ds64_data_size >= 0 &&
            std::memcmp(header, data_ID, 4) == 0)
            size = list.ds64_data_size;
        const std::int64_t end = at + chunk_header_bytes + size;
        if (end > file_size) return {chunk_search::broken, -1};
        // Odd-sized chunks are followed by one pad byte, not counted in the size.
        at = end + (size & 1);
    }
    return {chunk_search::absent, -1};
}

chunk_hit walk_to_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order) {
    return walk_to_chunk(stream, id, chunk_list{order, -1});
}

std::int64_t locate_chunk(file_stream& stream, const char (&id)[4], chunk_list list) {
    const chunk_hit hit = walk_to_chunk(stream, id, list);
    if (hit.result == chunk_search::found) return hit.offset;
    if (hit.result == chunk_search::absent) return -1;
    return find_tag(stream, std::string_view(id, 4));
}

std::int64_t locate_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order) {
    return locate_chunk(stream, id, chunk_list{order, -1});
}

bool chunk_header_at(file_stream& stream, std::int64_t offset, chunk_byte_order order) {
    std::uint8_t header[chunk_header_bytes];
    stream.seek(offset);
    if (stream.read(header, chunk_header_bytes) < chunk_header_bytes) return false;
    if (!printable_id(header)) return false;
    return offset + chunk_header_bytes + size_field(header, order) <= stream.size();
}

} // namespace sonmira
