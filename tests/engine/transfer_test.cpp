#include "conversion_run.h"
#include "fake_window.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::fake_window;

struct boundary_case {
    std::size_t size_bytes;
    std::vector<std::string> steps;
    std::vector<std::string> captions;
};

// 16-bit plain with byte swap ("21"): block by block, the bar counts bytes
// and the caption counts down what is left after each block.
TEST(transfer, block_boundaries) {
    const boundary_case cases[] = {
        {0, {"0"}, {"1: 0", "Do it"}},
        {64799, {"64799"}, {"1: 0", "Do it"}},
        {64800, {"64800", "0"}, {"1: 0", "1: 0", "Do it"}},
        {64801, {"64800", "1"}, {"1: 1", "1: 0", "Do it"}},
        {129600, {"64800", "64800", "0"}, {"1: 64800", "1: 0", "1: 0", "Do it"}},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(c.size_bytes);
        test::temp_dir dir;
        const bytes source = test::counting_bytes(c.size_bytes);
        test::write_file(dir.file("in.raw"), source);
        run_settings settings = test::raw_settings(dir.path().string(), {dir.file("in.raw")});
        settings.dst_byteord = 1;
        fake_window window;
        ASSERT_EQ(run_conversion(settings, window), run_result::finished);

        EXPECT_EQ(window.calls_of("max:"), std::vector<std::string>{std::to_string(c.size_bytes)});
        EXPECT_EQ(window.calls_of("step:"), c.steps);
        EXPECT_EQ(window.calls_of("doit:"), c.captions);
        EXPECT_EQ(window.calls_of("events").size(), c.steps.size());
        EXPECT_EQ(window.calls_of("reset").size(), 1u);

        bytes expected = source;
        for (std::size_t at = 0; at + 1 < expected.size(); at += 2)
            std::swap(expected[at], expected[at + 1]);
        EXPECT_EQ(test::read_file(dir.file("in.raw.out")), expected);
    }
}

// Two inputs: the bar counts bytes of one input; the pair is as long as
// its shorter source, and every pair both delivered is written.
TEST(transfer, join_counts_pairs_up_to_the_shorter_source) {
    struct join_case {
        std::size_t first_bytes;
        std::size_t second_bytes;
        std::size_t second_shrinks_to; // after the first block; 0: stays
        std::vector<std::string> steps;
        std::vector<std::string> captions;
        std::size_t pair_bytes;
    };
    const join_case cases[] = {
        {100000,
         100000,
         0,
         {"32400", "32400", "32400", "2800"},
         {"2: 67600", "2: 35200", "2: 2800", "2: 0", "Do it"},
         100000},
        {100000,
         70000,
         0,
         {"32400", "32400", "5200"},
         {"2: 37600", "2: 5200", "2: 0", "Do it"},
         70000},
        {70000,
         100000,
         0,
         {"32400", "32400", "5200"},
         {"2: 37600", "2: 5200", "2: 0", "Do it"},
         70000},
        // The second block then gets 32400 bytes from the first source and
        // 7600 from the second: the 7600 pairs still go out.
        {100000, 100000, 40000, {"32400", "7600"}, {"2: 67600", "2: 60000", "Do it"}, 40000},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_bytes << " + " << c.second_bytes);
        test::temp_dir dir;
        const bytes first = test::counting_bytes(c.first_bytes, 0);
        const bytes second = test::counting_bytes(c.second_bytes, 100);
        test::write_file(dir.file("left.raw"), first);
        test::write_file(dir.file("right.raw"), second);
        run_settings settings =
            test::raw_settings(dir.path().string(), {dir.file("left.raw"), dir.file("right.raw")});
        settings.dst_most = 2; // Stereo L/R
        settings.src_most = 1; // DualMono
        fake_window window;
        window.on_events = [&] {
            if (c.second_shrinks_to != 0 && window.calls_of("events").size() == 1)
                std::filesystem::resize_file(dir.file("right.raw"), c.second_shrinks_to);
        };
        ASSERT_EQ(run_conversion(settings, window), run_result::finished);

        const std::size_t pair_bytes = c.pair_bytes;
        EXPECT_EQ(window.calls_of("max:"), std::vector<std::string>{std::to_string(
                                               std::min(c.first_bytes, c.second_bytes))});
        EXPECT_EQ(window.calls_of("step:"), c.steps);
        EXPECT_EQ(window.calls_of("doit:"), c.captions);

        const bytes out = test::read_file(dir.file("right.raw.out"));
        ASSERT_EQ(out.size(), 2 * pair_bytes);
        for (std::size_t sample = 0; sample < pair_bytes / 2; ++sample) {
            ASSERT_EQ(out[4 * sample + 0], first[2 * sample]) << sample;
            ASSERT_EQ(out[4 * sample + 1], first[2 * sample + 1]) << sample;
            ASSERT_EQ(out[4 * sample + 2], second[2 * sample]) << sample;
            ASSERT_EQ(out[4 * sample + 3], second[2 * sample + 1]) << sample;
        }
    }
}

// Five bytes split at 16 bits ("1324"): the frame A0 A1 A2 A3 becomes
// A0 A2 A1 A3, the partial frame A4 stays; even bytes go left, odd right,
// and the odd last byte to neither.
TEST(transfer, split_of_an_odd_count_drops_the_last_byte) {
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), {0xA0, 0xA1, 0xA2, 0xA3, 0xA4});
    run_settings settings = test::raw_settings(dir.path().string(), {dir.file("in.raw")});
    settings.dst_most = 1; // DualMono
    fake_window window;
    ASSERT_EQ(run_conversion(settings, window), run_result::finished);
    EXPECT_EQ(test::read_file(dir.file("in.raw_L.out")), (bytes{0xA0, 0xA1}));
    EXPECT_EQ(test::read_file(dir.file("in.raw_R.out")), (bytes{0xA2, 0xA3}));
    EXPECT_EQ(window.calls_of("step:"), std::vector<std::string>{"5"});
}

} // namespace
} // namespace sonmira
