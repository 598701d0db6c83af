/*
 * Checks the conversion engine from its settings to the bytes it writes. The first tests call the
 * setting checks directly and touch no files. The rest write small sources into temporary
 * directories, turn a request into entries, run them with a run_log listening, and then compare
 * the outcome, the recorded events, and the names, sizes or contents of what was written. The stop
 * tests also go through stop_requested, a flag the engine and the tests share, so they check that
 * it is back at 0 when the run returns. Without that, one case could stop the next.
 */
#include "conv_settings.h"
#include "conversion.h"
#include "run_entries.h"
#include "run_events.h"
#include "run_log.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::names_in;

// ---- checks ---------------------------------------------------------------

// Every setting a request lacks, in the order a front end asks for them one
// at a time: a front end can name them all in one message.
TEST(run_checks, a_request_names_every_setting_it_lacks_in_the_order_they_are_asked_for) {
    using enum missing_setting;
    // The base for the table below: a request that lacks nothing. A case changes a copy of it, so
    // its expected list holds just what that change took away, except in the cases that clear the
    // whole request first.
    conversion_request complete;
    complete.src_container = container::raw;
    complete.bits = 16;
    complete.src_layout = source_layout::mono;
    complete.src_order = byte_order::big;
    complete.dst_container = container::wav;
    complete.dst_layout = output_layout::mono;
    complete.dst_order = byte_order::little;
    complete.rate_hz = 44100;
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing. A
        // lambda with a capture would not convert to it.
        void (*change)(conversion_request&);
        // The number of source files matters only to the pairs check: a join with an odd number of
        // files leaves one without a partner.
        std::size_t sources;
        // Compared as a vector, so the order is part of what is expected, not just which settings
        // are named.
        std::vector<missing_setting> missing;
    } cases[] = {
        {"nothing chosen", [](conversion_request& r) { r = {}; }, 1,
         {bits, rate, dst_container, dst_layout, byte_order, src_container}},
        {"a u-law source has a width and no byte order",
         [](conversion_request& r) {
             // Clearing the request drops the width too, yet bits is not expected: the coding
             // alone settles it. Against the case above, bits and byte_order leave the list and
             // the other four stay in the same order.
             r = {};
             r.coding = sample_coding::mu_law;
         },
         1, {rate, dst_container, dst_layout, src_container}},
        {"8 bits chosen: no byte order either",
         [](conversion_request& r) {
             // Both orders are removed and still nothing is missing, since a sample of one byte
             // has no bytes to order. The width decides this, not the containers.
             r.src_order.reset();
             r.dst_order.reset();
             r.bits = 8;
         },
         1, {}},
        {"a raw output needs no rate",
         [](conversion_request& r) {
             // Two things are tested together: the missing rate goes unreported because the output
             // is raw, and the layout is named before the byte order although the source's order
             // was cleared first.
             r.dst_container = container::raw;
             r.rate_hz.reset();
             r.src_order.reset();
             r.dst_layout.reset();
         },
         1, {dst_layout, byte_order}},
        {"the output's byte order alone", [](conversion_request& r) { r.dst_order.reset(); }, 1,
         {byte_order}},
        {"a WAV output without a rate", [](conversion_request& r) { r.rate_hz.reset(); }, 1,
         {rate}},
        {"the source's byte order alone", [](conversion_request& r) { r.src_order.reset(); }, 1,
         {byte_order}},
        {"three files to join in pairs, and no source type",
         [](conversion_request& r) {
             // Three files cannot be split into left and right pairs, so pairs is reported, and it
             // comes ahead of the source container. With the container missing as well, the case
             // fixes the order of the two.
             r.src_layout = source_layout::dual_mono;
             r.dst_layout = output_layout::stereo_lr;
             r.src_container.reset();
         },
         3, {pairs, src_container}},
        {"three mono files swapped need no pairs",
         [](conversion_request& r) {
             // The same three files as above, with only the output layout different. The
             // right-left layout does not make this a join, so an odd count is accepted.
             r.src_layout = source_layout::dual_mono;
             r.dst_layout = output_layout::stereo_rl;
             r.src_container.reset();
         },
         3, {src_container}},
        {"pairs are not counted before the layout is chosen",
         [](conversion_request& r) {
             // Whether files are joined depends on both layouts. With the output layout unknown,
             // the odd count cannot be judged yet, and only the layout is asked for.
             r.src_layout = source_layout::dual_mono;
             r.dst_layout.reset();
         },
         3, {dst_layout}},
        {"everything chosen", [](conversion_request&) {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one case's change from leaking into the next.
        conversion_request request = complete;
        c.change(request);
        // The two functions must agree: a front end that asks one setting at a time has to meet
        // them in the order the full list gives. The empty list is handled apart because front()
        // on an empty vector is undefined.
        EXPECT_EQ(all_missing(request, c.sources), c.missing);
        // One at a time, the first of them.
        EXPECT_EQ(first_missing(request, c.sources),
                  c.missing.empty() ? std::nullopt : std::optional(c.missing.front()));
    }
}

// A typed rate counts only as a whole number a header can carry.
TEST(run_checks, a_typed_rate_is_a_whole_number_from_1_to_the_largest_a_header_holds) {
    // Signs, spaces, fractions and exponents are refused even where the number itself would do.
    // The last two are pure digits but too large: 2147483648 is one more than a signed 32-bit
    // value holds, and the twenty nines do not fit in 64 bits either, so an overflow must not wrap
    // round to a rate that looks valid.
    for (const char* refused : {"", "0", "-44100", "+44100", " 44100", "44100 ", "44100.5", "4e4",
                                "2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(rate_from_text(refused), std::nullopt);
    }
    // Both ends of the accepted range and a value between them. 2147483647 is the largest signed
    // 32-bit value, one below the first number refused above for its size.
    const struct {
        const char* text;
        std::int32_t rate_hz;
    } taken[] = {{"1", 1}, {"22050", 22050}, {"2147483647", 2147483647}};
    for (const auto& c : taken) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rate_from_text(c.text), c.rate_hz);
    }
}

// ---- every mode end to end --------------------------------------------------

struct output_bytes {
    // Relative to the output directory, with the extension and any "_L" or "_R" already in it.
    const char* name;
    bytes content;
};

// One row of the table: a conversion, the bytes it is given and the exact files it must leave. The
// rows number their bytes so that a move can be read off: the high digit is the sample, the low
// digit the byte within it, so 0x21 is the first byte of the second sample.
struct mode_case {
    const char* name;
    std::uint16_t bits;
    source_layout src_layout;
    output_layout dst_layout;
    bool swap; // the output's byte order is the other
    std::vector<bytes> sources; // named s.raw, or p.raw and q.raw for a pair
    std::vector<output_bytes> outputs;
};

// Each mode appears with and without a byte swap, at both widths. For example, swap24_byteswap
// starts with 11 12 13 21 22 23: exchanging the two samples gives 21 22 23 11 12 13, and reversing
// the bytes inside each gives 23 22 21 13 12 11. For join16, p supplies samples 1 and 3 and q
// samples 2 and 4, which interleave to 1 2 3 4.
const mode_case mode_cases[] = {
    {"plain16",
     16,
     source_layout::stereo,
     output_layout::mono,
     false,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}}}},
    {"plain16_byteswap",
     16,
     source_layout::stereo,
     output_layout::mono,
     true,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x12, 0x11, 0x22, 0x21, 0x32, 0x31, 0x42, 0x41}}}},
    {"swap16",
     16,
     source_layout::stereo,
     output_layout::stereo_rl,
     false,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x21, 0x22, 0x11, 0x12, 0x41, 0x42, 0x31, 0x32}}}},
    {"swap16_byteswap",
     16,
     source_layout::stereo,
     output_layout::stereo_rl,
     true,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x22, 0x21, 0x12, 0x11, 0x42, 0x41, 0x32, 0x31}}}},
    {"split16",
     16,
     source_layout::stereo,
     output_layout::dual_mono,
     false,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw_L.out", {0x11, 0x12, 0x31, 0x32}}, {"s.raw_R.out", {0x21, 0x22, 0x41, 0x42}}}},
    {"split16_byteswap",
     16,
     source_layout::stereo,
     output_layout::dual_mono,
     true,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw_L.out", {0x12, 0x11, 0x32, 0x31}}, {"s.raw_R.out", {0x22, 0x21, 0x42, 0x41}}}},
    {"join16",
     16,
     source_layout::dual_mono,
     output_layout::stereo_lr,
     false,
     {{0x11, 0x12, 0x31, 0x32}, {0x21, 0x22, 0x41, 0x42}},
     {{"q.raw.out", {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}}}},
    {"join16_byteswap",
     16,
     source_layout::dual_mono,
     output_layout::stereo_lr,
     true,
     {{0x11, 0x12, 0x31, 0x32}, {0x21, 0x22, 0x41, 0x42}},
     {{"q.raw.out", {0x12, 0x11, 0x22, 0x21, 0x32, 0x31, 0x42, 0x41}}}},
    {"plain24",
     24,
     source_layout::stereo,
     output_layout::stereo_lr,
     false,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}}}},
    {"plain24_byteswap",
     24,
     source_layout::stereo,
     output_layout::stereo_lr,
     true,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x13, 0x12, 0x11, 0x23, 0x22, 0x21, 0x33, 0x32, 0x31, 0x43, 0x42, 0x41}}}},
    {"swap24",
     24,
     source_layout::stereo,
     output_layout::stereo_rl,
     false,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x21, 0x22, 0x23, 0x11, 0x12, 0x13, 0x41, 0x42, 0x43, 0x31, 0x32, 0x33}}}},
    {"swap24_byteswap",
     24,
     source_layout::stereo,
     output_layout::stereo_rl,
     true,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x23, 0x22, 0x21, 0x13, 0x12, 0x11, 0x43, 0x42, 0x41, 0x33, 0x32, 0x31}}}},
    {"split24",
     24,
     source_layout::stereo,
     output_layout::dual_mono,
     false,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw_L.out", {0x11, 0x12, 0x13, 0x31, 0x32, 0x33}},
      {"s.raw_R.out", {0x21, 0x22, 0x23, 0x41, 0x42, 0x43}}}},
    {"split24_byteswap",
     24,
     source_layout::stereo,
     output_layout::dual_mono,
     true,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw_L.out", {0x13, 0x12, 0x11, 0x33, 0x32, 0x31}},
      {"s.raw_R.out", {0x23, 0x22, 0x21, 0x43, 0x42, 0x41}}}},
    {"join24",
     24,
     source_layout::dual_mono,
     output_layout::stereo_lr,
     false,
     {{0x11, 0x12, 0x13, 0x31, 0x32, 0x33}, {0x21, 0x22, 0x23, 0x41, 0x42, 0x43}},
     {{"q.raw.out", {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}}}},
    {"join24_byteswap",
     24,
     source_layout::dual_mono,
     output_layout::stereo_lr,
     true,
     {{0x11, 0x12, 0x13, 0x31, 0x32, 0x33}, {0x21, 0x22, 0x23, 0x41, 0x42, 0x43}},
     {{"q.raw.out", {0x13, 0x12, 0x11, 0x23, 0x22, 0x21, 0x33, 0x32, 0x31, 0x43, 0x42, 0x41}}}},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of mode_case. A
// failing case is then shown by its name instead of a dump of the struct.
void PrintTo(const mode_case& c, std::ostream* out) {
    *out << c.name;
}

class run_modes : public testing::TestWithParam<mode_case> {};

// Builds the sources of one row, runs them as raw to raw and compares the output directory with
// the row, in content and in names.
TEST_P(run_modes, a_raw_source_converts_to_raw_outputs_as_its_layouts_and_orders_say) {
    const mode_case& c = GetParam();
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    std::vector<std::string> files;
    // Used for a pair only, in this order: p is the first source and q the second. An output takes
    // its entry's last source as its name, which is why the join rows expect q.raw.out.
    const char* names[] = {"p.raw", "q.raw"};
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        files.push_back(src_dir.file(c.sources.size() == 1 ? "s.raw" : names[i]));
        test::write_file(files.back(), c.sources[i]);
    }
    conversion_request request = test::raw_request();
    request.bits = c.bits;
    request.src_layout = c.src_layout;
    request.dst_layout = c.dst_layout;
    // The source is little-endian throughout and only the output's order varies. With raw files
    // there is no header to state an order, so the bytes are reversed exactly when these two
    // differ.
    request.src_order = byte_order::little;
    request.dst_order = c.swap ? byte_order::big : byte_order::little;
    test::run_log log;
    const run_outcome outcome =
        test::run(test::entries_of(request, files, out_dir.path().string() + "/"), log);
    // An assertion that ends the test, because reading outputs after a failed run would only add
    // misleading errors.
    ASSERT_EQ(outcome.result, run_result::finished);

    std::set<std::string> expected_names;
    for (const output_bytes& out : c.outputs) {
        expected_names.insert(out.name);
        EXPECT_EQ(test::read_file(out_dir.file(out.name)), out.content) << out.name;
    }
    // Comparing the whole set also catches a file too many, such as a leftover or a second half
    // that the row does not expect.
    EXPECT_EQ(names_in(out_dir.path()), expected_names);
}

// The row's name becomes part of the test's name, so names in the table must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(table, run_modes, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<mode_case>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Splitting a stereo file and joining its "_L" (first entry) and "_R"
// (second) halves gives back the file, also with both steps swapping bytes.
TEST(run_round_trip, a_split_then_a_join_of_its_halves_gives_back_the_data) {
    struct round_trip {
        std::uint16_t bits;
        bool swap;
    };
    for (const round_trip trip : {round_trip{16, false}, round_trip{16, true},
                                  round_trip{24, false}, round_trip{24, true}}) {
        SCOPED_TRACE(testing::Message() << trip.bits << " bits, swap " << trip.swap);
        test::temp_dir dir;
        // Two samples make a frame: 16 / 8 * 2 = 4 bytes, or 6 bytes at 24 bits.
        const std::size_t frame_bytes = trip.bits / 8 * 2;
        // Whole frames, so that both halves get the same number of samples: 160028 bytes at 16
        // bits, 240042 at 24. Both are larger than a 64800-byte block and not a multiple of it, so
        // the data also ends in a partly filled block.
        const bytes original = test::counting_bytes(frame_bytes * 40000 + frame_bytes * 7);
        test::write_file(dir.file("take.raw"), original);
        const std::string dest = dir.path().string() + "/";

        conversion_request split = test::raw_request();
        split.bits = trip.bits;
        split.dst_layout = output_layout::dual_mono;
        // The base request reads big-endian, so writing little-endian makes this step swap. The
        // join below then reads little-endian and writes big-endian, which undoes it: 01 02
        // becomes 02 01 in the halves and 01 02 again at the end.
        split.dst_order = trip.swap ? byte_order::little : byte_order::big;
        test::run_log split_log;
        // The join reads the files this run writes, so there is no point in going on without them.
        ASSERT_EQ(test::run(test::entries_of(split, {dir.file("take.raw")}, dest), split_log).result,
                  run_result::finished);

        conversion_request join = test::raw_request();
        join.bits = trip.bits;
        join.src_layout = source_layout::dual_mono;
        join.dst_layout = output_layout::stereo_lr;
        join.src_order = trip.swap ? byte_order::little : byte_order::big;
        test::run_log join_log;
        // The left half must come first, as the order of the list decides which channel a file
        // becomes. The extension ".back" keeps the result apart from the halves, which lie in the
        // same directory.
        ASSERT_EQ(test::run(test::entries_of(join,
                                             {dir.file("take.raw_L.out"), dir.file("take.raw_R.out")},
                                             dest, ".back"),
                            join_log)
                      .result,
                  run_result::finished);

        // Named after the second source, the right half, with ".back" added to its full name.
        EXPECT_EQ(test::read_file(dir.file("take.raw_R.out.back")), original);
    }
}

// ---- names and events ------------------------------------------------------------

TEST(run_names, outputs_are_named_after_their_entry_in_the_output_directory) {
    // Sources and outputs are kept in separate directories: the check lists everything in the
    // output directory, and the last case writes an output called "b", the same name as a source.
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    // Not a real WAV file, which does not matter because the request says the source is raw. Four
    // bytes are two 16-bit samples, enough for a split to give one to each half.
    test::write_file(src_dir.file("a.wav"), test::counting_bytes(4));
    test::write_file(src_dir.file("b"), test::counting_bytes(4));

    struct name_case {
        const char* label;
        source_layout src_layout;
        output_layout dst_layout;
        const char* extension;
        std::set<std::string> names;
    };
    const name_case cases[] = {
        {"each its own", source_layout::mono, output_layout::mono, ".pcm", {"a.wav.pcm", "b.pcm"}},
        {"another extension", source_layout::mono, output_layout::mono, ".aif",
         {"a.wav.aif", "b.aif"}},
        {"split",
         source_layout::mono,
         output_layout::dual_mono,
         ".pcm",
         {"a.wav_L.pcm", "a.wav_R.pcm", "b_L.pcm", "b_R.pcm"}},
        {"join after the second entry", source_layout::dual_mono, output_layout::stereo_lr, "",
         {"b"}},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case with an empty directory, or names from the case before would still be
        // listed. remove_all deletes the directory itself as well, so it has to be made again.
        std::filesystem::remove_all(out_dir.path());
        std::filesystem::create_directory(out_dir.path());
        conversion_request request = test::raw_request();
        request.src_layout = c.src_layout;
        request.dst_layout = c.dst_layout;
        test::run_log log;
        ASSERT_EQ(test::run(test::entries_of(request, {src_dir.file("a.wav"), src_dir.file("b")},
                                             out_dir.path().string() + "/", c.extension),
                            log)
                      .result,
                  run_result::finished);
        EXPECT_EQ(names_in(out_dir.path()), c.names);
    }
}

// One source fits in a single block and the other needs two: 70000 - 64800 leaves 5200, which is
// both the rest reported by its first block and the size of its second.
TEST(run_events, a_run_of_two_entries_reports_each_entry_its_blocks_and_the_count) {
    test::temp_dir dir;
    test::write_file(dir.file("one.raw"), test::counting_bytes(100));
    test::write_file(dir.file("two.raw"), test::counting_bytes(70000));
    test::run_log log;
    const run_outcome outcome =
        test::run(test::entries_of(test::raw_request(), {dir.file("one.raw"), dir.file("two.raw")},
                                   dir.path().string() + "/"),
                  log);
    ASSERT_EQ(outcome.result, run_result::finished);
    EXPECT_EQ(outcome.files_done, 2);
    EXPECT_FALSE(outcome.error.has_value());
    const std::vector<std::string> expected = {
        "run_started 2",
        "entry_started 0 0",
        "transfer_started 0 100",
        "block_moved 100 0",
        "transfer_ended 0",
        "entry_finished 0",
        "entry_started 1 1",
        "transfer_started 1 70000",
        "block_moved 64800 5200",
        "block_moved 5200 0",
        "transfer_ended 1",
        "entry_finished 1",
        "run_ended finished 2",
    };
    // The full list is compared, so an extra event or two events in the wrong order fail as surely
    // as a missing one.
    EXPECT_EQ(log.events, expected);
}

// ---- stop ---------------------------------------------------------------------

// Sources of 200000 bytes move in blocks of 64800 bytes of each input: four
// blocks an entry, or seven for a join's pair (32400 of each input a block).
TEST(run_stop, a_stop_after_a_block_ends_the_run_after_that_entry) {
    // Blocks are counted over the whole run, not per entry. 200000 bytes are three full blocks and
    // 5600 more, so two entries take 8 blocks and block 9 is the first of the third. A join's pair
    // takes 7, so block 8 opens the second pair.
    const struct {
        const char* label;
        source_layout src_layout;
        output_layout dst_layout;
        int sources;
        std::size_t stop_at_block;
        // Source files, not entries or outputs: after one finished join it is 2. The entry that
        // was cut off adds nothing to it.
        int files_done;
        std::set<std::string> names; // what the output directory holds afterwards
        // The partial output stays on disk. For the join, one block takes 32400 bytes from each of
        // two inputs, which again makes 64800 bytes of output.
        std::size_t stopped_bytes;   // what the entry being transferred kept
    } cases[] = {
        {"in the first block of the third of five", source_layout::mono, output_layout::mono, 5,
         9, 2, {"e0.raw.out", "e1.raw.out", "e2.raw.out"}, 64800},
        {"in the first block of a join's second pair", source_layout::dual_mono,
         output_layout::stereo_lr, 4, 8, 2, {"e1.raw.out", "e3.raw.out"}, 64800},
        // Every byte was moved: the file is whole, and counts.
        {"after the last block of the only entry", source_layout::mono, output_layout::mono, 1, 1,
         1, {"e0.raw.out"}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        std::vector<std::string> files;
        for (int i = 0; i < c.sources; ++i) {
            std::string name = "e";
            name += std::to_string(i);
            files.push_back(src_dir.file(name + ".raw"));
            // The single source is small enough to fit in one block, so that its first block is
            // also its last.
            test::write_file(files.back(), test::counting_bytes(c.sources == 1 ? 1000 : 200000));
        }
        conversion_request request = test::raw_request();
        request.src_layout = c.src_layout;
        request.dst_layout = c.dst_layout;
        test::run_log log;
        log.stop_at_block = c.stop_at_block;
        const run_outcome outcome =
            test::run(test::entries_of(request, files, out_dir.path().string() + "/"), log);
        ASSERT_EQ(outcome.result, run_result::stopped);
        EXPECT_EQ(outcome.files_done, c.files_done);
        // The run takes the flag back itself. Nothing in this loop clears it, so the next case
        // relies on this.
        EXPECT_EQ(stop_requested, 0);
        // No further block is moved once the stop has been asked for.
        EXPECT_EQ(log.taken.size(), c.stop_at_block);
        EXPECT_EQ(log.events.back(),
                  "run_ended stopped " + std::to_string(c.files_done));
        EXPECT_EQ(names_in(out_dir.path()), c.names);
        // The set is sorted and the names are numbered in source order, so its last name is the
        // output of the entry the stop fell in.
        EXPECT_EQ(test::read_file(out_dir.file(*c.names.rbegin())).size(), c.stopped_bytes);
    }
}

// A stop asked for as the run begins: the run is still checking its
// sources, walking a damaged header of millions of empty chunks (64 GiB,
// sparse), and ends as stopped instead of after the walk.
TEST(run_stop, a_stop_during_the_check_of_a_damaged_header_ends_the_run) {
    // No block is moved while headers are being checked, so stop_at_block could not fire here. The
    // base method is called first to keep "run_started 1" in the recorded events.
    struct stop_at_start : test::run_log {
        void run_started(const std::vector<run_entry>& entries) override {
            run_log::run_started(entries);
            stop_requested = 1;
        }
    };
    const struct {
        const char* label;
        // Twelve bytes: an identifier, a stated size in the format's own byte order, and the form
        // type. No proper chunk follows them.
        container in;
        bytes head;
    } cases[] = {
        {"WAV", container::wav,
         test::concat({test::text("RIFF"), test::le32(0xFFFFFFF0), test::text("WAVE")})},
        {"AIFF", container::aiff,
         test::concat({test::text("FORM"), test::be32(0x7FFFFFF0), test::text("AIFF")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        const std::string source = src_dir.file("damaged");
        test::write_file(source, c.head);
        // The added bytes read as zeros, and eight zero bytes pass for a chunk header with a size
        // of 0, so a walk gains only eight bytes at each step. The shift is done in uintmax_t
        // because 64 << 30 overflows a 32-bit int.
        std::filesystem::resize_file(source, std::uintmax_t{64} << 30);
        conversion_request request = test::raw_request();
        request.src_container = c.in;
        stop_at_start log;
        const run_outcome outcome =
            test::run(test::entries_of(request, {source}, out_dir.path().string() + "/"), log);
        EXPECT_EQ(outcome.result, run_result::stopped);
        EXPECT_FALSE(outcome.error.has_value());
        EXPECT_EQ(stop_requested, 0);
        // With no entry_started between the two, the run must have ended in its check of the
        // sources. It counts as stopped, not as failed, although the header is damaged.
        EXPECT_EQ(log.events, (std::vector<std::string>{"run_started 1", "run_ended stopped 0"}));
        EXPECT_TRUE(names_in(out_dir.path()).empty());
    }
}

// The run opens an output directory once for all the outputs that go there;
// a directory put in the place of the one it opened takes the outputs that
// come after, as the name now says.
TEST(run_outputs, a_directory_replaced_between_entries_takes_the_later_outputs) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir.file("out"));
    conversion_request request = test::raw_request();
    request.src_order = byte_order::little;
    // Built by hand instead of through entries_of, with three entries that share the directory
    // "out" and have one output each.
    std::vector<run_entry> entries(3);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string name = "s";
        name += std::to_string(i);
        test::write_file(dir.file(name + ".raw"), test::counting_bytes(64));
        entries[i].sources = {dir.file(name + ".raw")};
        entries[i].outputs = {dir.file("out/" + name + ".pcm")};
        entries[i].how = conversion_for(request);
    }
    test::run_log log;
    // Called from inside the run, after the first entry is finished and before the next begins. It
    // acts on the first entry only: a second rename would hit "old" when it already holds a file,
    // and throw.
    log.on_entry_finished = [&](std::size_t index) {
        if (index != 0) return;
        std::filesystem::rename(dir.file("out"), dir.file("old"));
        std::filesystem::create_directory(dir.file("out"));
    };
    const run_outcome outcome = run_entries(entries, log);
    // The message is evaluated only if the assertion fails, which is when there is an error to
    // read.
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->what();
    EXPECT_EQ(outcome.result, run_result::finished);
    // A directory handle keeps pointing at the directory after a rename. If the run went on using
    // the first one without looking at the name again, s1 and s2 would land here too.
    EXPECT_EQ(names_in(dir.file("old")), std::set<std::string>{"s0.pcm"});
    EXPECT_EQ(names_in(dir.file("out")), (std::set<std::string>{"s1.pcm", "s2.pcm"}));
}

} // namespace
} // namespace sonmira
