#pragma once

#include "find_tag.h"

#include <cstdint>
#include <vector>

namespace sonmira {

class file_stream;

enum class chunk_byte_order { little_endian, big_endian }; // RIFF, FORM (and RIFX)

// A chunk's header: its four-character id and its 32-bit size.
inline constexpr std::uint64_t chunk_header_bytes = 8;

// One chunk as its header states it. Sizes are 64-bit and unsigned, as RF64
// gives them; offset + 8 + size never overflows for a chunk in a table.
struct chunk_entry {
    char id[4] = {};
    std::uint64_t offset = 0; // of the chunk's id
    std::uint64_t size = 0;   // of its contents, pad byte not counted
    // Where it stands in the list a walk read: behind the sample chunk (what
    // a writer appended after the samples), and whether its size claims more
    // than the file holds (a damaged tail, or samples cut short: the last
    // chunk the walk could read).
    bool after_data = false;
    bool past_end = false;
};

// What one reading of a chunk list gives for one id.
enum class chunk_search {
    found,  // the chunk stands at `offset`
    absent, // the list has no such chunk
    broken, // the list is damaged and no place where such a chunk could stand holds one
};

struct chunk_hit {
    chunk_search result = chunk_search::absent;
    chunk_entry chunk; // when found
};

// How to read the chunk list of one container.
struct chunk_list {
    chunk_byte_order order = chunk_byte_order::little_endian;
    // The chunk holding the samples ("data", "SSND"): the one chunk whose
    // size may run past the end, as recordings cut short and copies cut off
    // leave it. Everything after its header is taken as its samples.
    char sample_id[4] = {};
    // RF64/BW64: the size of the sample chunk, when its 32-bit field holds
    // 0xFFFFFFFF, is in "ds64", which may stand before or after it.
    bool rf64 = false;
    // The ids the reader wants: a damaged list is searched for these (and
    // only once, for all of them together).
    std::vector<const char*> wanted; // each four characters
};

// How far the search of a damaged list reads after the place it broke, and
// at the end of the file: what it reads whatever the file's size.
inline constexpr std::int64_t damaged_search_bytes = std::int64_t{16} << 20;

// A source's chunk list, read once: every chunk the walk met, each id's
// first chunk, and where the list can no longer be trusted.
class chunk_table {
public:
    // Walks the list behind the 12-byte RIFF or FORM header. Every size is
    // checked: a chunk header cut off, an id that is no four printable
    // characters, or a size running past the end of the file (but for the
    // sample chunk's) ends the walk there as a damaged list, and so does a
    // list that goes on past a million chunks. A chunk of odd
    // size written without its pad byte is taken where it really ends. When
    // the walk ends damaged before a wanted chunk was met, the rest of the
    // file is searched once for the wanted ids; a place found is taken only
    // where a chunk can stand (not inside a chunk already taken) with a size
    // that fits the file or is a recorder's placeholder (0, 0xFFFFFFFF).
    // The search reads the first and the last damaged_search_bytes of that
    // rest (the holes of a sparse file passed over), and so does the one
    // for an RF64 "ds64" appended after samples of unwritten size.
    // Throws interrupted when stop_requested is set during a long read.
    static chunk_table read(file_stream& stream, const chunk_list& list,
                            const scan_progress& progress = {});

    chunk_hit find(const char (&id)[4]) const;
    // Every chunk the walk met, in file order, duplicates and chunks past the
    // samples included; at most a million, as the walk goes no further. A
    // stream's walk stops at its samples, which it cannot read past: its list
    // is what stands before them (and the sample chunk), unless a wanted
    // chunk was still to come. Chunks the search of a damaged list found are
    // not in it (find gives them): they are guesses, not a list.
    const std::vector<chunk_entry>& chunks() const { return list_; }
    // The 64-bit data size of RF64's "ds64", wherever it stood; -1 when none.
    std::int64_t ds64_data_size() const { return ds64_data_size_; }
    bool damaged() const { return damaged_; }

private:
    struct searched {
        char id[4] = {};
        bool refused = false; // a place was found, but no chunk can stand there
    };
    void add(const chunk_entry& chunk);

    std::vector<chunk_entry> found_; // the first of each wanted id, in file order
    std::vector<chunk_entry> list_;  // every chunk walked, in file order
    std::vector<searched> searched_;
    std::int64_t ds64_data_size_ = -1;
    bool damaged_ = false;

    friend class chunk_walker;
};

// True when a plausible chunk header starts at offset: four printable
// characters as its id and a size that stays inside the file.
bool chunk_header_at(file_stream& stream, std::int64_t offset, chunk_byte_order order);

} // namespace sonmira
