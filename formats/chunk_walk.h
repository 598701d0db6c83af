#pragma once

#include <cstdint>

namespace sonmira {

class file_stream;

enum class chunk_byte_order { little_endian, big_endian }; // RIFF, FORM

enum class chunk_search { found, absent, broken };

struct chunk_hit {
    chunk_search result = chunk_search::absent;
    std::int64_t offset = -1; // of the chunk's id, when found
};

// Walks the chunk list behind the 12-byte RIFF or FORM header and gives the
// first chunk whose id is `id`. The wanted chunk is taken whatever its size
// says; "broken" means a chunk before it ran past the end of the file, or a
// header was cut off, so the list can no longer be trusted.
chunk_hit walk_to_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order);

// The walk, falling back to a byte scan for the id when the walk breaks.
// -1 when the chunk is not there.
std::int64_t locate_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order);

} // namespace sonmira
