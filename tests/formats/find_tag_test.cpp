/*
 * Runs find_tag over scratch files and checks two results together: the offset it returns and the
 * position it leaves the stream at. A table row goes through one helper, which writes the bytes to
 * disk, opens them for reading, moves the stream off its start and then searches. A hit leaves the
 * stream just behind the tag, a miss gives -1 and leaves it at the end. Tags of unusable length
 * skip the helper, since they must throw.
 */
#include "file_stream.h"
#include "find_tag.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::text;

// No tag searched for in the tables contains an x, so filler can neither begin nor continue a
// match.
bytes filler(std::size_t n) { return bytes(n, 'x'); }

struct tag_case {
    const char* name;
    bytes content;
    std::string tag;
    std::int64_t offset;       // -1: not there
    std::int64_t position_after; // behind the tag, or the end of the stream
};

class find_tag_test : public ::testing::Test {
protected:
    void expect_case(const tag_case& c) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("scan.bin");
        test::write_file(path, c.content);
        file_stream stream = file_stream::open_read(path);
        // Position 5 is past the end of the empty and the two-byte stream, whose expected end
        // positions are still 0 and 2.
        stream.seek(5); // the scan must not depend on where the stream stood
        EXPECT_EQ(find_tag(stream, c.tag), c.offset);
        EXPECT_EQ(stream.position(), c.position_after);
    }
    test::temp_dir dir;
};

// In "xabababc" the try at 1 fails on its fifth character, while the match starts at 3, inside the
// part already compared. A search that resumed behind the failed try would miss it.
TEST_F(find_tag_test, short_streams) {
    const tag_case cases[] = {
        {"empty stream", {}, "data", -1, 0},
        {"tag at offset 0, inside what would be the file header", concat({text("data"), test::le32(8)}), "data",
         0, 4},
        {"first of two occurrences", concat({text("xx"), text("data"), filler(9), text("data")}),
         "data", 2, 6},
        {"lone d at 10, tag at 11",
         concat({filler(10), text("d"), text("data"), filler(3)}), "data", 11, 15},
        {"overlapping candidates", text("xabababc"), "ababc", 3, 8},
        {"tag fills the last bytes", concat({filler(6), text("SSND")}), "SSND", 6, 10},
        {"first character among the last len-1 bytes", concat({filler(6), text("dat")}), "data",
         -1, 9},
        {"case-sensitive", concat({text("DATA"), text("Data"), filler(2)}), "data", -1, 10},
        {"no occurrence", filler(20), "fmt ", -1, 20},
        {"tag with a space", concat({text("fmt"), text("fmt "), filler(1)}), "fmt ", 3, 7},
        {"one-character tag", text("abcz"), "z", 3, 4},
        {"eight-character tag", concat({text("ab"), text("abcdefgh")}), "abcdefgh", 2, 10},
        {"stream shorter than the tag", text("da"), "data", -1, 2},
    };
    for (const auto& c : cases) expect_case(c);
}

// Long files are read in pieces; a tag must be found wherever a piece ends.
TEST_F(find_tag_test, long_streams) {
    // 64 KiB is 65536 bytes: a tag at 65534 has two bytes on either side of that boundary. 131069
    // + 3 = 131072 ends a file exactly on a multiple of it, with an unfinished tag.
    const tag_case cases[] = {
        {"tag straddling 64 KiB", concat({filler(65534), text("data"), filler(10)}), "data",
         65534, 65538},
        {"failed candidate at 64 KiB, tag after it",
         concat({filler(65535), text("ddata"), filler(10)}), "data", 65536, 65540},
        {"tag filling the last bytes of a long file", concat({filler(200000), text("data")}),
         "data", 200000, 200004},
        {"first character at the end of a long file", concat({filler(131069), text("dat")}),
         "data", -1, 131072},
        {"no occurrence in a long file", filler(150000), "data", -1, 150000},
    };
    for (const auto& c : cases) expect_case(c);
}

// The nine characters do stand in the file, so the second throw comes from the tag's length and
// not from a failed search.
TEST_F(find_tag_test, tags_of_no_or_more_than_eight_characters_are_refused) {
    const std::string path = dir.file("scan.bin");
    test::write_file(path, text("abcdefghi"));
    file_stream stream = file_stream::open_read(path);
    EXPECT_THROW(find_tag(stream, ""), std::invalid_argument);
    EXPECT_THROW(find_tag(stream, "abcdefghi"), std::invalid_argument);
}

} // namespace
} // namespace sonmira
