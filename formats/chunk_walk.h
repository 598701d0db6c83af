#pragma once

#include <cstdint>

namespace sonmira {

class file_stream;

enum class chunk_byte_order { little_endian, big_endian }; // RIFF, FORM (and RIFX)

enum class chunk_search { found, absent, broken };

struct chunk_hit {
    chunk_search result = chunk_search::absent;
    std::int64_t offset = -1; // of the chunk's id, when found
};

// How to read the chunk list of one container.
struct chunk_list {
    chunk_byte_order order = chunk_byte_order::little_endian;
    // RF64/BW64: the size of the "data" chunk, taken from "ds64", for a data
    // chunk whose own 32-bit size field says 0xFFFFFFFF; -1 where none.
    std::int64_t ds64_data_size = -1;
};

// Walks the chunk list behind the 12-byte RIFF or FORM header and gives the
// first chunk whose id is `id`. The wanted chunk is taken whatever its size
// says; "broken" means a chunk before it ran past the end of the file, or a
// header was cut off, so the list can no longer be trusted. Throws
// interrupted when stop_requested is set during a long walk.
chunk_hit walk_to_chunk(file_stream& stream, const char (&id)[4], chunk_list list);
chunk_hit walk_to_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order);

// The walk, falling back to a byte scan for the id when the walk breaks.
// -1 when the chunk is not there.
std::int64_t locate_chunk(file_stream& stream, const char (&id)[4], chunk_list list);
std::int64_t locate_chunk(file_stream& stream, const char (&id)[4], chunk_byte_order order);

// True when a plausible chunk header starts at offset: four printable
// characters as its id and a size that stays inside the file.
bool chunk_header_at(file_stream& stream, std::int64_t offset, chunk_byte_order order);

} // namespace sonmira
