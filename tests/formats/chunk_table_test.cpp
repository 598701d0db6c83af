// The chunk table: every size checked against the file, none summed past
// 2^63, a damaged list searched once and a place found taken only where a
// chunk can stand.

#include "chunk_table.h"
#include "file_stream.h"
#include "source_header.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::be32;
using test::bytes;
using test::concat;
using test::counting_bytes;
using test::le16;
using test::le32;
using test::text;

// Four bytes each, with no terminating zero, so the tests pass the length wherever an id is copied
// or turned into a string. The space in "fmt " is part of the id.
constexpr char fmt_ID[4] = {'f', 'm', 't', ' '};
constexpr char data_ID[4] = {'d', 'a', 't', 'a'};
constexpr char comm_ID[4] = {'C', 'O', 'M', 'M'};
constexpr char ssnd_ID[4] = {'S', 'S', 'N', 'D'};

// Low half first, then high half, which makes the whole eight bytes little-endian: 2^32 becomes
// le32(0), le32(1). The first cast drops the upper 32 bits on purpose.
bytes le64(std::uint64_t v) {
    return concat({le32(static_cast<std::uint32_t>(v)), le32(static_cast<std::uint32_t>(v >> 32))});
}

// The 16-byte PCM fmt chunk: 16-bit stereo at 44100 Hz.
bytes fmt_chunk() {
    // Takes 24 bytes, 8 of header and 16 of body, so a chunk put behind one at 12 stands at 36.
    // The rates agree with each other: 2 channels of 2 bytes give frames of 4 bytes, and 44100 * 4
    // = 176400.
    return concat({text("fmt "), le32(16), le16(1), le16(2), le32(44100), le32(176400), le16(4),
                   le16(16)});
}

// "ds64": size 28, riffSize, dataSize, sampleCount, table length 0.
bytes ds64_chunk(std::uint64_t data_size) {
    // Takes 36 bytes, 8 of header and 28 of body (8 + 8 + 8 + 4), so behind one at 12 the next
    // chunk stands at 48. Just the data size varies between cases; riffSize and sampleCount stay
    // 0.
    return concat({text("ds64"), le32(28), le64(0), le64(data_size), le64(0), le32(0)});
}

// Picks the chunk_list that list_for() builds, and in the first test also which pair of ids is
// looked up. It must match the magic the case writes into its file, since the table is told the
// format through the list.
enum class kind { riff, rf64, aiff };

// What find() should answer for one id. The cases keep two failures apart: absent when the id's
// bytes turn up nowhere, broken when they do turn up but at a place that cannot be accepted, such
// as inside a text or inside claimed samples. Offsets count from the start of the file to the
// chunk's id, not to its body.
struct expected_chunk {
    chunk_search result = chunk_search::absent;
    std::uint64_t offset = 0; // when found
    std::uint64_t size = 0;   // when found
};

// Cases are written with designated initializers, which must follow the order of these members. A
// member left out keeps its default: a RIFF list, an undamaged table, and absent for a chunk.
struct walk_case {
    const char* name;
    kind list = kind::riff;
    bytes file;
    expected_chunk first;  // fmt / COMM
    expected_chunk second; // data / SSND
    bool damaged = false;
};

// The RIFF and RF64 branch leaves the byte order at its default, and the cases rely on that being
// little-endian. sample_id names the chunk that holds the samples, which gets rules of its own: a
// size of 0xFFFFFFFF is accepted there as a placeholder, while on JUNK it counts as damage.
chunk_list list_for(kind k) {
    chunk_list list;
    if (k == kind::aiff) {
        list.order = chunk_byte_order::big_endian;
        std::memcpy(list.sample_id, ssnd_ID, 4);
        list.wanted = {comm_ID, ssnd_ID};
    } else {
        std::memcpy(list.sample_id, data_ID, 4);
        list.rf64 = k == kind::rf64;
        list.wanted = {fmt_ID, data_ID};
    }
    return list;
}

// Stops after the result unless a chunk is expected, because offset and size are compared just for
// found chunks. The checks are EXPECTs, so one wrong chunk does not hide the other, and the trace
// tells which of the two failed.
void expect_chunk(const chunk_hit& got, const expected_chunk& want, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(got.result, want.result);
    if (want.result != chunk_search::found) return;
    EXPECT_EQ(got.chunk.offset, want.offset);
    EXPECT_EQ(got.chunk.size, want.size);
}

constexpr std::uint64_t two_to_31 = std::uint64_t{1} << 31;
// One more than a 32-bit size field can hold, so a chunk can have this size just through ds64.
constexpr std::uint64_t two_to_32 = std::uint64_t{1} << 32;
// The largest value of a signed 64-bit integer. Adding any body offset to it passes that range,
// which is what its case is for. The shift is done unsigned, where bit 63 can be set without
// overflow.
constexpr std::uint64_t two_to_63_minus_1 = (std::uint64_t{1} << 63) - 1;

// A size has to be compared with the bytes left in the file, not added to an offset first. With
// the data body at 56, a size of 2^63 - 16 would end at 2^63 + 40, beyond a signed 64-bit integer,
// and 2^64 - 1 would wrap to 55, which looks like a valid place in a file of 96 bytes.
TEST(chunk_table, sizes_near_every_limit_end_the_walk_without_overflow) {
    // The numbers behind each file give the offset at which that line starts. Where JUNK or APPL
    // claims too much, the search goes on right behind its 8-byte header: JUNK at 36 leads to data
    // at 44. Where the samples claim too much, they keep the stated size and own the rest of the
    // file, so the fmt at 72 is broken rather than found. A ds64 behind the data still gives its
    // size, 8, and that list is undamaged. In the last RIFF case the body at 44 states 4 bytes and
    // the file ends at 47.
    const walk_case cases[] = {
        {.name = "JUNK of 2^31 bytes before the data: the data found behind it",
         .file = concat({text("RIFF"), le32(60), text("WAVE"), // 0
                         fmt_chunk(),                          // 12
                         text("JUNK"), le32(0x80000000),       // 36: 2^31, past the end
                         text("data"), le32(4),                // 44
                         counting_bytes(4)}),                  // 52
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 44, 4},
         .damaged = true},
        {.name = "JUNK of 2^32 - 1 bytes: no placeholder but for the samples",
         .file = concat({text("RIFF"), le32(60), text("WAVE"), // 0
                         fmt_chunk(),                          // 12
                         text("JUNK"), le32(0xFFFFFFFF),       // 36
                         text("data"), le32(4),                // 44
                         counting_bytes(4)}),                  // 52
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 44, 4},
         .damaged = true},
        {.name = "RF64 data of 2^32 bytes in a short file: fmt behind it is samples",
         .list = kind::rf64,
         .file = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                         ds64_chunk(two_to_32),                        // 12
                         text("data"), le32(0xFFFFFFFF),               // 48
                         counting_bytes(16),                           // 56
                         fmt_chunk()}),                                // 72
         .first = {chunk_search::broken},
         .second = {chunk_search::found, 48, two_to_32},
         .damaged = true},
        {.name = "RF64 data of 2^63 - 16 bytes (the 96-byte file)",
         .list = kind::rf64,
         .file = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                         ds64_chunk(0x7FFFFFFFFFFFFFF0),               // 12
                         text("data"), le32(0xFFFFFFFF),               // 48
                         counting_bytes(16),                           // 56
                         fmt_chunk()}),                                // 72
         .first = {chunk_search::broken},
         .second = {chunk_search::found, 48, 0x7FFFFFFFFFFFFFF0},
         .damaged = true},
        {.name = "RF64 data of 2^63 - 1 bytes, fmt first",
         .list = kind::rf64,
         .file = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                         ds64_chunk(two_to_63_minus_1),                // 12
                         fmt_chunk(),                                  // 48
                         text("data"), le32(0xFFFFFFFF),               // 72
                         counting_bytes(16)}),                         // 80
         .first = {chunk_search::found, 48, 16},
         .second = {chunk_search::found, 72, two_to_63_minus_1},
         .damaged = true},
        {.name = "RF64 data of 2^64 - 1 bytes: no sum wraps to a place in the file",
         .list = kind::rf64,
         .file = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                         ds64_chunk(~std::uint64_t{0}),                // 12
                         text("data"), le32(0xFFFFFFFF),               // 48
                         counting_bytes(16),                           // 56
                         fmt_chunk()}),                                // 72
         .first = {chunk_search::broken},
         .second = {chunk_search::found, 48, ~std::uint64_t{0}},
         .damaged = true},
        {.name = "RF64 whose ds64 follows the data it sizes",
         .list = kind::rf64,
         .file = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                         fmt_chunk(),                                  // 12
                         text("data"), le32(0xFFFFFFFF),               // 36
                         counting_bytes(8),                            // 44
                         ds64_chunk(8)}),                              // 52
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 36, 8}},
        {.name = "a size one byte past the end",
         .file = concat({text("RIFF"), le32(52), text("WAVE"), // 0
                         fmt_chunk(),                          // 12
                         text("JUNK"), le32(4),                // 36: 4 bytes, 3 there
                         text("dat")}),                        // 44: no data chunk
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::absent},
         .damaged = true},
        {.name = "AIFF: APPL of 2^31 bytes before SSND",
         .list = kind::aiff,
         .file = concat({text("FORM"), be32(62), text("AIFF"),   // 0
                         text("COMM"), be32(18), test::be16(2),  // 12
                         be32(1), test::be16(16),                // 22
                         bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, // 28: 44100
                         text("APPL"), be32(0x80000000),         // 38: 2^31
                         text("SSND"), be32(12), be32(0), be32(0), // 46
                         counting_bytes(4)}),                    // 62
         .first = {chunk_search::found, 12, 18},
         .second = {chunk_search::found, 46, 12},
         .damaged = true},
    };
    test::temp_dir dir;
    // Each case writes the same file name anew, so the stream is opened after the write and, being
    // local to the loop, is gone before the next one.
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir.file("f"), c.file);
        file_stream stream = file_stream::open_read(dir.file("f"));
        const chunk_list list = list_for(c.list);
        const chunk_table table = chunk_table::read(stream, list);
        // The ids must be those list_for() put in wanted for this kind, in the same order as the
        // case's first and second.
        if (c.list == kind::aiff) {
            expect_chunk(table.find(comm_ID), c.first, "COMM");
            expect_chunk(table.find(ssnd_ID), c.second, "SSND");
        } else {
            expect_chunk(table.find(fmt_ID), c.first, "fmt");
            expect_chunk(table.find(data_ID), c.second, "data");
        }
        // Damage belongs to the list as a whole and is independent of the lookups: several cases
        // find both chunks in a damaged table.
        EXPECT_EQ(table.damaged(), c.damaged);
    }
}

// A broken list is searched; what the search finds is a chunk only where one
// can stand and with a size one can have.
TEST(chunk_table, a_damaged_list_yields_only_places_where_a_chunk_can_stand) {
    // LIST at 36 has its body at 44, and 44 + 23 = 67. Without a pad byte data stands at 67, with
    // one at 68; both lists count as undamaged. The "data" inside "metadata ok" must not be taken
    // in either. In the third case the id at 44 is followed by the letters "data", which read as a
    // size give 0x61746164, far past the end of 60 bytes, so the search moves on to 48. In the
    // last case data at 20 owns 28 to 52, exactly where the fmt chunk lies, so fmt is broken
    // although it is whole.
    const walk_case cases[] = {
        {.name = "an odd chunk without its pad byte: the next one where it really is",
         .file = concat({text("RIFF"), le32(71), text("WAVE"),   // 0
                         fmt_chunk(),                            // 12
                         text("LIST"), le32(23), text("INFO"),   // 36: odd size, no pad
                         text("ICMT"), le32(11), text("metadata ok"), // 48
                         text("data"), le32(4),                  // 67
                         counting_bytes(4)}),                    // 75
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 67, 4}},
        {.name = "an odd chunk with its pad byte",
         .file = concat({text("RIFF"), le32(72), text("WAVE"),   // 0
                         fmt_chunk(),                            // 12
                         text("LIST"), le32(23), text("INFO"),   // 36
                         text("ICMT"), le32(11), text("metadata ok"), // 48
                         bytes{0},                               // 67: pad
                         text("data"), le32(4),                  // 68
                         counting_bytes(4)}),                    // 76
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 68, 4}},
        {.name = "the id in a text, its size past the end: the real chunk behind it",
         .file = concat({text("RIFF"), le32(60), text("WAVE"),   // 0
                         fmt_chunk(),                            // 12
                         text("LIST"), le32(1000),               // 36: past the end
                         text("data"),                           // 44: "data" read as its size
                         text("data"), le32(4),                  // 48
                         counting_bytes(4)}),                    // 56
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 48, 4},
         .damaged = true},
        {.name = "the id only in a text: refused, not taken for samples",
         .file = concat({text("RIFF"), le32(60), text("WAVE"),   // 0
                         fmt_chunk(),                            // 12
                         text("LIST"), le32(1000),               // 36: past the end
                         text("metadata ok, more text")}),       // 44
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::broken},
         .damaged = true},
        {.name = "a recorder's placeholder size found by the search",
         .file = concat({text("RIFF"), le32(0), text("WAVE"),    // 0
                         fmt_chunk(),                            // 12
                         bytes(4, 0), le32(7),                   // 36: no id
                         text("data"), le32(0xFFFFFFFF),         // 44
                         counting_bytes(4)}),                    // 52
         .first = {chunk_search::found, 12, 16},
         .second = {chunk_search::found, 44, 0xFFFFFFFF},
         .damaged = true},
        {.name = "a format found inside the samples of a chunk taken before",
         .file = concat({text("RIFF"), le32(0), text("WAVE"),    // 0
                         bytes(8, 0),                            // 12: no id
                         text("data"), le32(24),                 // 20
                         fmt_chunk()}),                          // 28: inside the data
         .first = {chunk_search::broken},
         .second = {chunk_search::found, 20, 24},
         .damaged = true},
    };
    test::temp_dir dir;
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir.file("f"), c.file);
        file_stream stream = file_stream::open_read(dir.file("f"));
        // No case here is an AIFF, so fmt and data can be looked up without asking for the kind.
        const chunk_table table = chunk_table::read(stream, list_for(c.list));
        expect_chunk(table.find(fmt_ID), c.first, "fmt");
        expect_chunk(table.find(data_ID), c.second, "data");
        EXPECT_EQ(table.damaged(), c.damaged);
    }
}

// What chunks() says of one chunk.
struct listed_chunk {
    // Compared as a string of four characters, trailing space included, so "id3 " and "cue " must
    // be spelled in full.
    std::string id;
    std::uint64_t offset = 0;
    // The size as stated in the header or by ds64, not cut down to what the file holds: 100 stays
    // 100 with 8 bytes there.
    std::uint64_t size = 0;
    // True for chunks behind the first sample chunk. That chunk itself has false, while a second
    // data chunk has true.
    bool after_data = false;
    // Set when the body would end behind the end of the file. A missing pad byte does not count:
    // "cue " at 79 ends at 88 with the file, its odd size unpadded.
    bool past_end = false;
};

// Here chunks is the complete expected list, so an extra chunk fails a case just as a missing one
// does.
struct list_case {
    const char* name;
    kind list = kind::riff;
    bytes file;
    std::vector<listed_chunk> chunks;
};

// The whole list in file order, not only the chunks a reader wants: what a
// writer put before and after the samples, duplicates included.
TEST(chunk_table, keeps_every_chunk_of_the_list_in_file_order) {
    // A chunk that reaches past the end is still listed, but it is the last: LIST at 48 claims
    // 1000 bytes, so the "data" written inside it does not appear. Something without an id is not
    // listed and ends the list too, so a chunk the search finds behind it, such as data at 44, is
    // missing from chunks(). In the RF64 case the size 4 from ds64 also steers the walk: 80 + 4 =
    // 84 is where bext stands. An empty chunk takes just its header, so JUNK at 48 leads to 56.
    const list_case cases[] = {
        {.name = "chunks before and after the data, an id twice",
         .file = concat({text("RIFF"), le32(88), text("WAVE"),  // 0
                         text("JUNK"), le32(4), bytes(4, 0),     // 12
                         fmt_chunk(),                           // 24
                         text("JUNK"), le32(0),                 // 48
                         text("data"), le32(4),                 // 56
                         counting_bytes(4),                     // 64
                         text("id3 "), le32(2), bytes{1, 2},    // 68
                         text("data"), le32(0)}),               // 78: a second one
         .chunks = {{"JUNK", 12, 4},
                    {"fmt ", 24, 16},
                    {"JUNK", 48, 0},
                    {"data", 56, 4},
                    {"id3 ", 68, 2, true},
                    {"data", 78, 0, true}}},
        {.name = "an odd size without its pad byte: the next chunk where it really is",
         .file = concat({text("RIFF"), le32(71), text("WAVE"),        // 0
                         fmt_chunk(),                                 // 12
                         text("LIST"), le32(23), text("INFO"),        // 36: odd, no pad
                         text("ICMT"), le32(11), text("metadata ok"), // 48
                         text("data"), le32(4),                       // 67
                         counting_bytes(4),                           // 75
                         text("cue "), le32(1), bytes{7}}),           // 79: odd, at the end
         .chunks = {{"fmt ", 12, 16},
                    {"LIST", 36, 23},
                    {"data", 67, 4},
                    {"cue ", 79, 1, true}}},
        {.name = "an odd size with its pad byte",
         .file = concat({text("RIFF"), le32(40), text("WAVE"),  // 0
                         text("LIST"), le32(3), text("abc"),    // 12
                         bytes{0},                              // 23: pad
                         text("data"), le32(2), bytes{1, 2}}),  // 24
         .chunks = {{"LIST", 12, 3}, {"data", 24, 2}}},
        {.name = "a damaged tail: a chunk after the data claiming more than the file holds",
         .file = concat({text("RIFF"), le32(76), text("WAVE"),  // 0
                         fmt_chunk(),                           // 12
                         text("data"), le32(4),                 // 36
                         counting_bytes(4),                     // 44
                         text("LIST"), le32(1000),              // 48: past the end
                         text("INFO"), text("data"), le32(0)}), // 56: inside it
         .chunks = {{"fmt ", 12, 16}, {"data", 36, 4}, {"LIST", 48, 1000, true, true}}},
        {.name = "samples cut short: the data chunk is the last, past the end",
         .file = concat({text("RIFF"), le32(0), text("WAVE"),   // 0
                         fmt_chunk(),                           // 12
                         text("data"), le32(100),               // 36: 100 stated
                         counting_bytes(8)}),                   // 44: 8 there
         .chunks = {{"fmt ", 12, 16}, {"data", 36, 100, false, true}}},
        {.name = "a run of zeros is no chunk: the walk ends before it",
         .file = concat({text("RIFF"), le32(0), text("WAVE"),   // 0
                         fmt_chunk(),                           // 12
                         bytes(8, 0),                           // 36: no id
                         text("data"), le32(4),                 // 44: found by the search
                         counting_bytes(4)}),                   // 52
         .chunks = {{"fmt ", 12, 16}}},
        {.name = "RF64: ds64 listed, the data chunk with the size ds64 gives",
         .list = kind::rf64,
         .file = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                         ds64_chunk(4),                                // 12
                         fmt_chunk(),                                  // 48
                         text("data"), le32(0xFFFFFFFF),               // 72
                         counting_bytes(4),                            // 80
                         text("bext"), le32(0)}),                      // 84
         .chunks = {{"ds64", 12, 28},
                    {"fmt ", 48, 16},
                    {"data", 72, 4},
                    {"bext", 84, 0, true}}},
        {.name = "AIFF: sizes big-endian, SSND the sample chunk",
         .list = kind::aiff,
         .file = concat({text("FORM"), be32(78), text("AIFF"),           // 0
                         text("COMM"), be32(18), test::be16(1),          // 12
                         be32(2), test::be16(16),                        // 22
                         bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, // 28: 44100
                         text("SSND"), be32(12), be32(0), be32(0),       // 38
                         counting_bytes(4),                              // 54
                         text("ANNO"), be32(5), text("notes"),           // 58: odd
                         bytes{0},                                       // 71: pad
                         text("APPL"), be32(0)}),                        // 72
         .chunks = {{"COMM", 12, 18},
                    {"SSND", 38, 12},
                    {"ANNO", 58, 5, true},
                    {"APPL", 72, 0, true}}},
    };
    test::temp_dir dir;
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir.file("f"), c.file);
        file_stream stream = file_stream::open_read(dir.file("f"));
        const chunk_table table = chunk_table::read(stream, list_for(c.list));
        const std::vector<chunk_entry>& got = table.chunks();
        // Must be an ASSERT: the loop runs over got but indexes the case's chunks with the same i,
        // which would read past their end if got were longer.
        ASSERT_EQ(got.size(), c.chunks.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(c.chunks[i].id + " at " + std::to_string(c.chunks[i].offset));
            // The id in an entry has no terminating zero, so the length is given.
            EXPECT_EQ(std::string(got[i].id, 4), c.chunks[i].id);
            EXPECT_EQ(got[i].offset, c.chunks[i].offset);
            EXPECT_EQ(got[i].size, c.chunks[i].size);
            EXPECT_EQ(got[i].after_data, c.chunks[i].after_data);
            EXPECT_EQ(got[i].past_end, c.chunks[i].past_end);
        }
    }
}

// A list of a million tiny chunks is noise: the walk, and so the list it
// keeps, stops there.
TEST(chunk_table, keeps_no_more_chunks_than_the_walk_takes) {
    test::temp_dir dir;
    // Ten more than the 2^20 chunks the walk takes, so the limit ends it and not the end of the
    // file.
    constexpr std::size_t empty_chunks = (std::size_t{1} << 20) + 10;
    bytes file = concat({text("RIFF"), le32(0), text("WAVE")});
    // A header with no body, 8 bytes, the smallest step the walk can make. Each one is well formed
    // by itself.
    const bytes empty = concat({text("JUNK"), le32(0)});
    // The file grows to about 8 MiB in steps of 8 bytes; reserving first avoids copying it over
    // and over.
    file.reserve(file.size() + empty_chunks * empty.size());
    for (std::size_t i = 0; i < empty_chunks; ++i)
        file.insert(file.end(), empty.begin(), empty.end());
    test::write_file(dir.file("f"), file);
    file_stream stream = file_stream::open_read(dir.file("f"));
    const chunk_table table = chunk_table::read(stream, list_for(kind::riff));
    // Stopping at the limit counts as damage, though no chunk in the file has a wrong size.
    EXPECT_TRUE(table.damaged());
    EXPECT_EQ(table.chunks().size(), std::size_t{1} << 20);
    // The first chunk stands at 12 and each takes 8 bytes, so the one with index 2^20 - 1 stands
    // at 12 + 8 * 1048575 = 8388612. This shows that the first chunks are kept, not the last.
    EXPECT_EQ(table.chunks().back().offset, 12 + 8 * ((std::uint64_t{1} << 20) - 1));
}

// A stream's samples are read only once: its list ends at them, though a
// file of the same bytes lists what follows.
TEST(chunk_table, a_stream_lists_what_stands_before_its_samples) {
    const bytes file = concat({text("RIFF"), le32(62), text("WAVE"),  // 0
                               text("bext"), le32(0),                 // 12
                               fmt_chunk(),                           // 20
                               text("data"), le32(4),                 // 44
                               counting_bytes(4),                     // 52
                               text("LIST"), le32(4), text("INFO")}); // 56
    // The stream has to be standard input, and replacing that in the test process would affect
    // whatever runs after it. A child does it instead and sends back what it saw through this
    // pipe.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // A failed EXPECT in the child would not reach the parent's results, so the child checks
    // nothing itself and just reports. It leaves through _exit, which skips exit handlers and the
    // flushing of stdio buffers copied from the parent.
    if (child == 0) {
        // Standard input made a pipe holding the file, which fits its buffer.
        ::close(report[0]);
        // Both ends are in this one process, so all bytes are written before the first is read.
        // The write end is closed after that, since otherwise a reader would wait at the end of
        // the data instead of seeing it end.
        int input[2];
        if (::pipe(input) != 0) ::_exit(1);
        if (::write(input[1], file.data(), file.size()) != static_cast<ssize_t>(file.size()))
            ::_exit(1);
        ::close(input[1]);
        ::dup2(input[0], STDIN_FILENO);
        file_stream stream = file_stream::open_read(standard_stream_name);
        // Text put in front of the list makes the parent's comparison fail if the input was not
        // taken as sequential.
        std::string listed = stream.is_sequential() ? "" : "not a stream ";
        const chunk_table table = chunk_table::read(stream, list_for(kind::riff));
        for (const chunk_entry& chunk : table.chunks())
            listed += std::string(chunk.id, 4) + "@" + std::to_string(chunk.offset) + " ";
        // The result is ignored because a lost or short report already fails the comparison in the
        // parent.
        [[maybe_unused]] const auto written = ::write(report[1], listed.data(), listed.size());
        ::_exit(0);
    }
    ::close(report[1]);
    // The parent has closed its own copy of the write end by now. With it open, read would not
    // return 0 after the child exits and the loop below would hang.
    std::string reported;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        reported.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status has a meaning just after a normal exit, so a child ended by a signal must
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The data chunk itself is listed, its header being read before the samples. The LIST at 56 is
    // missing because reaching it would use up the samples.
    EXPECT_EQ(reported, "bext@12 fmt @20 data@44 ");

    // The same bytes as a regular file give the fourth chunk, LIST, because there the walk can
    // pass the samples and come back.
    test::temp_dir dir;
    test::write_file(dir.file("f"), file);
    file_stream stream = file_stream::open_read(dir.file("f"));
    EXPECT_EQ(chunk_table::read(stream, list_for(kind::riff)).chunks().size(), 4u);
}

// The headers a source's reading holds carry the list, an AIFF's too when
// it is refused as damaged.
TEST(chunk_table, source_headers_carry_the_list) {
    test::temp_dir dir;
    test::write_file(dir.file("w"),
                     concat({text("RIFF"), le32(58), text("WAVE"), // 0
                             fmt_chunk(),                          // 12
                             text("data"), le32(2), bytes{1, 2},   // 36
                             text("LIST"), le32(4), text("INFO")})); // 46
    // The "COMM" in the text is followed by " tex", which read as a big-endian size lies far past
    // the end. So no COMM chunk is accepted and the reading fails, which is the case wanted here.
    test::write_file(dir.file("a"),
                     concat({text("FORM"), be32(0), text("AIFF"),  // 0
                             text("ANNO"), be32(2), text("hi"),    // 12
                             text("MARK"), be32(1000),             // 22: past the end
                             text("is COMM text")}));              // 30: refused
    file_stream wav = file_stream::open_read(dir.file("w"));
    const source_header wav_header = read_source_header(wav);
    // An ASSERT, because the checks below index the third entry.
    ASSERT_EQ(wav_header.wav.chunks.size(), 3u);
    EXPECT_EQ(std::string(wav_header.wav.chunks[2].id, 4), "LIST");
    EXPECT_EQ(wav_header.wav.chunks[2].offset, 46u);
    EXPECT_TRUE(wav_header.wav.chunks[2].after_data);

    file_stream aiff = file_stream::open_read(dir.file("a"));
    const source_header aiff_header = read_source_header(aiff);
    // The error is returned beside the values instead of replacing them, so a caller can still
    // show the list of a refused file. ANNO at 12 ends at 22, where MARK follows as the chunk that
    // ends the walk.
    EXPECT_TRUE(aiff_header.aiff_error.has_value());
    ASSERT_EQ(aiff_header.aiff_values.chunks.size(), 2u);
    EXPECT_EQ(std::string(aiff_header.aiff_values.chunks[1].id, 4), "MARK");
    EXPECT_TRUE(aiff_header.aiff_values.chunks[1].past_end);
}

// One search of a damaged list for every wanted id, its progress told.
TEST(chunk_table, a_damaged_list_is_searched_once_and_tells_its_progress) {
    test::temp_dir dir;
    const std::string path = dir.file("f");
    // 64 MiB, enough for many reports. The 12 bytes of the RIFF header are part of it, which is
    // why that many fewer zeros are written.
    constexpr std::int64_t size_bytes = std::int64_t{64} << 20;
    // Zeros written out, not a sparse file's holes, which the search passes over.
    test::write_file(path, concat({text("RIFF"), le32(0), text("WAVE"),
                                   bytes(static_cast<std::size_t>(size_bytes) - 12, 0)}));
    file_stream stream = file_stream::open_read(path);
    std::int64_t reported = 0;
    std::int64_t last = 0;
    // Collected in a flag and checked once at the end, so a wrong order gives one failure instead
    // of one for each report.
    bool ordered = true;
    const chunk_table table =
        chunk_table::read(stream, list_for(kind::riff), [&](std::int64_t done, std::int64_t total) {
            // The total is the size of the whole file, not just of the part being searched.
            EXPECT_EQ(total, size_bytes);
            // Equal values are allowed, so a position may be told twice. Progress that started
            // over for the second id would fall below last and fail.
            ordered = ordered && done >= last;
            last = done;
            reported += 1;
        });
    // Zeros contain no id at all, so the answer is absent and not broken, even though the list is
    // damaged from offset 12 on.
    EXPECT_EQ(table.find(fmt_ID).result, chunk_search::absent);
    EXPECT_EQ(table.find(data_ID).result, chunk_search::absent);
    EXPECT_TRUE(ordered);
    // The last report has to reach the total even when nothing was found, so a progress display
    // ends complete.
    EXPECT_EQ(last, size_bytes);
    // About a report per MiB: one pass, not one per id.
    EXPECT_GT(reported, 32);
    EXPECT_LT(reported, 2 * 64 + 8);
}

} // namespace
} // namespace sonmira
