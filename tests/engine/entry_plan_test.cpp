// An entry's plan, made once by the check: the bytes each source gives and
// each output states, shared by the entries of one shape, and made again by
// the run only for a source that changed since.
#include "run_entries.h"
#include "run_log.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::counting_bytes;

conversion raw_to(container out, std::uint16_t bits, std::optional<source_layout> in,
                  output_layout layout) {
    conversion how;
    how.src_container = container::raw;
    how.src_format.bits = bits;
    how.src_layout = in;
    how.dst_container = out;
    how.dst_layout = layout;
    how.dst_order = out == container::aiff ? byte_order::big : byte_order::little;
    how.rate_hz = out == container::raw ? 0 : 44100;
    return how;
}

// "s0.pcm" and the like. (Appended piece by piece: GCC 12 warns wrongly
// about a chain of + on strings.)
std::string numbered(const char* head, std::size_t number, const char* tail) {
    std::string name = head;
    name += std::to_string(number);
    name += tail;
    return name;
}

TEST(entry_plan, the_check_plans_each_entrys_bytes_once) {
    test::temp_dir dir;
    const struct {
        const char* name;
        conversion how;
        std::vector<std::size_t> source_bytes;
        std::size_t outputs;
        // As the check plans them:
        std::int64_t input_bytes;
        std::int64_t output_bytes;
        std::int64_t header_bytes;
        std::vector<std::int64_t> partial_frame_bytes;
        std::vector<std::int64_t> padding_bytes;
    } cases[] = {
        {.name = "16-bit stereo to WAV, three bytes past the last frame",
         .how = raw_to(container::wav, 16, source_layout::stereo, output_layout::stereo_lr),
         .source_bytes = {1003},
         .outputs = 1,
         .input_bytes = 1000,
         .output_bytes = 1000,
         .header_bytes = 44,
         .partial_frame_bytes = {3},
         .padding_bytes = {0}},
        {.name = "16-bit stereo split into two mono WAVs",
         .how = raw_to(container::wav, 16, source_layout::stereo, output_layout::dual_mono),
         .source_bytes = {1000},
         .outputs = 2,
         .input_bytes = 1000,
         .output_bytes = 500,
         .header_bytes = 44,
         .partial_frame_bytes = {0},
         .padding_bytes = {0}},
        {.name = "two mono files of 600 and 1001 bytes joined into a stereo AIFF",
         .how = raw_to(container::aiff, 16, source_layout::dual_mono, output_layout::stereo_lr),
         .source_bytes = {600, 1001},
         .outputs = 1,
         .input_bytes = 1000,
         .output_bytes = 2000,
         .header_bytes = 54,
         .partial_frame_bytes = {0, 1},
         .padding_bytes = {400, 0}},
        {.name = "24-bit mono to raw PCM, no header",
         .how = raw_to(container::raw, 24, source_layout::mono, output_layout::mono),
         .source_bytes = {301},
         .outputs = 1,
         .input_bytes = 300,
         .output_bytes = 300,
         .header_bytes = 0,
         .partial_frame_bytes = {1},
         .padding_bytes = {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<run_entry> entries(1);
        entries[0].how = c.how;
        for (std::size_t i = 0; i < c.source_bytes.size(); ++i) {
            const std::string source = dir.file(numbered("s", i, ".pcm"));
            test::write_file(source, counting_bytes(c.source_bytes[i]));
            entries[0].sources.push_back(source);
        }
        for (std::size_t k = 0; k < c.outputs; ++k)
            entries[0].outputs.push_back(dir.file(numbered("o", k, ".out")));
        check_entries(entries);
        const entry_plan& plan = entries[0].plan;
        ASSERT_NE(plan.shape, nullptr);
        EXPECT_TRUE(plan.length_known);
        EXPECT_EQ(plan.input_bytes, c.input_bytes);
        EXPECT_EQ(plan.output_bytes, c.output_bytes);
        EXPECT_EQ(plan.header_bytes, c.header_bytes);
        // Plain sources carry nothing: no chunks planned for any output.
        EXPECT_TRUE(plan.chunks.empty());
        EXPECT_LE(plan.sources.size(), c.source_bytes.size());
        for (std::size_t i = 0; i < c.source_bytes.size(); ++i) {
            SCOPED_TRACE(numbered("source ", i, ""));
            EXPECT_EQ(plan.source(i).partial_frame_bytes, c.partial_frame_bytes[i]);
            EXPECT_EQ(plan.source(i).padding_bytes, c.padding_bytes[i]);
        }
    }
}

TEST(entry_plan, a_frame_limit_is_planned_into_the_bytes) {
    test::temp_dir dir;
    const std::string source = dir.file("long.pcm");
    test::write_file(source, counting_bytes(4000));
    std::vector<run_entry> entries(1);
    entries[0].sources = {source};
    entries[0].outputs = {dir.file("cut.wav")};
    entries[0].how = raw_to(container::wav, 16, source_layout::stereo, output_layout::stereo_lr);
    entries[0].how.edit().frame_limit = 100; // 4-byte frames
    check_entries(entries);
    EXPECT_EQ(entries[0].plan.input_bytes, 400);
    EXPECT_EQ(entries[0].plan.output_bytes, 400);
    EXPECT_EQ(entries[0].plan.source(0).partial_frame_bytes, 0);
}

// A long list of like files holds one channel plan and sample map, not one
// per file; an entry of another conversion has its own.
TEST(entry_plan, entries_of_one_shape_share_one_shape) {
    test::temp_dir dir;
    // Three channels reordered: a nine-byte frame, which only a sample map moves.
    conversion reordered = raw_to(container::raw, 24, std::nullopt, output_layout::mono);
    reordered.src_channels = 3;
    reordered.channel_order = {3, 1, 2};
    conversion swapped = reordered;
    swapped.dst_order = byte_order::big;
    const conversion conversions[] = {reordered, reordered, reordered, swapped};
    std::vector<run_entry> entries;
    for (std::size_t i = 0; i < std::size(conversions); ++i) {
        const std::string source = dir.file(numbered("take", i, ".pcm"));
        test::write_file(source, counting_bytes(90));
        run_entry entry;
        entry.sources = {source};
        entry.outputs = {dir.file(numbered("take", i, ".out"))};
        entry.how = conversions[i];
        entries.push_back(std::move(entry));
    }
    check_entries(entries);
    ASSERT_NE(entries[0].plan.shape, nullptr);
    EXPECT_TRUE(entries[0].plan.shape->map.has_value());
    EXPECT_EQ(entries[1].plan.shape, entries[0].plan.shape);
    EXPECT_EQ(entries[2].plan.shape, entries[0].plan.shape);
    ASSERT_NE(entries[3].plan.shape, nullptr);
    EXPECT_NE(entries[3].plan.shape, entries[0].plan.shape);
    EXPECT_EQ(entries[3].plan.shape->how.dst_order, byte_order::big);
}

// The shape holds its byte pattern parsed, so that no entry of a long list
// builds the pattern's tables again: 16-bit stereo swapped moves each
// sample's two bytes; a map's shape moves no byte by pattern.
TEST(entry_plan, a_shape_holds_its_byte_pattern_parsed_for_every_entry) {
    test::temp_dir dir;
    conversion swapped = raw_to(container::raw, 16, source_layout::stereo, output_layout::stereo_lr);
    swapped.src_format.order = byte_order::little;
    swapped.dst_order = byte_order::big;
    conversion reordered = raw_to(container::raw, 24, std::nullopt, output_layout::mono);
    reordered.src_channels = 3;
    reordered.channel_order = {3, 1, 2};
    struct row {
        const char* name;
        conversion how;
        int frame_bytes;
        bool identity;
    };
    const row rows[] = {
        {.name = "swapped", .how = swapped, .frame_bytes = 2, .identity = false},
        {.name = "reordered by a map", .how = reordered, .frame_bytes = 1, .identity = true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<run_entry> entries;
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string source = dir.file(numbered(r.name, i, ".pcm"));
            test::write_file(source, counting_bytes(36));
            run_entry entry;
            entry.sources = {source};
            entry.outputs = {dir.file(numbered(r.name, i, ".out"))};
            entry.how = r.how;
            entries.push_back(std::move(entry));
        }
        check_entries(entries);
        ASSERT_NE(entries[0].plan.shape, nullptr);
        ASSERT_TRUE(entries[0].plan.shape->permutation.has_value());
        EXPECT_EQ(entries[1].plan.shape, entries[0].plan.shape);
        EXPECT_EQ(entries[0].plan.shape->permutation->frame_bytes(), r.frame_bytes);
        EXPECT_EQ(entries[0].plan.shape->permutation->is_identity(), r.identity);
    }
}

// The run takes the check's plan for a source as it was checked; one that
// grew since is planned again: cut to the frame limit it now reaches, which
// its output's header states.
TEST(entry_plan, a_source_changed_since_the_check_is_planned_again_by_the_run) {
    test::temp_dir dir;
    const std::string source = dir.file("grows.pcm");
    test::write_file(source, counting_bytes(200));
    std::vector<run_entry> entries(1);
    entries[0].sources = {source};
    entries[0].outputs = {dir.file("grows.wav")};
    entries[0].how = raw_to(container::wav, 16, source_layout::mono, output_layout::mono);
    entries[0].how.edit().frame_limit = 150; // 300 bytes of 2-byte frames
    check_entries(entries);
    ASSERT_EQ(entries[0].plan.output_bytes, 200);

    test::write_file(source, counting_bytes(1001));
    test::run_log log;
    const run_outcome outcome = run_entries(entries, log, nullptr, true);
    ASSERT_EQ(outcome.result, run_result::finished);
    const test::bytes written = test::read_file(dir.file("grows.wav"));
    ASSERT_EQ(written.size(), 44u + 300u);
    // 'data' and its size, little-endian: the 150 frames the limit takes.
    EXPECT_EQ(test::bytes(written.begin() + 36, written.begin() + 44),
              (test::bytes{'d', 'a', 't', 'a', 0x2C, 0x01, 0x00, 0x00}));
    // RIFF's size: the 36 header bytes after it and the data.
    EXPECT_EQ(test::bytes(written.begin() + 4, written.begin() + 8),
              (test::bytes{0x50, 0x01, 0x00, 0x00}));
    EXPECT_EQ(test::bytes(written.begin() + 44, written.end()), counting_bytes(300));
}

} // namespace
} // namespace sonmira
