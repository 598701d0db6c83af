/*
 * Checks that the engine's sample map reorders, splits, joins, byte-swaps and sign-flips audio
 * samples correctly, against byte-pattern permutations, literal bytes, plain loops and the map's
 * own frame-by-frame output. The tests that move samples share a path: raw_conversion builds a
 * conversion, the test adjusts it, plan_channels derives a plan, map_of makes the map from both,
 * and moved applies it. The conversion must be complete before planning, because plan and map both
 * derive from it. Further tests expect impossible maps and channel requests to be refused, and the
 * last stops a real run midway and compares the files it leaves.
 */
#include "block_transfer.h"
#include "channel_plan.h"
#include "frame_permutation.h"
#include "sample_map.h"
#include "run_entries.h"
#include "run_events.h"
#include "sonmira_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using bytes = std::vector<std::uint8_t>;

// The standard fixes the sequence of mt19937 for a given seed, so a failure repeats with the same
// bytes on every run and platform. The cast keeps the low 8 bits of each 32-bit number.
bytes noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    bytes data(count);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

// Runs the map over whole buffers, one per input and one per output.
std::vector<bytes> moved(const sample_map& map, const std::vector<bytes>& ins,
                         std::int64_t frames) {
    std::vector<const std::uint8_t*> in_at;
    for (const bytes& in : ins) in_at.push_back(in.data());
    std::vector<bytes> outs;
    // Each output is sized by its own frame width and filled with 0xEE beforehand, so bytes the
    // map leaves unwritten stay 0xEE and, almost surely, differ from what is expected.
    for (int o = 0; o < map.outputs(); ++o)
        outs.emplace_back(static_cast<std::size_t>(frames * map.out_frame_bytes(o)), 0xEE);
    std::vector<std::uint8_t*> out_at;
    for (bytes& out : outs) out_at.push_back(out.data());
    // The map sees bare pointers and a frame count, no sizes: every input must hold at least
    // frames times its frame width, which callers ensure by sizing from in_frame_bytes or by
    // literal data.
    map.apply(in_at.data(), out_at.data(), frames);
    return outs;
}

// Sets width, layouts and byte orders and leaves codings, channel order and join settings at their
// defaults; tests that need those assign them on the returned value. An empty source layout goes
// with channel counts that the caller hands to plan_channels instead.
conversion raw_conversion(int bits, output_layout out, std::optional<source_layout> in,
                          byte_order from, byte_order to) {
    conversion how;
    how.src_format = {.bits = static_cast<std::uint16_t>(bits), .order = from};
    how.src_layout = in;
    how.dst_layout = out;
    how.dst_order = to;
    return how;
}

// Two ways to one result: where a byte pattern serves, the sample map of the
// same conversion must move every byte where the pattern does, over enough
// frames to cross the map's passes.
TEST(sample_map, moves_frames_as_the_byte_patterns_do) {
    struct row {
        const char* name;
        int bits;
        output_layout out;
        std::optional<source_layout> in;
        bool swap;
        bool second_swapped; // a join's second source in the other byte order
    };
    const row rows[] = {
        {"16-bit mono", 16, output_layout::mono, source_layout::mono, true, false},
        {"24-bit stereo", 24, output_layout::stereo_lr, source_layout::stereo, true, false},
        {"16-bit R/L", 16, output_layout::stereo_rl, source_layout::stereo, false, false},
        {"24-bit R/L swapped", 24, output_layout::stereo_rl, source_layout::stereo, true, false},
        {"16-bit split", 16, output_layout::dual_mono, source_layout::stereo, false, false},
        {"24-bit split swapped", 24, output_layout::dual_mono, source_layout::stereo, true, false},
        {"16-bit join", 16, output_layout::stereo_lr, source_layout::dual_mono, false, false},
        {"24-bit join swapped", 24, output_layout::stereo_lr, source_layout::dual_mono, true,
         false},
        {"16-bit join of two byte orders", 16, output_layout::stereo_lr, source_layout::dual_mono,
         false, true},
    };
    // Even the narrowest row, 16-bit mono, makes 10000 bytes of this, and 24-bit stereo makes
    // 30000.
    constexpr std::int64_t frames = 5000;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        conversion how = raw_conversion(r.bits, r.out, r.in, byte_order::little,
                                        r.swap ? byte_order::big : byte_order::little);
        // The first source's order stays in src_format, and joined describes the sources after it.
        // Here the first is little-endian like the output and passes straight, while the second is
        // big-endian and has each sample's two bytes exchanged.
        if (r.second_swapped) how.joined = {{container::raw, byte_order::big}};
        const channel_plan plan = plan_channels(how, source_channels(how, 0));
        const std::optional<std::string> pattern = pattern_of(how, plan);
        // A row without a pattern would leave nothing to compare with, and the dereference below
        // needs a value, so the test ends here rather than going on.
        ASSERT_TRUE(pattern);
        const frame_permutation permutation(*pattern);
        const sample_map map = map_of(how, plan);

        std::vector<bytes> ins;
        // Each input gets its own seed, so a join that took samples from the wrong file could not
        // pass by having equal data.
        for (int i = 0; i < map.inputs(); ++i)
            ins.push_back(noise(static_cast<std::size_t>(frames * map.in_frame_bytes(i)), 7 + i));
        const std::vector<bytes> got = moved(map, ins, frames);

        std::vector<bytes> want;
        // The shape of the map picks the permutation's matching call: two inputs interleave into
        // one buffer of double size, two outputs share the input in halves, and a one-to-one
        // conversion is permuted in place.
        if (map.inputs() == 2) {
            want.emplace_back(ins[0].size() * 2);
            permutation.apply_join(ins[0].data(), ins[1].data(),
                                   static_cast<std::int64_t>(ins[0].size()), want[0].data());
        } else if (map.outputs() == 2) {
            // The split runs on a copy, so the noise in ins stays as the map saw it.
            bytes data = ins[0];
            want.assign(2, bytes(data.size() / 2));
            permutation.apply_split(data.data(), static_cast<std::int64_t>(data.size()),
                                    want[0].data(), want[1].data());
        } else {
            want.push_back(ins[0]);
            permutation.apply(want[0].data(), static_cast<std::int64_t>(want[0].size()));
        }
        EXPECT_EQ(got, want);
    }
}

// What only the map does: wider samples, more channels, the sign flip.
TEST(sample_map, moves_what_no_byte_pattern_does) {
    // One buffer per input file in ins and one per output file in outs, written byte by byte so
    // the expected result depends on no engine code.
    struct row {
        const char* name;
        conversion how;
        std::uint16_t channels;
        std::vector<bytes> ins;
        std::vector<bytes> outs;
    };
    // Signed and unsigned samples of one width differ by half the range, which is the same as
    // inverting the top bit: 0x00 becomes 0x80 and 0xFF becomes 0x7F.
    conversion to_wav8 = raw_conversion(8, output_layout::mono, source_layout::mono,
                                        byte_order::little, byte_order::little);
    to_wav8.dst_coding = sample_coding::unsigned_int;
    // Combines the flip with a byte swap. The bytes 34 92 are 0x9234 little-endian; without the
    // top bit that is 0x1234, stored big-endian as 12 34.
    conversion unsigned16 = raw_conversion(16, output_layout::mono, source_layout::mono,
                                           byte_order::little, byte_order::big);
    unsigned16.src_format.coding = sample_coding::unsigned_int;
    // In a little-endian 24-bit sample the sign sits in the third byte, so only that one changes:
    // 01 02 03 becomes 01 02 83.
    conversion to_unsigned24 = raw_conversion(24, output_layout::mono, source_layout::mono,
                                              byte_order::little, byte_order::little);
    to_unsigned24.dst_coding = sample_coding::unsigned_int;
    conversion reordered4 = raw_conversion(16, output_layout::stereo_lr, std::nullopt,
                                          byte_order::little, byte_order::little);
    // Channels are numbered from 1, and entry k names the input channel that fills output place k,
    // so a frame 1 2 3 4 comes out as 4 1 3 2.
    reordered4.channel_order = {4, 1, 3, 2};
    // With the coding equal on both sides no bit is flipped, only each sample's four bytes are
    // reversed. The dual_mono layout gives one output per channel, here four and not two.
    conversion split_float = raw_conversion(32, output_layout::dual_mono, std::nullopt,
                                            byte_order::little, byte_order::big);
    split_float.src_format.coding = split_float.dst_coding = sample_coding::ieee_float;
    conversion join_doubles = raw_conversion(64, output_layout::stereo_lr,
                                             source_layout::dual_mono, byte_order::big,
                                             byte_order::big);
    join_doubles.join_count = 3;
    // One entry for each source after the first, so two for a join of three. The output is
    // big-endian: the first and third files pass unchanged, and the second is reversed from 11..18
    // to 18..11.
    join_doubles.joined = {{container::raw, byte_order::little}, {container::raw, byte_order::big}};
    conversion third_of_four = raw_conversion(16, output_layout::stereo_lr, std::nullopt,
                                              byte_order::little, byte_order::little);
    // Fewer entries than channels means the rest are dropped: each 8-byte input frame shrinks to
    // the 2 bytes of channel 3.
    third_of_four.channel_order = {3};
    conversion mono_twice = raw_conversion(16, output_layout::mono, source_layout::mono,
                                           byte_order::little, byte_order::little);
    // A channel may be named more than once; the mono samples 1 2 and 3 4 each appear twice in a
    // row, so output frames are twice as wide as input frames.
    mono_twice.channel_order = {1, 1};
    conversion split_3_4 = raw_conversion(16, output_layout::dual_mono, std::nullopt,
                                          byte_order::little, byte_order::big);
    // A split with an order makes one output per entry. Channel 3 of the first frame is the bytes
    // 5 6, which reach the first output swapped as 6 5.
    split_3_4.channel_order = {3, 4};

    const row rows[] = {
        {"8-bit signed to unsigned: the top bit", to_wav8, 1,
         {{0x00, 0x7F, 0x80, 0xFF}}, {{0x80, 0xFF, 0x00, 0x7F}}},
        {"16-bit unsigned to signed big-endian", unsigned16, 1,
         {{0x00, 0x00, 0xFF, 0xFF, 0x34, 0x92}}, {{0x80, 0x00, 0x7F, 0xFF, 0x12, 0x34}}},
        {"24-bit signed to unsigned little-endian", to_unsigned24, 1,
         {{0x01, 0x02, 0x03, 0x01, 0x02, 0x83}}, {{0x01, 0x02, 0x83, 0x01, 0x02, 0x03}}},
        {"four channels reordered 4,1,3,2", reordered4, 4,
         {{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
         {{4, 4, 1, 1, 3, 3, 2, 2, 8, 8, 5, 5, 7, 7, 6, 6}}},
        {"32-bit float in four channels split and swapped", split_float, 4,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
         {{4, 3, 2, 1}, {8, 7, 6, 5}, {12, 11, 10, 9}, {16, 15, 14, 13}}},
        {"three 64-bit mono files joined, the second little-endian", join_doubles, 1,
         {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}, {21, 22, 23, 24, 25, 26, 27, 28}},
         {{1, 2, 3, 4, 5, 6, 7, 8, 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28}}},
        {"channel 3 of four picked into one", third_of_four, 4,
         {{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}}, {{3, 3, 7, 7}}},
        {"a mono channel taken twice", mono_twice, 1, {{1, 2, 3, 4}}, {{1, 2, 1, 2, 3, 4, 3, 4}}},
        {"channels 3 and 4 of four split and swapped", split_3_4, 4,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, {{6, 5, 14, 13}, {8, 7, 16, 15}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const channel_plan plan = plan_channels(r.how, r.channels);
        // Guards the choice of rows: a conversion that a byte pattern could serve belongs in the
        // test above, where the two ways are compared.
        EXPECT_FALSE(pattern_of(r.how, plan));
        const sample_map map = map_of(r.how, plan);
        // The frame count comes from the first input alone, so all inputs of a row must hold
        // equally many frames. For the reordered row it is 16 bytes over 8-byte frames, which
        // makes 2.
        const std::int64_t frames =
            static_cast<std::int64_t>(r.ins[0].size()) / map.in_frame_bytes(0);
        EXPECT_EQ(moved(map, r.ins, frames), r.outs);
    }
}

// Long runs of frames go the processor's widest way where it has one; a
// frame at a time goes sample by sample. Both must agree to the byte.
TEST(sample_map, many_frames_at_once_as_one_at_a_time) {
    struct row {
        const char* name;
        int bits;
        output_layout out;
        std::optional<source_layout> in;
        std::uint16_t channels;
        // Empty takes the channels as they come. With {40, 2, 40} the split has three outputs, the
        // first and third alike; channel 40 of a 16-bit frame starts at byte 78.
        std::vector<std::uint16_t> order;
        // Rows that join nothing carry 2 here, and just the rows above 2 get an explicit joined
        // list below.
        std::uint16_t join_count;
        bool to_unsigned;
    };
    const row rows[] = {
        {"8-bit, four channels split, signed to unsigned", 8, output_layout::dual_mono,
         std::nullopt, 4, {}, 2, true},
        {"24-bit, three channels reordered and flipped", 24, output_layout::stereo_lr,
         std::nullopt, 3, {2, 3, 1}, 2, true},
        {"16-bit, five files joined in another order", 16, output_layout::stereo_lr,
         source_layout::dual_mono, 1, {5, 1, 4, 2, 3}, 5, false},
        {"32-bit, two channels swapped", 32, output_layout::stereo_rl, std::nullopt, 2, {}, 2,
         false},
        // Channels picked: output frames narrower and wider than the input's.
        {"16-bit, one channel of eight", 16, output_layout::stereo_lr, std::nullopt, 8, {3}, 2,
         false},
        {"24-bit, a mono channel taken four times", 24, output_layout::mono, source_layout::mono,
         1, {1, 1, 1, 1}, 2, false},
        {"8-bit, channels 3 and 4 of eight split", 8, output_layout::dual_mono, std::nullopt, 8,
         {3, 4}, 2, true},
        {"32-bit, two channels taken as eight", 32, output_layout::stereo_lr, std::nullopt, 2,
         {1, 2, 2, 1, 1, 2, 2, 1}, 2, false},
        // Shares of one length filling the register, taken in tiles of
        // periods: the outputs' side, the inputs' side, and 64 of a byte.
        {"16-bit, eight channels split", 16, output_layout::dual_mono, std::nullopt, 8, {}, 2,
         false},
        {"16-bit, eight files joined in another order", 16, output_layout::stereo_lr,
         source_layout::dual_mono, 1, {8, 1, 7, 2, 6, 3, 5, 4}, 8, false},
        {"8-bit, sixty-four channels split, signed to unsigned", 8, output_layout::dual_mono,
         std::nullopt, 64, {}, 2, true},
        {"32-bit, two channels split", 32, output_layout::dual_mono, std::nullopt, 2, {}, 2,
         false},
        // Frames of whole registers split a register's worth at a time.
        {"16-bit, sixty-four channels split", 16, output_layout::dual_mono, std::nullopt, 64, {},
         2, false},
        {"32-bit, thirty-two channels split, signed to unsigned", 32, output_layout::dual_mono,
         std::nullopt, 32, {}, 2, true},
        {"16-bit, channels 40, 2 and 40 of sixty-four split", 16, output_layout::dual_mono,
         std::nullopt, 64, {40, 2, 40}, 2, false},
    };
    // An odd count cannot be used up in groups of 2, 4, 8 or 16 frames, so a wide path is left
    // with a remainder that it must finish correctly too.
    constexpr std::int64_t frames = 999;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Source little-endian, output big-endian: beyond 8 bits the samples of the first source
        // are swapped as well as moved, so wide and narrow paths have to agree on the bytes inside
        // a sample too.
        conversion how = raw_conversion(r.bits, r.out, r.in, byte_order::little, byte_order::big);
        how.channel_order = r.order;
        how.join_count = r.join_count;
        if (r.to_unsigned) how.dst_coding = sample_coding::unsigned_int;
        // The added files are already big-endian like the output while the first is little-endian.
        // In the five-file row file 1 is swapped and files 2 to 5 are not, so one map has to treat
        // its inputs differently.
        if (r.join_count > 2)
            how.joined.assign(r.join_count - 1u, {container::raw, byte_order::big});
        const sample_map map = map_of(how, plan_channels(how, r.channels));
        std::vector<bytes> ins;
        for (int i = 0; i < map.inputs(); ++i)
            ins.push_back(noise(static_cast<std::size_t>(frames * map.in_frame_bytes(i)), 11 + i));
        const std::vector<bytes> at_once = moved(map, ins, frames);

        std::vector<bytes> one_by_one(at_once.size());
        // Cuts the same input into single frames, gives each its own small buffers and appends
        // what comes out. A one-frame call leaves no neighbouring frames to take together, and the
        // concatenation must equal the long run.
        for (std::int64_t f = 0; f < frames; ++f) {
            std::vector<bytes> frame_in;
            for (int i = 0; i < map.inputs(); ++i) {
                // Each input advances by its own frame width, so frame f starts at f times that
                // many bytes.
                const auto at = ins[static_cast<std::size_t>(i)].begin() + f * map.in_frame_bytes(i);
                frame_in.emplace_back(at, at + map.in_frame_bytes(i));
            }
            const std::vector<bytes> frame_out = moved(map, frame_in, 1);
            for (std::size_t o = 0; o < frame_out.size(); ++o)
                one_by_one[o].insert(one_by_one[o].end(), frame_out[o].begin(), frame_out[o].end());
        }
        EXPECT_EQ(at_once, one_by_one);
    }
}

// A map whose samples keep their places turns them where they lie, in one
// pass: as its moves into another buffer would, over runs that end inside
// a register and on its edge alike, whatever the width.
TEST(sample_map, turns_samples_that_keep_their_places_where_they_lie) {
    struct row {
        const char* name;
        conversion how;
        std::uint16_t channels;
        bytes in;
        bytes out;
    };
    // The byte orders differ, yet a sample of one byte has nothing to swap, so the sign flip is
    // the whole change.
    conversion to_aiff8 = raw_conversion(8, output_layout::stereo_lr, std::nullopt,
                                         byte_order::little, byte_order::big);
    to_aiff8.src_format.coding = sample_coding::unsigned_int;
    conversion unsigned16 = raw_conversion(16, output_layout::mono, source_layout::mono,
                                           byte_order::little, byte_order::big);
    unsigned16.src_format.coding = sample_coding::unsigned_int;
    // Same order on both sides, so just the byte holding the sign changes: FF 7F, which is 0x7FFF,
    // becomes FF FF.
    conversion to_unsigned16 = raw_conversion(16, output_layout::stereo_lr, std::nullopt,
                                              byte_order::little, byte_order::little);
    to_unsigned16.dst_coding = sample_coding::unsigned_int;
    conversion to_unsigned24 = raw_conversion(24, output_layout::mono, source_layout::mono,
                                              byte_order::little, byte_order::little);
    to_unsigned24.dst_coding = sample_coding::unsigned_int;
    // Big-endian samples keep their sign in the first byte, so 01 02 03 04 turns into 81 02 03 04,
    // unlike the little-endian rows, where the last byte changes.
    conversion to_unsigned32 = raw_conversion(32, output_layout::mono, source_layout::mono,
                                              byte_order::big, byte_order::big);
    to_unsigned32.dst_coding = sample_coding::unsigned_int;
    const row rows[] = {
        {"8-bit unsigned little-endian stereo to signed big-endian", to_aiff8, 2,
         {0x00, 0x7F, 0x80, 0xFF}, {0x80, 0xFF, 0x00, 0x7F}},
        {"16-bit unsigned to signed big-endian", unsigned16, 1,
         {0x00, 0x00, 0xFF, 0xFF, 0x34, 0x92}, {0x80, 0x00, 0x7F, 0xFF, 0x12, 0x34}},
        {"16-bit stereo signed to unsigned, same order", to_unsigned16, 2,
         {0x00, 0x00, 0xFF, 0x7F, 0x34, 0x92, 0x01, 0x80}, {0x00, 0x80, 0xFF, 0xFF, 0x34, 0x12, 0x01, 0x00}},
        {"24-bit signed to unsigned little-endian", to_unsigned24, 1,
         {0x01, 0x02, 0x03, 0x01, 0x02, 0x83}, {0x01, 0x02, 0x83, 0x01, 0x02, 0x03}},
        {"32-bit big-endian signed to unsigned", to_unsigned32, 1,
         {0x01, 0x02, 0x03, 0x04, 0x81, 0x02, 0x03, 0x04}, {0x81, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const sample_map map = map_of(r.how, plan_channels(r.how, r.channels));
        // Turning in place is meant for maps that keep places, so the rest of the row makes no
        // sense without this.
        ASSERT_TRUE(map.keeps_places());
        bytes turned = r.in;
        // One frame width serves input and output, since samples are overwritten where they lie.
        // The 16-bit stereo row has 8 bytes in 4-byte frames, so 2 frames.
        map.turn(turned.data(), static_cast<std::int64_t>(turned.size()) / map.frame_bytes());
        EXPECT_EQ(turned, r.out);
        // With frames of 2 to 4 bytes, 999 of them never fill a whole number of 16-byte registers
        // (1998 bytes leave 14 over), while 4096 of them always end on a 64-byte boundary.
        for (const std::int64_t frames : {std::int64_t{999}, std::int64_t{4096}}) {
            SCOPED_TRACE(frames);
            const bytes in = noise(static_cast<std::size_t>(frames * map.frame_bytes()), 23);
            // The turn overwrites its buffer, so it gets a copy and in stays intact for the move
            // it is compared with.
            bytes long_turned = in;
            map.turn(long_turned.data(), frames);
            EXPECT_EQ(long_turned, moved(map, {in}, frames)[0]);
        }
    }
    // Samples moved elsewhere are no turn's.
    conversion swapped = raw_conversion(16, output_layout::stereo_rl, std::nullopt,
                                        byte_order::little, byte_order::little);
    swapped.dst_coding = sample_coding::unsigned_int;
    EXPECT_FALSE(map_of(swapped, plan_channels(swapped, 2)).keeps_places());
}

// Mono 16-bit files joined with nothing swapped or flipped go the plain
// interleaving loop's way: every output sample is its input's, in the order
// asked for, over runs that end inside a register and on its edge.
TEST(sample_map, joins_mono_16_bit_files_sample_by_sample) {
    struct row {
        std::uint16_t files;
        std::vector<std::uint16_t> order; // empty: as given
    };
    // Covers two, four and eight files as well as three, whose 6-byte output frames do not divide
    // a register evenly, with both natural and shuffled orders.
    const row rows[] = {{2, {}}, {2, {2, 1}}, {4, {}}, {8, {}}, {8, {8, 1, 7, 2, 6, 3, 5, 4}}, {3, {}}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.files << " files");
        conversion how = raw_conversion(16, output_layout::stereo_lr, source_layout::dual_mono,
                                        byte_order::little, byte_order::little);
        how.join_count = r.files;
        how.channel_order = r.order;
        // The first file is described by src_format, so the list is one shorter than the number of
        // files. All orders equal the output's, which keeps any swap out of the map.
        how.joined.assign(r.files - 1u, {container::raw, byte_order::little});
        const sample_map map = map_of(how, plan_channels(how, 1));
        ASSERT_EQ(map.inputs(), r.files);
        // A single frame is the shortest run, with just 2 bytes from each file; 999 leaves a
        // remainder, and 1024 gives 2048 bytes per file with none.
        for (const std::int64_t frames : {std::int64_t{1}, std::int64_t{999}, std::int64_t{1024}}) {
            SCOPED_TRACE(frames);
            std::vector<bytes> ins;
            for (int i = 0; i < r.files; ++i)
                ins.push_back(noise(static_cast<std::size_t>(2 * frames), 31 + static_cast<unsigned>(i)));
            // The expected bytes are built by a plain loop over frames and places, without the
            // channel plan or the map.
            bytes want;
            for (std::int64_t f = 0; f < frames; ++f)
                for (int k = 0; k < r.files; ++k) {
                    // Place k reads file order[k], less 1 because files are numbered from 1 and
                    // ins from 0. With {8, 1, 7, ...} the first sample of each output frame comes
                    // from ins[7].
                    const bytes& in = ins[r.order.empty() ? static_cast<std::size_t>(k)
                                                          : r.order[static_cast<std::size_t>(k)] - 1u];
                    want.insert(want.end(), {in[static_cast<std::size_t>(2 * f)],
                                             in[static_cast<std::size_t>(2 * f + 1)]});
                }
            EXPECT_EQ(moved(map, ins, frames)[0], want);
        }
    }
    // Two literal frames of two files, the second first.
    conversion two = raw_conversion(16, output_layout::stereo_lr, source_layout::dual_mono,
                                    byte_order::little, byte_order::little);
    // Each output frame starts with the second file's sample: 5 6 before 1 2, then 7 8 before 3 4.
    two.channel_order = {2, 1};
    const sample_map map = map_of(two, plan_channels(two, 1));
    EXPECT_EQ(moved(map, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 2)[0], (bytes{5, 6, 1, 2, 7, 8, 3, 4}));
}

// A map the channel plans could never make is the program's fault, told
// apart from what a user did wrong: not a sonmira_error.
TEST(sample_map, refuses_a_map_no_plan_makes_as_a_fault_of_the_program) {
    // In a sample_move the four numbers are input, channel within it, output and channel within
    // that, counted from 0 here, unlike the channel orders, which count from 1. With two input
    // channels, 2 is therefore already too high.
    struct row {
        const char* name;
        int sample_bytes;
        std::vector<std::uint16_t> in_channels;
        std::vector<std::uint16_t> out_channels;
        std::vector<sample_move> moves;
    };
    // Sixty-four outputs are accepted, as a split further up shows, so the last row sits just past
    // the limit. It has no moves, so the number of outputs alone has to be refused.
    const row rows[] = {
        {"samples of 5 bytes", 5, {1}, {1}, {{0, 0, 0, 0}}},
        {"an input channel past the frame", 2, {2}, {1}, {{0, 2, 0, 0}}},
        {"an output past the outputs", 2, {1}, {1}, {{0, 0, 1, 0}}},
        {"65 outputs", 2, {65}, std::vector<std::uint16_t>(65, 1), {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The constructor itself must throw, so no invalid map ever comes to exist. EXPECT_THROW
        // would also accept a class derived from logic_error.
        EXPECT_THROW(sample_map(r.sample_bytes, r.in_channels, r.out_channels, r.moves, {}),
                     std::logic_error);
    }
}

// Channel requests that a source cannot meet are reported as a sonmira_error. Its kind tells an
// order naming a missing channel, 0 included, from a layout that does not suit the channel count,
// and its detail gives the source's count as text.
TEST(channel_plan, refuses_what_the_channels_do_not_allow) {
    struct row {
        const char* name;
        output_layout out;
        std::optional<source_layout> in;
        std::vector<std::uint16_t> order;
        std::uint16_t channels;
        error_kind kind;
    };
    const row rows[] = {
        {"an order past the last channel", output_layout::stereo_lr, std::nullopt, {1, 2, 4}, 3,
         error_kind::channel_not_in_source},
        {"a split's order past the last channel", output_layout::dual_mono, std::nullopt, {4}, 3,
         error_kind::channel_not_in_source},
        {"an order naming channel 0", output_layout::stereo_lr, std::nullopt, {0, 1}, 2,
         error_kind::channel_not_in_source},
        {"R/L of six channels", output_layout::stereo_rl, std::nullopt, {}, 6,
         error_kind::channels_unfit},
        {"a join of stereo files", output_layout::stereo_lr, source_layout::dual_mono, {}, 2,
         error_kind::channels_unfit},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        conversion how =
            raw_conversion(16, r.out, r.in, byte_order::little, byte_order::little);
        how.channel_order = r.order;
        // A hand-written try is used because the kind and detail of the exception are compared. An
        // exception of another type passes this catch and fails the test in gtest.
        try {
            plan_channels(how, r.channels);
            ADD_FAILURE() << "not refused";
        } catch (const sonmira_error& error) {
            EXPECT_EQ(error.kind(), r.kind);
            EXPECT_EQ(error.detail(), std::to_string(r.channels));
        }
    }
}

} // namespace
} // namespace sonmira

namespace sonmira {
namespace {

// Stops the run after so many blocks.
class stop_after : public run_events {
public:
    // The count must be at least 1: it is lowered before the comparison, so starting from 0 it
    // would go to -1 and miss the stop.
    explicit stop_after(int blocks) : left_(blocks) {}
    void block_moved(std::int64_t, std::int64_t) override {
        // The comparison is with exactly 0, so the request is made once, during the report of the
        // last allowed block; later reports only take the count below zero.
        if (--left_ == 0) stop_requested = 1;
    }

private:
    int left_;
};

// The samples move through a map in strides of many blocks: a stop after a
// block keeps, in every output, exactly the frames of the blocks reported,
// each where it belongs, however the stride had laid them out.
TEST(sample_map_run, a_stop_inside_a_stride_keeps_whole_frames_of_the_blocks_reported) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "sonmira-map-stop";
    // A failed ASSERT returns before the cleanup at the end, so files of an earlier run may still
    // lie here and are cleared first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Three channels of 16 bits: 6-byte frames, a split into three files,
    // about 90 blocks: the strides have grown to four blocks by the 25th.
    constexpr int channels = 3;
    // A million frames of 6 bytes, far more than the 27 blocks allowed, so the run cannot finish
    // before the stop.
    const bytes source = noise(6 * 1000000, 3);
    const std::string path = (dir / "three.raw").string();
    {
        // The braces around the stream close it, and so flush the file, before the run opens it
        // for reading.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(source.data()),
                  static_cast<std::streamsize>(source.size()));
    }
    std::vector<run_entry> entries(1);
    entries[0].sources = {path};
    entries[0].how = raw_conversion(16, output_layout::dual_mono, std::nullopt,
                                    byte_order::little, byte_order::big);
    // A raw file has no header to state its channels, so the entry has to tell that there are
    // three.
    entries[0].how.edit().src_channels = channels;
    entries[0].outputs = output_names(dir.string() + "/", path, ".out", mode_split, channels);
    ASSERT_EQ(entries[0].outputs.size(), 3u);

    // By block 27 the strides span several blocks, so the stop comes while later blocks of the
    // same stride may already have been handled.
    stop_after events(27);
    const run_outcome outcome = run_entries(entries, events);
    ASSERT_EQ(outcome.result, run_result::stopped);
    // Blocks are counted in input bytes. At 64800 bytes a block, 27 blocks are 1749600 bytes, or
    // 291600 frames of 6 bytes, and each output then holds 583200 bytes.
    const std::int64_t frames = 27 * block_size / (2 * channels);
    for (int c = 0; c < channels; ++c) {
        SCOPED_TRACE(entries[0].outputs[static_cast<std::size_t>(c)]);
        std::ifstream in(entries[0].outputs[static_cast<std::size_t>(c)], std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration, and the
        // streambuf iterators read every byte, whitespace included.
        const bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An exact size catches both errors: frames kept from blocks never reported, and reported
        // frames that were lost.
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), 2 * frames);
        for (std::int64_t f = 0; f < frames; ++f) {
            // Offset of this channel's sample in the interleaved source: frame 1 of channel index
            // 2 is at 6 + 4 = 10. The output is big-endian, so its bytes 2 and 3 must be source
            // bytes 11 and 10.
            const std::size_t at = static_cast<std::size_t>(f * 2 * channels + 2 * c);
            // ASSERT rather than EXPECT, so a misplaced run of samples ends the test at its first
            // wrong frame instead of printing hundreds of thousands of failures.
            ASSERT_EQ(got[static_cast<std::size_t>(2 * f)], source[at + 1]) << f;
            ASSERT_EQ(got[static_cast<std::size_t>(2 * f + 1)], source[at]) << f;
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sonmira
