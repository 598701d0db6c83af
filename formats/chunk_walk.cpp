#include "chunk_walk.h"

#include "byte_order.h"
#include "file_stream.h"
#include "find_tag.h"

#include <cstring>
#include <string_view>

namespace sonmira {

namespace {
constexpr std::int64_t container_header_bytes = 12; // "RIFF"/"FORM", size, form type
constexpr std::int64_t chunk_header_bytes = 8;      // id, size
} // namespace

chunk_hit walk_to_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order) {
    const std::int64_t file_size = stream.size();
    std::int64_t at = container_header_bytes;
    // A file too short for its own header has no list to walk.
    if (file_size < container_header_bytes) return {chunk_search::broken, -1};
    while (at < file_size) {
        std::uint8_t header[chunk_header_bytes];
        stream.seek(at);
        if (stream.read(header, chunk_header_bytes) < chunk_header_bytes)
            return {chunk_search::broken, -1};
        if (std::memcmp(header, id, 4) == 0) return {chunk_search::found, at};
        const std::uint32_t size = order == chunk_byte_order::little_endian
                                       ? le32_to_int(header + 4)
                                       : be32_to_int(header + 4);
        const std::int64_t end = at + chunk_header_bytes + size;
        if (end > file_size) return {chunk_search::broken, -1};
        // Odd-sized chunks are followed by one pad byte, not counted in the size.
        at = end + (size & 1);
    }
    return {chunk_search::absent, -1};
}

std::int64_t locate_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order) {
    const chunk_hit hit = walk_to_chunk(stream, id, order);
    if (hit.result == chunk_search::found) return hit.offset;
    if (hit.result == chunk_search::absent) return -1;
    return find_tag(stream, std::string_view(id, 4));
}

} // namespace sonmira
