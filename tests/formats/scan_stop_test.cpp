// The long reads of a damaged header, the chunk walk over millions of empty
// chunks and the tag search over a whole file, end with "interrupted" when
// a stop is asked for, before or during them, instead of reading to the end.
// (How fast they are is the benchmark's business.)

#include "aifftools.h"
#include "chunk_table.h"
#include "file_stream.h"
#include "find_tag.h"
#include "guess.h"
#include "sonmira_error.h"
#include "stop_flag.h"
#include "test_files.h"
#include "wavetools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sonmira {
namespace {

using test::be32;
using test::bytes;
using test::concat;
using test::le32;
using test::text;

enum class reader { tag_search, wav, aiff, guess };

// A container header, then zeros to the full size: chunks with id 0 and
// size 0 all the way, which the walk takes for a broken list at once, or one
// chunk whose size runs past the end; both send the readers to the tag
// search. Each with the readers that take the long way through it.
struct damaged_file {
    const char* label;
    bytes head;
    std::vector<reader> readers;
};
const damaged_file damaged_files[] = {
    {"RIFF of empty chunks",
     concat({text("RIFF"), le32(0xFFFFFFF0), text("WAVE")}),
     {reader::tag_search, reader::wav, reader::guess}},
    {"RIFF with a chunk past the end",
     concat({text("RIFF"), le32(0xFFFFFFF0), text("WAVE"), text("JUNK"), le32(0xFFFFFF00)}),
     {reader::tag_search, reader::wav, reader::guess}},
    {"FORM of empty chunks",
     concat({text("FORM"), be32(0x7FFFFFF0), text("AIFF")}),
     {reader::tag_search, reader::aiff, reader::guess}},
};

const char* label_of(reader r) {
    switch (r) {
    case reader::tag_search:
        return "tag search";
    case reader::wav:
        return "WAV reader";
    case reader::aiff:
        return "AIFF reader";
    case reader::guess:
        return "Guess";
    }
    return "";
}

void read_with(reader r, file_stream& stream, const std::string& path,
               const scan_progress& progress = {}) {
    switch (r) {
    case reader::tag_search:
        find_tag(stream, "fmt ");
        return;
    case reader::wav:
        read_wave_header(stream, progress);
        return;
    case reader::aiff: {
        aiff_info info;
        read_aiff_info_of_file(stream, info, progress);
        return;
    }
    case reader::guess:
        guess_source(path, progress);
        return;
    }
}

std::string make_damaged(const test::temp_dir& dir, const damaged_file& file,
                         std::uintmax_t size_bytes) {
    const std::string path = dir.file("damaged");
    test::write_file(path, file.head);
    std::filesystem::resize_file(path, size_bytes);
    return path;
}

// "interrupted", and the stream short of the given offset.
void expect_interrupted(reader r, const std::string& path, std::int64_t short_of,
                        const scan_progress& progress = {}) {
    file_stream stream = file_stream::open_read(path);
    try {
        read_with(r, stream, path, progress);
        ADD_FAILURE() << "read to the end";
    } catch (const sonmira_error& error) {
        EXPECT_EQ(error.kind(), error_kind::interrupted) << error.what();
    }
    EXPECT_LT(stream.position(), short_of);
}

TEST(scan_stop, a_stop_asked_for_before_ends_each_long_read_at_once) {
    constexpr std::int64_t size_bytes = std::int64_t{256} << 20;
    test::temp_dir dir;
    for (const damaged_file& file : damaged_files) {
        const std::string path = make_damaged(dir, file, size_bytes);
        for (const reader r : file.readers) {
            SCOPED_TRACE(std::string(file.label) + ", " + label_of(r));
            stop_requested = 1;
            expect_interrupted(r, path, 2 << 20);
            stop_requested = 0;
        }
    }
}

// From another thread, as "Stop it" or Ctrl-C would, once the read is
// under way: its first report of progress waits for the stop. (The tag
// search of the whole file reports nothing; 64 GiB of it take long enough.)
TEST(scan_stop, a_stop_asked_for_during_a_long_read_ends_it) {
    constexpr std::int64_t size_bytes = std::int64_t{64} << 30;
    test::temp_dir dir;
    for (const damaged_file& file : damaged_files) {
        const std::string path = make_damaged(dir, file, size_bytes);
        for (const reader r : file.readers) {
            SCOPED_TRACE(std::string(file.label) + ", " + label_of(r));
            std::atomic<bool> under_way = r == reader::tag_search;
            std::thread stopper([&] {
                while (!under_way) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                stop_requested = 1;
            });
            expect_interrupted(r, path, size_bytes, [&](std::int64_t, std::int64_t) {
                under_way = true;
                while (stop_requested == 0) std::this_thread::yield();
            });
            stopper.join();
            stop_requested = 0;
        }
    }
}

// Zeros where a chunk id should be are no list of empty chunks to walk one by one.
TEST(scan_stop, zeros_where_a_chunk_should_be_end_the_walk_at_once) {
    constexpr std::int64_t size_bytes = std::int64_t{64} << 30;
    test::temp_dir dir;
    const std::string path = make_damaged(dir, damaged_files[0], size_bytes);
    file_stream stream = file_stream::open_read(path);
    // No wanted ids: the walk alone, without the search of the rest.
    const chunk_table table = chunk_table::read(stream, chunk_list{});
    EXPECT_TRUE(table.damaged());
    EXPECT_LT(stream.position(), std::int64_t{2} << 20);
}

} // namespace
} // namespace sonmira
