#include "conv_settings.h"
#include "conversion.h"
#include "doit_run.h"
#include "fake_window.h"
#include "run_entries.h"
#include "run_events.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::fake_window;

// ---- checks ---------------------------------------------------------------

struct check_case {
    const char* name;
    void (*change)(run_settings&);
    const char* message; // "" when every check passes
};

const check_case check_cases[] = {
    {"nothing chosen: bitrate first",
     [](run_settings& s) {
         run_settings untouched;
         untouched.src_files = s.src_files;
         s = untouched;
     },
     "please select a bitrate|no bitrate"},
    {"no output type and no rate: rate first",
     [](run_settings& s) {
         s.dst_type = -1;
         s.dst_srate = "";
     },
     "please enter a samplerate|no samplerate"},
    {"no output type", [](run_settings& s) { s.dst_type = -1; },
     "please select an output type|parameter required"},
    {"raw PCM needs no rate",
     [](run_settings& s) {
         s.dst_srate = "";
         s.dst_most = -1;
     },
     "please select mono or stereo|parameter required"},
    {"WAV with an empty rate",
     [](run_settings& s) {
         s.dst_type = 1;
         s.dst_srate = "";
     },
     "please enter a samplerate|no samplerate"},
    {"no output byte order", [](run_settings& s) { s.dst_byteord = -1; },
     "please select Big- or LittleEndian|byteorder required"},
    {"no source byte order", [](run_settings& s) { s.src_byteord = -1; },
     "please select Big- or LittleEndian|byteorder required"},
    {"join of three entries, before the source type",
     [](run_settings& s) {
         s.dst_most = 2;
         s.src_most = 1;
         s.src_files.push_back(s.src_files[0]);
         s.src_type = -1;
     },
     "there has to be an even number of source files in order to join them|source files wrong"},
    {"three entries swapped need no pairs",
     [](run_settings& s) {
         s.dst_most = 3;
         s.src_most = 1;
         s.src_files.push_back(s.src_files[0]);
         s.src_type = -1;
     },
     "please select a source type|parameter required"},
    {"no source type before no directory",
     [](run_settings& s) {
         s.src_type = -1;
         s.dest_path = "";
     },
     "please select a source type|parameter required"},
    {"no output directory", [](run_settings& s) { s.dest_path = ""; },
     "please select an output directory|parameter required"},
};

void PrintTo(const check_case& c, std::ostream* out) {
    *out << c.name;
}

class run_checks : public testing::TestWithParam<check_case> {};

TEST_P(run_checks, first_failing_check_speaks_and_nothing_changes) {
    test::temp_dir dir;
    test::write_file(dir.file("a.raw"), test::counting_bytes(8));
    test::write_file(dir.file("b.raw"), test::counting_bytes(8));
    run_settings settings =
        test::raw_settings(dir.path().string(), {dir.file("a.raw"), dir.file("b.raw")});
    settings.dst_srate = "44100";
    GetParam().change(settings);
    fake_window window;
    EXPECT_EQ(run_conversion(settings, window), doit_result::check_failed);
    EXPECT_EQ(window.calls, std::vector<std::string>{std::string("message:") + GetParam().message});
    EXPECT_EQ(test::names_in(dir.path()), (std::set<std::string>{"a.raw", "b.raw"}));
}

INSTANTIATE_TEST_SUITE_P(table, run_checks, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<check_case>& param_info) {
                             std::string name = param_info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every setting a request lacks, in the order the window asks for them one
// at a time: a front end can name them all in one message.
TEST(run_checks, every_missing_setting_in_the_order_asked) {
    using enum missing_setting;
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
        void (*change)(conversion_request&);
        std::size_t sources;
        std::vector<missing_setting> missing;
    } cases[] = {
        {"nothing chosen", [](conversion_request& r) { r = {}; }, 1,
         {bits, rate, dst_container, dst_layout, byte_order, src_container}},
        {"a u-law source has a width and no byte order",
         [](conversion_request& r) {
             r = {};
             r.coding = sample_coding::mu_law;
         },
         1, {rate, dst_container, dst_layout, src_container}},
        {"8 bits chosen: no byte order either",
         [](conversion_request& r) {
             r.src_order.reset();
             r.dst_order.reset();
             r.bits = 8;
         },
         1, {}},
        {"a raw output needs no rate",
         [](conversion_request& r) {
             r.dst_container = container::raw;
             r.rate_hz.reset();
             r.src_order.reset();
             r.dst_layout.reset();
         },
         1, {dst_layout, byte_order}},
        {"the output's byte order alone", [](conversion_request& r) { r.dst_order.reset(); }, 1,
         {byte_order}},
        {"three files to join in pairs, and no source type",
         [](conversion_request& r) {
             r.src_layout = source_layout::dual_mono;
             r.dst_layout = output_layout::stereo_lr;
             r.src_container.reset();
         },
         3, {pairs, src_container}},
        {"pairs are not counted before the layout is chosen",
         [](conversion_request& r) {
             r.src_layout = source_layout::dual_mono;
             r.dst_layout.reset();
         },
         3, {dst_layout}},
        {"everything chosen", [](conversion_request&) {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conversion_request request = complete;
        c.change(request);
        EXPECT_EQ(all_missing(request, c.sources), c.missing);
        // The window's one at a time is the first of them.
        EXPECT_EQ(first_missing(request, c.sources),
                  c.missing.empty() ? std::nullopt : std::optional(c.missing.front()));
    }
}

// The rate box may hold a typed text; only a whole number a header can
// carry passes.
TEST(run_checks, typed_rates) {
    test::temp_dir dir;
    test::write_file(dir.file("a.raw"), test::counting_bytes(8));
    for (const char* rate : {"", "0", "-44100", "+44100", " 44100", "44100 ", "44100.5", "4e4",
                             "2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(rate);
        for (const int dst_type : {1, 2}) {
            run_settings settings = test::raw_settings(dir.path().string(), {dir.file("a.raw")});
            settings.dst_type = dst_type;
            settings.dst_srate = rate;
            fake_window window;
            EXPECT_EQ(run_conversion(settings, window), doit_result::check_failed);
            EXPECT_EQ(window.calls,
                      std::vector<std::string>{"message:please enter a samplerate|no samplerate"});
        }
    }
    for (const char* rate : {"1", "22050", "2147483647"}) {
        SCOPED_TRACE(rate);
        run_settings settings = test::raw_settings(dir.path().string(), {dir.file("a.raw")});
        settings.dst_type = 1;
        settings.dst_srate = rate;
        settings.src_type = -1; // the check after the rate's stops the run
        fake_window window;
        EXPECT_EQ(run_conversion(settings, window), doit_result::check_failed);
        EXPECT_EQ(window.calls, std::vector<std::string>{
                                    "message:please select a source type|parameter required"});
    }
}

// ---- every mode end to end --------------------------------------------------

struct output_bytes {
    const char* name;
    bytes content;
};

struct mode_case {
    const char* name;
    int bits;
    int dst_most;
    int src_most;
    bool swap;
    std::vector<bytes> sources; // named s.raw, or p.raw and q.raw for a pair
    std::vector<output_bytes> outputs;
};

const mode_case mode_cases[] = {
    {"plain16",
     16,
     0,
     2,
     false,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}}}},
    {"plain16_byteswap",
     16,
     0,
     2,
     true,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x12, 0x11, 0x22, 0x21, 0x32, 0x31, 0x42, 0x41}}}},
    {"swap16",
     16,
     3,
     2,
     false,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x21, 0x22, 0x11, 0x12, 0x41, 0x42, 0x31, 0x32}}}},
    {"swap16_byteswap",
     16,
     3,
     2,
     true,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw.out", {0x22, 0x21, 0x12, 0x11, 0x42, 0x41, 0x32, 0x31}}}},
    {"split16",
     16,
     1,
     2,
     false,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw_L.out", {0x11, 0x12, 0x31, 0x32}}, {"s.raw_R.out", {0x21, 0x22, 0x41, 0x42}}}},
    {"split16_byteswap",
     16,
     1,
     2,
     true,
     {{0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}},
     {{"s.raw_L.out", {0x12, 0x11, 0x32, 0x31}}, {"s.raw_R.out", {0x22, 0x21, 0x42, 0x41}}}},
    {"join16",
     16,
     2,
     1,
     false,
     {{0x11, 0x12, 0x31, 0x32}, {0x21, 0x22, 0x41, 0x42}},
     {{"q.raw.out", {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}}}},
    {"join16_byteswap",
     16,
     2,
     1,
     true,
     {{0x11, 0x12, 0x31, 0x32}, {0x21, 0x22, 0x41, 0x42}},
     {{"q.raw.out", {0x12, 0x11, 0x22, 0x21, 0x32, 0x31, 0x42, 0x41}}}},
    {"plain24",
     24,
     2,
     2,
     false,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}}}},
    {"plain24_byteswap",
     24,
     2,
     2,
     true,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x13, 0x12, 0x11, 0x23, 0x22, 0x21, 0x33, 0x32, 0x31, 0x43, 0x42, 0x41}}}},
    {"swap24",
     24,
     3,
     2,
     false,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x21, 0x22, 0x23, 0x11, 0x12, 0x13, 0x41, 0x42, 0x43, 0x31, 0x32, 0x33}}}},
    {"swap24_byteswap",
     24,
     3,
     2,
     true,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw.out", {0x23, 0x22, 0x21, 0x13, 0x12, 0x11, 0x43, 0x42, 0x41, 0x33, 0x32, 0x31}}}},
    {"split24",
     24,
     1,
     2,
     false,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw_L.out", {0x11, 0x12, 0x13, 0x31, 0x32, 0x33}},
      {"s.raw_R.out", {0x21, 0x22, 0x23, 0x41, 0x42, 0x43}}}},
    {"split24_byteswap",
     24,
     1,
     2,
     true,
     {{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}},
     {{"s.raw_L.out", {0x13, 0x12, 0x11, 0x33, 0x32, 0x31}},
      {"s.raw_R.out", {0x23, 0x22, 0x21, 0x43, 0x42, 0x41}}}},
    {"join24",
     24,
     2,
     1,
     false,
     {{0x11, 0x12, 0x13, 0x31, 0x32, 0x33}, {0x21, 0x22, 0x23, 0x41, 0x42, 0x43}},
     {{"q.raw.out", {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43}}}},
    {"join24_byteswap",
     24,
     2,
     1,
     true,
     {{0x11, 0x12, 0x13, 0x31, 0x32, 0x33}, {0x21, 0x22, 0x23, 0x41, 0x42, 0x43}},
     {{"q.raw.out", {0x13, 0x12, 0x11, 0x23, 0x22, 0x21, 0x33, 0x32, 0x31, 0x43, 0x42, 0x41}}}},
};

void PrintTo(const mode_case& c, std::ostream* out) {
    *out << c.name;
}

class run_modes : public testing::TestWithParam<mode_case> {};

TEST_P(run_modes, raw_source_to_raw_output) {
    const mode_case& c = GetParam();
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    std::vector<std::string> files;
    const char* names[] = {"p.raw", "q.raw"};
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        files.push_back(src_dir.file(c.sources.size() == 1 ? "s.raw" : names[i]));
        test::write_file(files.back(), c.sources[i]);
    }
    run_settings settings = test::raw_settings(out_dir.path().string(), files);
    settings.bitrate = c.bits == 24 ? 1 : 0;
    settings.dst_most = c.dst_most;
    settings.src_most = c.src_most;
    settings.src_byteord = 1;
    settings.dst_byteord = c.swap ? 0 : 1;
    fake_window window;
    ASSERT_EQ(run_conversion(settings, window), doit_result::finished);

    std::set<std::string> expected_names;
    for (const output_bytes& out : c.outputs) {
        expected_names.insert(out.name);
        EXPECT_EQ(test::read_file(out_dir.file(out.name)), out.content) << out.name;
    }
    EXPECT_EQ(test::names_in(out_dir.path()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(table, run_modes, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<mode_case>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Splitting a stereo file and joining its "_L" (first entry) and "_R"
// (second) halves gives back the file, also with both steps swapping bytes.
TEST(run_round_trip, split_then_join_gives_back_the_data) {
    struct round_trip {
        int bitrate;
        bool swap;
    };
    for (const round_trip trip :
         {round_trip{0, false}, round_trip{0, true}, round_trip{1, false}, round_trip{1, true}}) {
        SCOPED_TRACE(testing::Message() << "bitrate " << trip.bitrate << " swap " << trip.swap);
        test::temp_dir dir;
        const std::size_t frame_bytes = trip.bitrate == 0 ? 4 : 6;
        const bytes original = test::counting_bytes(frame_bytes * 40000 + frame_bytes * 7);
        test::write_file(dir.file("take.raw"), original);

        run_settings split = test::raw_settings(dir.path().string(), {dir.file("take.raw")});
        split.bitrate = trip.bitrate;
        split.dst_most = 1;
        split.dst_byteord = trip.swap ? 1 : 0;
        fake_window split_window;
        ASSERT_EQ(run_conversion(split, split_window), doit_result::finished);

        run_settings join = test::raw_settings(
            dir.path().string(), {dir.file("take.raw_L.out"), dir.file("take.raw_R.out")});
        join.bitrate = trip.bitrate;
        join.dst_most = 2;
        join.src_most = 1;
        join.src_byteord = trip.swap ? 1 : 0;
        join.extension = ".back";
        fake_window join_window;
        ASSERT_EQ(run_conversion(join, join_window), doit_result::finished);

        EXPECT_EQ(test::read_file(dir.file("take.raw_R.out.back")), original);
    }
}

// ---- names, statuses, captions ---------------------------------------------------

TEST(run_names, outputs_are_named_after_their_entry_in_the_output_directory) {
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    test::write_file(src_dir.file("a.wav"), test::counting_bytes(4));
    test::write_file(src_dir.file("b"), test::counting_bytes(4));
    const std::string dest = out_dir.path().string();

    struct name_case {
        const char* label;
        int dst_most;
        int src_most;
        std::string dest_path;
        const char* extension;
        std::vector<std::string> dest_calls;
        std::set<std::string> names;
    };
    const name_case cases[] = {
        {"directory without slash", 0, 0, dest, ".pcm", {dest + "/"}, {"a.wav.pcm", "b.pcm"}},
        {"directory with slash", 0, 0, dest + "/", ".aif", {}, {"a.wav.aif", "b.aif"}},
        {"split",
         1,
         0,
         dest,
         ".pcm",
         {dest + "/"},
         {"a.wav_L.pcm", "a.wav_R.pcm", "b_L.pcm", "b_R.pcm"}},
        {"join after the second entry", 2, 1, dest, "", {dest + "/"}, {"b"}},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(out_dir.path());
        std::filesystem::create_directory(out_dir.path());
        run_settings settings =
            test::raw_settings(c.dest_path, {src_dir.file("a.wav"), src_dir.file("b")});
        settings.dst_most = c.dst_most;
        settings.src_most = c.src_most;
        settings.extension = c.extension;
        fake_window window;
        ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
        EXPECT_EQ(window.calls_of("dest:"), c.dest_calls);
        EXPECT_EQ(test::names_in(out_dir.path()), c.names);
    }
}

TEST(run_texts, statuses_and_captions_of_two_entries) {
    test::temp_dir dir;
    test::write_file(dir.file("one.raw"), test::counting_bytes(100));
    test::write_file(dir.file("two.raw"), test::counting_bytes(70000));
    const run_settings settings =
        test::raw_settings(dir.path().string() + "/", {dir.file("one.raw"), dir.file("two.raw")});
    fake_window window;
    ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
    const std::vector<std::string> expected = {
        "controls:off",
        "bye:Stop it",
        "status:preparing...",
        "status:preparing...processing...",
        "max:100",
        "step:100",
        "doit:1: 0",
        "events",
        "reset",
        "status:preparing...processing...cleaning...",
        "status:preparing...",
        "status:preparing...processing...",
        "max:70000",
        "step:64800",
        "doit:2: 5200",
        "events",
        "step:5200",
        "doit:2: 0",
        "events",
        "reset",
        "status:preparing...processing...cleaning...",
        "controls:on",
        "bye:Bye",
        "doit:Do it",
        "status:finished: 2 file(s) processed",
    };
    EXPECT_EQ(window.calls, expected);
}

// ---- stop ---------------------------------------------------------------------

struct stop_case {
    const char* label;
    int dst_most;
    int src_most;
    int entries;
    const char* stop_caption; // "Stop it" is clicked while this caption shows
    const char* status;
    std::set<std::string> names; // what the output directory holds afterwards
};

TEST(run_stop, stop_after_a_block_ends_the_run_after_that_entry) {
    const stop_case cases[] = {
        {"third of five",
         0,
         0,
         5,
         "3: 135200",
         "user interruption, 2 file(s) completely processed",
         {"e0.raw.out", "e1.raw.out", "e2.raw.out"}},
        {"second pair of a join",
         2,
         1,
         4,
         "4: 167600",
         "user interruption, 2 file(s) completely processed",
         {"e1.raw.out", "e3.raw.out"}},
        // Every byte was moved: the file is whole, and counts.
        {"after the last block of the only entry",
         0,
         0,
         1,
         "1: 0",
         "user interruption, 1 file(s) completely processed",
         {"e0.raw.out"}},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        std::vector<std::string> files;
        for (int i = 0; i < c.entries; ++i) {
            files.push_back(src_dir.file("e" + std::to_string(i) + ".raw"));
            test::write_file(files.back(), test::counting_bytes(c.entries == 1 ? 1000 : 200000));
        }
        run_settings settings = test::raw_settings(out_dir.path().string(), files);
        settings.dst_most = c.dst_most;
        settings.src_most = c.src_most;
        fake_window window;
        window.on_events = [&window, &c] {
            if (window.calls_of("doit:").back() == c.stop_caption) stop_requested = 1;
        };
        ASSERT_EQ(run_conversion(settings, window), doit_result::stopped);
        EXPECT_EQ(stop_requested, 0);
        EXPECT_EQ(window.status, c.status);
        EXPECT_EQ(window.last_calls(4),
                  (std::vector<std::string>{"controls:on", "bye:Bye", "doit:Do it",
                                            std::string("status:") + c.status}));
        EXPECT_EQ(test::names_in(out_dir.path()), c.names);
        // The entry being transferred keeps the one block it got.
        const std::string stopped_output = *c.names.rbegin();
        EXPECT_EQ(test::read_file(out_dir.file(stopped_output)).size(),
                  c.entries == 1 ? 1000u : 64800u);
    }
}

// "Stop it" clicked as soon as it shows: the run is still checking its
// sources, walking a damaged header of millions of empty chunks (64 GiB,
// sparse), and ends as stopped instead of after the walk.
class stop_at_once_window : public fake_window {
public:
    void set_bye_caption(const std::string& caption) override {
        fake_window::set_bye_caption(caption);
        if (caption == "Stop it") stop_requested = 1;
    }
};

TEST(run_stop, a_stop_during_the_check_of_a_damaged_header_ends_the_run) {
    const struct {
        const char* label;
        int src_type;
        bytes head;
    } cases[] = {
        {"WAV", 1, test::concat({test::text("RIFF"), test::le32(0xFFFFFFF0), test::text("WAVE")})},
        {"AIFF", 2, test::concat({test::text("FORM"), test::be32(0x7FFFFFF0), test::text("AIFF")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        const std::string source = src_dir.file("damaged");
        test::write_file(source, c.head);
        std::filesystem::resize_file(source, std::uintmax_t{64} << 30);
        run_settings settings = test::raw_settings(out_dir.path().string(), {source});
        settings.src_type = c.src_type;
        stop_at_once_window window;
        ASSERT_EQ(run_conversion(settings, window), doit_result::stopped);
        EXPECT_EQ(stop_requested, 0);
        EXPECT_EQ(window.status, "user interruption, 0 file(s) completely processed");
        EXPECT_EQ(window.last_calls(4),
                  (std::vector<std::string>{"controls:on", "bye:Bye", "doit:Do it",
                                            "status:user interruption, 0 file(s) completely "
                                            "processed"}));
        EXPECT_TRUE(test::names_in(out_dir.path()).empty());
    }
}

// The run opens an output directory once for all the outputs that go there;
// a directory put in the place of the one it opened takes the outputs that
// come after, as the name now says.
TEST(run_outputs, a_directory_replaced_between_entries_takes_the_later_outputs) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir.file("out"));
    conversion_request request;
    request.src_container = container::raw;
    request.bits = 16;
    request.src_layout = source_layout::mono;
    request.src_order = byte_order::little;
    request.dst_container = container::raw;
    request.dst_layout = output_layout::mono;
    request.dst_order = byte_order::big;
    std::vector<run_entry> entries(3);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = "s" + std::to_string(i);
        test::write_file(dir.file(name + ".raw"), test::counting_bytes(64));
        entries[i].sources = {dir.file(name + ".raw")};
        entries[i].outputs = {dir.file("out/" + name + ".pcm")};
        entries[i].how = conversion_for(request);
    }
    struct after_first_entry : run_events {
        std::function<void()> act;
        void entry_finished(std::size_t index) override {
            if (index == 0) act();
        }
    } events;
    events.act = [&] {
        std::filesystem::rename(dir.file("out"), dir.file("old"));
        std::filesystem::create_directory(dir.file("out"));
    };
    const run_outcome outcome = run_entries(entries, events);
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->what();
    EXPECT_EQ(outcome.result, run_result::finished);
    EXPECT_EQ(test::names_in(dir.file("old")), std::set<std::string>{"s0.pcm"});
    EXPECT_EQ(test::names_in(dir.file("out")), (std::set<std::string>{"s1.pcm", "s2.pcm"}));
}

} // namespace
} // namespace sonmira
