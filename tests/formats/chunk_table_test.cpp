// The chunk table: every size checked against the file, none summed past
// 2^63, a damaged list searched once and a place found taken only where a
// chunk can stand.

#include "chunk_table.h"
#include "file_stream.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace sonmira {
namespace {

using test::be32;
using test::bytes;
using test::concat;
using test::counting_bytes;
using test::le16;
using test::le32;
using test::text;

constexpr char fmt_ID[4] = {'f', 'm', 't', ' '};
constexpr char data_ID[4] = {'d', 'a', 't', 'a'};
constexpr char comm_ID[4] = {'C', 'O', 'M', 'M'};
constexpr char ssnd_ID[4] = {'S', 'S', 'N', 'D'};

bytes le64(std::uint64_t v) {
    return concat({le32(static_cast<std::uint32_t>(v)), le32(static_cast<std::uint32_t>(v >> 32))});
}

// The 16-byte PCM fmt chunk: 16-bit stereo at 44100 Hz.
bytes fmt_chunk() {
    return concat({text("fmt "), le32(16), le16(1), le16(2), le32(44100), le32(176400), le16(4),
                   le16(16)});
}

// "ds64": size 28, riffSize, dataSize, sampleCount, table length 0.
bytes ds64_chunk(std::uint64_t data_size) {
    return concat({text("ds64"), le32(28), le64(0), le64(data_size), le64(0), le32(0)});
}

enum class kind { riff, rf64, aiff };

struct expected_chunk {
    chunk_search result = chunk_search::absent;
    std::uint64_t offset = 0; // when found
    std::uint64_t size = 0;   // when found
};

struct walk_case {
    const char* name;
    kind list = kind::riff;
    bytes file;
    expected_chunk first;  // fmt / COMM
    expected_chunk second; // data / SSND
    bool damaged = false;
};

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

void expect_chunk(const chunk_hit& got, const expected_chunk& want, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(got.result, want.result);
    if (want.result != chunk_search::found) return;
    EXPECT_EQ(got.chunk.offset, want.offset);
    EXPECT_EQ(got.chunk.size, want.size);
}

constexpr std::uint64_t two_to_31 = std::uint64_t{1} << 31;
constexpr std::uint64_t two_to_32 = std::uint64_t{1} << 32;
constexpr std::uint64_t two_to_63_minus_1 = (std::uint64_t{1} << 63) - 1;

TEST(chunk_table, sizes_near_every_limit_end_the_walk_without_overflow) {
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
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir.file("f"), c.file);
        file_stream stream = file_stream::open_read(dir.file("f"));
        const chunk_list list = list_for(c.list);
        const chunk_table table = chunk_table::read(stream, list);
        if (c.list == kind::aiff) {
            expect_chunk(table.find(comm_ID), c.first, "COMM");
            expect_chunk(table.find(ssnd_ID), c.second, "SSND");
        } else {
            expect_chunk(table.find(fmt_ID), c.first, "fmt");
            expect_chunk(table.find(data_ID), c.second, "data");
        }
        EXPECT_EQ(table.damaged(), c.damaged);
    }
}

// A broken list is searched; what the search finds is a chunk only where one
// can stand and with a size one can have.
TEST(chunk_table, a_damaged_list_yields_only_places_where_a_chunk_can_stand) {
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
        const chunk_table table = chunk_table::read(stream, list_for(c.list));
        expect_chunk(table.find(fmt_ID), c.first, "fmt");
        expect_chunk(table.find(data_ID), c.second, "data");
        EXPECT_EQ(table.damaged(), c.damaged);
    }
}

// One search of a damaged list for every wanted id, its progress told.
TEST(chunk_table, a_damaged_list_is_searched_once_and_tells_its_progress) {
    test::temp_dir dir;
    const std::string path = dir.file("f");
    constexpr std::int64_t size_bytes = std::int64_t{64} << 20;
    // Zeros written out, not a sparse file's holes, which the search passes over.
    test::write_file(path, concat({text("RIFF"), le32(0), text("WAVE"),
                                   bytes(static_cast<std::size_t>(size_bytes) - 12, 0)}));
    file_stream stream = file_stream::open_read(path);
    std::int64_t reported = 0;
    std::int64_t last = 0;
    bool ordered = true;
    const chunk_table table =
        chunk_table::read(stream, list_for(kind::riff), [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(total, size_bytes);
            ordered = ordered && done >= last;
            last = done;
            reported += 1;
        });
    EXPECT_EQ(table.find(fmt_ID).result, chunk_search::absent);
    EXPECT_EQ(table.find(data_ID).result, chunk_search::absent);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, size_bytes);
    // About a report per MiB: one pass, not one per id.
    EXPECT_GT(reported, 32);
    EXPECT_LT(reported, 2 * 64 + 8);
}

} // namespace
} // namespace sonmira
