/*
 * Checks how conversion settings become a byte reordering pattern, and how that pattern then moves
 * the bytes of real buffers. One table of rows drives four parameterized tests: the first goes
 * from settings to mode to pattern, and the others start from the row's own pattern, so a wrong
 * choice of pattern and a wrong reordering fail separately. Expected bytes come from the row's
 * list of places, worked out naively one byte at a time, and are compared with what each
 * implementation method produces. Two plain tests at the end cover the choice of mode and the
 * patterns the constructor refuses.
 */
#include "conv_settings.h"
#include "frame_permutation.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;

// One case: the settings in, then the mode, pattern and byte order expected from them. The pattern
// and the after list describe the same move from opposite sides, so a new row needs both worked
// out.
struct pattern_row {
    const char* name;
    int bits;
    output_layout output;
    std::optional<source_layout> source;
    bool swap;
    channel_mode_t mode;
    // Digit n tells where byte n of the frame goes, which makes this the inverse of after. For
    // "3142" byte 1 goes to place 3, byte 2 to 1, byte 3 to 4 and byte 4 to 2, so the places read
    // {2, 4, 1, 3}.
    const char* pattern;
    // Which byte of the frame (1-based) lands on each place, read off the
    // "frame after" column: a1 a2 b1 b2 -> b1 b2 a1 a2 is {3, 4, 1, 2}.
    std::vector<int> after;
};

constexpr auto out_mono = output_layout::mono;
constexpr auto dual_out = output_layout::dual_mono;
constexpr auto lr = output_layout::stereo_lr;
constexpr auto rl = output_layout::stereo_rl;
constexpr auto in_mono = source_layout::mono;
constexpr auto dual_in = source_layout::dual_mono;
constexpr auto stereo_in = source_layout::stereo;
constexpr std::nullopt_t none = std::nullopt;

// Plain and swap rows are their own inverse, so pattern and after show the same digits there. The
// 24-bit split and join rows and the byte-swapped 16-bit ones differ, and those catch a reordering
// applied in the wrong direction.
const pattern_row pattern_rows[] = {
    {"plain16", 16, out_mono, stereo_in, false, mode_plain, "12", {1, 2}},
    {"plain16_byteswap", 16, out_mono, stereo_in, true, mode_plain, "21", {2, 1}},
    {"swap16", 16, rl, stereo_in, false, mode_swap, "3412", {3, 4, 1, 2}},
    {"swap16_byteswap", 16, rl, stereo_in, true, mode_swap, "4321", {4, 3, 2, 1}},
    {"split16", 16, dual_out, stereo_in, false, mode_split, "1324", {1, 3, 2, 4}},
    {"split16_byteswap", 16, dual_out, stereo_in, true, mode_split, "3142", {2, 4, 1, 3}},
    {"join16", 16, lr, dual_in, false, mode_join, "1324", {1, 3, 2, 4}},
    {"join16_byteswap", 16, lr, dual_in, true, mode_join, "2413", {3, 1, 4, 2}},
    {"plain24", 24, lr, in_mono, false, mode_plain, "123", {1, 2, 3}},
    {"plain24_byteswap", 24, lr, in_mono, true, mode_plain, "321", {3, 2, 1}},
    {"swap24", 24, rl, in_mono, false, mode_swap, "456123", {4, 5, 6, 1, 2, 3}},
    {"swap24_byteswap", 24, rl, in_mono, true, mode_swap, "654321", {6, 5, 4, 3, 2, 1}},
    {"split24", 24, dual_out, none, false, mode_split, "135246", {1, 4, 2, 5, 3, 6}},
    {"split24_byteswap", 24, dual_out, none, true, mode_split, "531642", {3, 6, 2, 5, 1, 4}},
    {"join24", 24, lr, dual_in, false, mode_join, "142536", {1, 3, 5, 2, 4, 6}},
    {"join24_byteswap", 24, lr, dual_in, true, mode_join, "362514", {5, 3, 1, 6, 4, 2}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// pattern_row. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const pattern_row& row, std::ostream* out) {
    *out << row.name;
}

class pattern_table : public testing::TestWithParam<pattern_row> {};

TEST_P(pattern_table, settings_choose_the_pattern) {
    const pattern_row& row = GetParam();
    // The computed mode, not row.mode, is handed on to pattern_for, so a wrong mode usually shows
    // up as a wrong pattern as well.
    const channel_mode_t mode = channel_mode_for(row.output, row.source);
    EXPECT_EQ(mode, row.mode);
    EXPECT_EQ(pattern_for(row.bits, mode, row.swap), row.pattern);
}

TEST_P(pattern_table, one_frame_is_reordered_as_the_table_shows) {
    const pattern_row& row = GetParam();
    const frame_permutation permutation(row.pattern);
    const int length = permutation.frame_bytes();
    // Stops here on a mismatch, since the frame built below takes its size from the permutation
    // and the expected one from the row.
    ASSERT_EQ(length, static_cast<int>(row.after.size()));
    bytes frame;
    // Each byte holds its own 1-based position, so the reordered frame can be compared with after
    // directly.
    for (int k = 1; k <= length; ++k)
        frame.push_back(static_cast<std::uint8_t>(k));
    permutation.apply(frame.data(), length);
    EXPECT_EQ(frame, bytes(row.after.begin(), row.after.end()));
}

// The tests that loop over this build the permutation anew with each method and hold them all to
// the same expected bytes.
const frame_permutation::method every_method[] = {frame_permutation::method::best,
                                                  frame_permutation::method::shuffles,
                                                  frame_permutation::method::portable};

// The naive reference: byte at of a run of whole frames, as the table's
// "frame after" column puts it.
std::uint8_t after_at(const pattern_row& row, const bytes& in, std::size_t at) {
    const std::size_t length = row.after.size();
    // Start of the frame holding at, plus the 0-based source byte within it. For {3, 4, 1, 2} and
    // at = 5 that is 4 + (4 - 1) = 7. Valid for whole frames alone: in a partial one the index
    // could pass the end of in.
    return in[at - at % length + static_cast<std::size_t>(row.after[at % length] - 1)];
}

// Long runs take a vector path in the middle and go byte by byte at the
// ends; a trailing partial frame must come out as it went in. Every vector
// path is checked, whichever this processor would pick.
TEST_P(pattern_table, every_frame_of_a_long_run_and_a_partial_frame_left_as_read) {
    const pattern_row& row = GetParam();
    const auto length = row.after.size();
    for (const auto method : every_method) {
        const frame_permutation permutation(row.pattern, method);
        // 64800 divides by the frame lengths 2, 3, 4 and 6, so the first count has no remainder
        // and the second has the longest one possible. The third is a short run with one byte left
        // over, and the last is less than a single frame.
        for (const std::size_t count : {std::size_t{64800}, std::size_t{64800} + length - 1,
                                        std::size_t{7} * length + 1, length - 1}) {
            SCOPED_TRACE(testing::Message()
                         << "count " << count << " method " << static_cast<int>(method));
            const bytes in = test::counting_bytes(count, 17);
            // The permutation works in place, so the input is kept apart for the comparison.
            bytes out = in;
            permutation.apply(out.data(), static_cast<std::int64_t>(count));
            // With 4-byte frames, 64803 bytes give whole = 64800 and three bytes that must not
            // move.
            const std::size_t whole = count - count % length;
            for (std::size_t at = 0; at < whole; ++at) {
                const std::size_t frame = at - at % length;
                const auto from = frame + static_cast<std::size_t>(row.after[at % length] - 1);
                ASSERT_EQ(out[at], in[from]) << "byte " << at;
            }
            for (std::size_t at = whole; at < count; ++at)
                ASSERT_EQ(out[at], in[at]) << "byte " << at;
        }
    }
}

// A split deals the reordered bytes out, even ones to one output and odd
// ones to the other; a join interleaves its two inputs and reorders the
// result. Both in one pass where the processor allows, so the counts fall
// around its periods (48 and 64 bytes) and a partial frame at the end.
TEST_P(pattern_table, dealt_out_and_interleaved_as_reordered) {
    const pattern_row& row = GetParam();
    const std::size_t length = row.after.size();
    for (const auto method : every_method) {
        const frame_permutation permutation(row.pattern, method);
        // The count need not be even or a multiple of the frame. 47 bytes of 4-byte frames are 44
        // reordered ones, two dealt out as they were read, and a last one without a partner.
        for (const std::size_t count :
             {std::size_t{0}, std::size_t{2}, std::size_t{47}, std::size_t{48}, std::size_t{64},
              std::size_t{7} * 48 + 5, std::size_t{5} * 64 + 3, std::size_t{64800} + length - 1,
              std::size_t{1036800}}) {
            SCOPED_TRACE(testing::Message()
                         << "count " << count << " method " << static_cast<int>(method));
            const bytes in = test::counting_bytes(count, 17);
            const std::size_t whole = count - count % length;
            // Starts as a copy of in so that the bytes after the last whole frame already hold
            // their expected values.
            bytes reordered = in;
            for (std::size_t at = 0; at < whole; ++at)
                reordered[at] = after_at(row, in, at);

            // apply_split takes a pointer it may write through, so it gets a copy; in is needed
            // again for the join below.
            bytes data = in;
            // One byte longer than the output, filled with a marker that shows a write past the
            // end. It also keeps the buffers from being empty when count is 0.
            bytes even(count / 2 + 1, 0xEE);
            bytes odd(count / 2 + 1, 0xEE);
            permutation.apply_split(data.data(), static_cast<std::int64_t>(count), even.data(),
                                    odd.data());
            for (std::size_t i = 0; i < count / 2; ++i) {
                ASSERT_EQ(even[i], reordered[2 * i]) << "even byte " << i;
                ASSERT_EQ(odd[i], reordered[2 * i + 1]) << "odd byte " << i;
            }
            EXPECT_EQ(even[count / 2], 0xEE) << "past the even bytes";
            EXPECT_EQ(odd[count / 2], 0xEE) << "past the odd bytes";

            // The two inputs of a join are the even and the odd bytes of in.
            const std::size_t pairs = count / 2;
            // Interleaving these two gives back the leading 2 * pairs bytes of in, so the join can
            // be checked against the same input as the split.
            bytes first, second;
            for (std::size_t i = 0; i < pairs; ++i) {
                first.push_back(in[2 * i]);
                second.push_back(in[2 * i + 1]);
            }
            bytes joined(2 * pairs + 1, 0xEE);
            permutation.apply_join(first.data(), second.data(),
                                   static_cast<std::int64_t>(pairs), joined.data());
            const bytes paired(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(2 * pairs));
            // The remainder is that of 2 * pairs, as * and % group from the left. A count of 47
            // gives 46 joined bytes, of which 44 are in whole 4-byte frames and the last two are
            // just interleaved.
            const std::size_t paired_whole = 2 * pairs - 2 * pairs % length;
            for (std::size_t at = 0; at < 2 * pairs; ++at)
                ASSERT_EQ(joined[at], at < paired_whole ? after_at(row, paired, at) : paired[at])
                    << "joined byte " << at;
            EXPECT_EQ(joined[2 * pairs], 0xEE) << "past the joined bytes";
        }
    }
}

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(all_rows, pattern_table, testing::ValuesIn(pattern_rows),
                         [](const testing::TestParamInfo<pattern_row>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(channel_mode, source_channels_only_decide_a_stereo_lr_output) {
    struct row {
        output_layout output;
        std::optional<source_layout> source;
        channel_mode_t mode;
    };
    // Two mono sources turn a stereo_lr output into a join, while the same sources leave mono
    // plain, dual_mono a split and stereo_rl a swap.
    const row rows[] = {
        {out_mono, none, mode_plain}, {out_mono, dual_in, mode_plain},  {dual_out, none, mode_split}, {dual_out, in_mono, mode_split},
        {dual_out, dual_in, mode_split},  {lr, none, mode_plain}, {lr, in_mono, mode_plain},  {lr, dual_in, mode_join},
        {lr, stereo_in, mode_plain},  {rl, none, mode_swap},  {rl, in_mono, mode_swap},   {rl, dual_in, mode_swap},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "output " << static_cast<int>(r.output) << " source "
                                        << (r.source ? static_cast<int>(*r.source) : -1));
        EXPECT_EQ(channel_mode_for(r.output, r.source), r.mode);
    }
}

TEST(frame_permutation, takes_only_permutations_of_1_to_7) {
    for (const char* pattern : {"1", "21", "7654321"}) {
        SCOPED_TRACE(pattern);
        EXPECT_NO_THROW(frame_permutation{pattern});
    }
    // Among these are a repeated digit, a gap, a digit below 1, a letter, and a full permutation
    // that is one digit too long. "1233" starts well and fails at its last digit, so checking the
    // beginning is not enough.
    for (const char* pattern : {"", "11", "13", "0", "2a", "12345678", "1233"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(frame_permutation{pattern}, std::logic_error);
    }
}

} // namespace
} // namespace sonmira
