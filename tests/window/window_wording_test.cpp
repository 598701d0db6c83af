// The window's rules without Qt: its checks before a run, and its wording
// of the run's events and errors, on a surface that records what it is
// told. The engine's own facts (events, outcomes, error kinds) are its
// tests'; what the Qt window shows on screen is window_run_test's.
#include "doit_run.h"
#include "error_texts.h"
#include "fake_window.h"
#include "guess.h"
#include "guess_wording.h"
#include "made_sources.h"
#include "run_settings.h"
#include "selections.h"
#include "sonmira_error.h"
#include "stop_flag.h"
#include "test_files.h"
#include "window_formats.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::fake_window;

// ---- checks ---------------------------------------------------------------

struct check_case {
    // Also becomes the test's name once the characters gtest does not take are replaced, so two
    // cases must not differ in punctuation alone.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(run_settings&);
    const char* message; // "" when every check passes
};

// Each case damages settings that would otherwise pass. Where it damages two things, the message
// tells which check comes first. The expected string is the box's text and its title, joined by
// "|" as fake_window records them.
const check_case check_cases[] = {
    {"nothing chosen: bitrate first",
     [](run_settings& s) {
         // Everything goes back to its default except the source files, so an empty file list
         // cannot be what stops the run.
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
         // The channel choice is cleared as well: its message shows that the empty rate was passed
         // over and the checks went on.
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
         // Output entry 2 with source entry 1 is the join, which takes its sources in pairs. The
         // two files of the test and one more make three. The source type is missing too, so the
         // message also proves that the pairs are checked earlier.
         s.dst_most = 2;
         s.src_most = 1;
         s.src_files.push_back(s.src_files[0]);
         s.src_type = -1;
     },
     "there has to be an even number of source files in order to join them|source files wrong"},
    {"three entries swapped need no pairs",
     [](run_settings& s) {
         // The same three files, but output entry 3 does not pair them, so the run gets as far as
         // the missing source type.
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

// gtest finds this overload by argument lookup and prints the case's name in a failure instead of
// the struct's raw bytes.
void PrintTo(const check_case& c, std::ostream* out) {
    *out << c.name;
}

class window_checks : public testing::TestWithParam<check_case> {};

// The output directory is the one that holds the sources, so an output written in spite of the
// failed check would appear as a third name.
TEST_P(window_checks, the_first_failing_check_shows_its_box_and_nothing_changes) {
    test::temp_dir dir;
    test::write_file(dir.file("a.raw"), test::counting_bytes(8));
    test::write_file(dir.file("b.raw"), test::counting_bytes(8));
    run_settings settings =
        test::raw_settings(dir.path().string(), {dir.file("a.raw"), dir.file("b.raw")});
    // Filled in so that the rate fails only where a case empties it.
    settings.dst_srate = "44100";
    GetParam().change(settings);
    fake_window window;
    EXPECT_EQ(run_conversion(settings, window), doit_result::check_failed);
    // The whole record is compared: a single message box, and no control, caption or status
    // touched before it.
    EXPECT_EQ(window.calls, std::vector<std::string>{std::string("message:") + GetParam().message});
    EXPECT_EQ(test::names_in(dir.path()), (std::set<std::string>{"a.raw", "b.raw"}));
}

// gtest takes only letters, digits and underscores in a parameter's name, so "no output type"
// becomes "no_output_type". The cast is needed because isalnum() is undefined for negative char
// values.
INSTANTIATE_TEST_SUITE_P(table, window_checks, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<check_case>& param_info) {
                             std::string name = param_info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });


// The rate box may hold a typed text; only a whole number a header can
// carry passes its check.
TEST(window_checks, a_typed_rate_passes_only_as_a_whole_number_a_header_holds) {
    test::temp_dir dir;
    test::write_file(dir.file("a.raw"), test::counting_bytes(8));
    // Several of these would slip through a lenient number parser: one that skips leading blanks
    // takes " 44100", and one that stops at the first odd character reads 44100 from "44100.5".
    // 2147483648 is 2^31, one more than a signed 32-bit number holds.
    for (const char* rate : {"", "0", "-44100", " 44100", "44100.5", "2147483648"}) {
        SCOPED_TRACE(rate);
        // Both of these output types need a rate, unlike raw PCM in the table above.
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
    // The two ends of the accepted range, 1 and 2^31 - 1. That they pass is seen from the next
    // check's message, without a conversion.
    for (const char* rate : {"1", "2147483647"}) {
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

// ---- the run's wording ------------------------------------------------------------

TEST(window_wording, a_run_of_two_entries_shows_each_step_in_the_status_captions_and_bar) {
    test::temp_dir dir;
    // The sizes are chosen around the block of 64800 bytes: 100 fit in one step, while 70000 take
    // a full block and a rest of 5200.
    test::write_file(dir.file("one.raw"), test::counting_bytes(100));
    test::write_file(dir.file("two.raw"), test::counting_bytes(70000));
    // The directory already ends in a slash, so no "dest:" call turns up in the expected list.
    const run_settings settings =
        test::raw_settings(dir.path().string() + "/", {dir.file("one.raw"), dir.file("two.raw")});
    fake_window window;
    ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
    // The "doit" caption holds the entry's number and the bytes still to do, so "2: 5200" is 70000
    // - 64800. Each block moves the bar, changes the caption and then lets the window handle its
    // events. The status text grows during an entry and starts afresh with the next.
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

// The directory box gets the slash the outputs' names need, once, and only
// where it lacks one.
TEST(window_wording, a_directory_without_its_slash_gets_one_in_the_box) {
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    test::write_file(src_dir.file("a.raw"), test::counting_bytes(4));
    const std::string dest = out_dir.path().string();
    // Each pair holds the directory as typed and the "dest:" calls expected for it: one with the
    // slash added, or none where it was there already.
    for (const auto& [typed, shown] : {std::pair{dest, std::vector<std::string>{dest + "/"}},
                                       std::pair{dest + "/", std::vector<std::string>{}}}) {
        SCOPED_TRACE(typed);
        fake_window window;
        ASSERT_EQ(run_conversion(test::raw_settings(typed, {src_dir.file("a.raw")}), window),
                  doit_result::finished);
        EXPECT_EQ(window.calls_of("dest:"), shown);
    }
}

// A join's caption counts the list's entries: its pair's second. The stop
// after the first block of the second pair ends the run with two files.
TEST(window_wording, a_stop_in_a_join_counts_the_files_of_the_pairs_done) {
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    std::vector<std::string> files;
    for (const char* name : {"e0.raw", "e1.raw", "e2.raw", "e3.raw"}) {
        files.push_back(src_dir.file(name));
        // A block of the join takes 32400 bytes from each file of the pair, half of 64800, so
        // 200000 - 32400 = 167600 are left after the first.
        test::write_file(files.back(), test::counting_bytes(200000));
    }
    run_settings settings = test::raw_settings(out_dir.path().string(), files);
    settings.dst_most = 2; // Stereo L/R
    settings.src_most = 1; // DualMono
    fake_window window;
    // The caption is set before the events are handled, as the full list in the test above shows,
    // so back() exists and belongs to the block just done. "4: 167600" is therefore the first
    // block of the second pair.
    window.on_events = [&window] {
        if (window.calls_of("doit:").back() == "4: 167600") stop_requested = 1;
    };
    ASSERT_EQ(run_conversion(settings, window), doit_result::stopped);
    // The first pair is shown under 2, the number of its second entry, and never under 1.
    EXPECT_EQ(window.calls_of("doit:").front(), "2: 167600");
    // The two files of the finished pair count; the pair that was broken off adds nothing.
    EXPECT_EQ(window.last_calls(4),
              (std::vector<std::string>{"controls:on", "bye:Bye", "doit:Do it",
                                        "status:user interruption, 2 file(s) completely processed"}));
}

// "Stop it" shows before the window reads any header, so a click on it
// as soon as it shows stops the search of a damaged header (64 GiB of
// empty chunks, sparse) at once.
TEST(window_wording, stop_it_shows_before_the_headers_are_read_and_stops_their_search) {
    // Plays a user who clicks at the earliest possible moment, by asking for the stop within the
    // caption call itself.
    class stop_at_once_window : public fake_window {
    public:
        void set_bye_caption(const std::string& caption) override {
            fake_window::set_bye_caption(caption);
            // The caption goes back to "Bye" when the run ends, and that call must not ask for
            // another stop.
            if (caption == "Stop it") stop_requested = 1;
        }
    };
    // Each head is a valid file start with a huge claimed size and no chunk after it. WAV stores
    // the size little-endian and AIFF big-endian, hence the two helpers.
    const struct {
        const char* label;
        int src_type;
        test::bytes head;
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
        // Growing the file fills it with zeros, which read as chunk headers of 8 bytes with size
        // 0. 64 GiB is 2^36 bytes, so a search to the end would pass 2^33 of them. The shift needs
        // the wide type, as 64 << 30 overflows an int.
        std::filesystem::resize_file(source, std::uintmax_t{64} << 30);
        run_settings settings = test::raw_settings(out_dir.path().string(), {source});
        settings.src_type = c.src_type;
        stop_at_once_window window;
        ASSERT_EQ(run_conversion(settings, window), doit_result::stopped);
        // The flag is global and outlives the run, so one left at 1 would reach the next run in
        // this process.
        EXPECT_EQ(stop_requested, 0);
        EXPECT_EQ(window.last_calls(4),
                  (std::vector<std::string>{"controls:on", "bye:Bye", "doit:Do it",
                                            "status:user interruption, 0 file(s) completely "
                                            "processed"}));
        // The stop falls before any output has been created, so there is no partial file left in
        // the directory.
        EXPECT_TRUE(test::names_in(out_dir.path()).empty());
    }
}

// ---- errors ---------------------------------------------------------------------

// The texts of the errors window_run_test does not meet on screen, each
// naming its file; the box's title where it has its own.
TEST(window_errors, each_error_kind_is_worded_with_the_window_text_naming_its_file) {
    // The blank in the name checks that the path goes into the text whole and as it is.
    const std::string path = "/data/take 1.raw";
    const struct {
        const char* label;
        sonmira_error error;
        std::string text;
        std::string title; // "": the program's own
    } cases[] = {
        {"a write that failed", sonmira_error(error_kind::cannot_write, path, 28),
         "Stream-Write-Fehler: " + path, ""},
        {"a read that failed", sonmira_error(error_kind::cannot_read, path, 21),
         "Datei " + path + " kann nicht gelesen werden", ""},
        {"an output in the place of its source",
         sonmira_error(error_kind::output_is_source, path),
         "Datei " + path + " kann nicht erstellt werden", ""},
        {"no sample data", sonmira_error(error_kind::no_sample_data, path),
         "no sample data found in file " + path, "error"},
        {"an AIFF rate of no use", sonmira_error(error_kind::invalid_rate, path),
         "invalid sample rate in file " + path, ""},
        {"too large for an AIFF header",
         sonmira_error(error_kind::header_too_large, path, 0, "AIFF"),
         "output " + path + " would be too large for an AIFF header; a WAV output (RF64) can hold it",
         "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The text has neither the closing full stop nor the system's reason, even where the error
        // carries a code; both appear only in the box that show_error() puts up.
        EXPECT_EQ(window_error_text(c.error), c.text);
        EXPECT_EQ(window_error_title(c.error), c.title);
    }
}

// A failed run leaves the window ready: bar, controls and captions, and
// no stop asked for.
TEST(window_errors, a_failed_run_makes_the_window_ready_again) {
    test::temp_dir dir;
    // More than one block long, so the events are handled while the output is still unfinished.
    test::write_file(dir.file("s.raw"), test::counting_bytes(200000));
    const run_settings settings = test::raw_settings(dir.path().string(), {dir.file("s.raw")});
    fake_window window;
    // Runs after a block, before the output gets its final name. The stop is asked for as well, to
    // show that the error wins and that the flag is cleared on this way out too. The directory
    // contains another one, so it cannot be replaced like an empty one, and creating it a second
    // time would be no error.
    window.on_events = [&] {
        stop_requested = 1;
        // A directory in the way of the final name makes the rename fail.
        std::filesystem::create_directories(dir.file("s.raw.out") + "/inside");
    };
    EXPECT_EQ(test::run_expecting_error(settings, window),
              "Datei " + dir.file("s.raw.out") + " kann nicht erstellt werden");
    // The same closing calls as after a good run, with the bar's reset before them, but no status
    // text follows.
    EXPECT_EQ(window.last_calls(4),
              (std::vector<std::string>{"reset", "controls:on", "bye:Bye", "doit:Do it"}));
    EXPECT_EQ(stop_requested, 0);
    // rfind with position 0 matches only at the start, so a result of 0 would mean a status that
    // begins with "finished".
    for (const auto& status : window.calls_of("status:"))
        EXPECT_NE(status.rfind("finished", 0), 0u) << status;
}

// ---- sources as other programs write them ------------------------------------------

// What Guess says of each, which byte order entry it chooses, and which
// of them the window's choices cannot hold (refused by name before a run).
TEST(window_guess, each_made_source_is_noted_and_refused_where_the_choices_cannot_hold_it) {
    // The note and the refusal are independent. For "4ch.wav" Guess reports nothing unsupported,
    // yet the window refuses its 4 channels. A nullptr stands both for samples the choices can
    // hold and for a codec, which is sorted out in the loop.
    const struct {
        const char* name;
        const char* note;       // what Guess says after "done:"
        int src_byteord;        // the entry Guess chooses: 0 big, 1 little, -1 leaves it
        const char* refused_as; // the window's refusal of the samples; nullptr: none
    } cases[] = {
        {"float.wav", " wave-file...  unsupported sample format (32-bit float) ... ", 1, "32-bit float"},
        {"ulaw.wav", " wave-file...  unsupported sample format (u-law) ... ", 1, "u-law"},
        {"alaw.wav", " wave-file...  unsupported sample format (A-law) ... ", 1, "A-law"},
        {"ima.wav", " wave-file...  unsupported sample format (IMA ADPCM) ... ", 1, nullptr},
        {"ms.wav", " wave-file...  unsupported sample format (MS ADPCM) ... ", 1, nullptr},
        {"8bit.wav", " wave-file...  unsupported bitrate (8) ... ", 1, "8-bit"},
        {"32bit.wav", " wave-file...  unsupported bitrate (32) ... ", 1, "32-bit"},
        {"4ch.wav", " wave-file... ", 1, "4 channels"},
        {"extensible24.wav", " wave-file... ", 1, nullptr},
        {"rifx.wav", " wave-file... ", 0, nullptr},
        {"rf64.wav", " wave-file... ", 1, nullptr},
        {"wave64.w64", " wave-file...  unsupported sample format (Sony Wave64) ... ", -1, nullptr},
        {"fl32.aif", " aiff-file...  unsupported sample format (32-bit float) ... ", 0, "32-bit float"},
        {"ulaw.aif", " aiff-file...  unsupported sample format (u-law) ... ", 0, "u-law"},
        {"ima4.aif", " aiff-file...  unsupported sample format (IMA ADPCM) ... ", 0, nullptr},
        {"sowt.aif", " aiff-file... ", 1, nullptr},
        {"none.aifc", " aiff-file... ", 0, nullptr},
        {"twos.aifc", " aiff-file... ", 0, nullptr},
        {"plain.aiff", " aiff-file... ", 0, nullptr},
    };
    // The rows are matched to made_sources by position. The count here and the name in the loop
    // are both checked, so a source added or moved there without its row here stops the test
    // instead of being judged by another's expectations.
    ASSERT_EQ(std::size(cases), std::size(test::made_sources));
    test::temp_dir dir;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::string(test::made_sources[i].name), c.name);
        const std::string source = test::make_source(test::made_sources[i], dir);
        // An empty path means the source could not be made, and the guess would then say nothing
        // about the format.
        ASSERT_FALSE(source.empty());
        const guess_result guess = guess_source(source);
        EXPECT_EQ(guess_note(guess), c.note);
        // Translates the guessed byte order into the number of the window's entry, with -1 where
        // Guess leaves the choice alone.
        EXPECT_EQ(entry_of(guess.order), c.src_byteord);
        // A codec has no samples to judge: the engine refuses it itself.
        if (!guess.format) {
            // Guards the table itself: a row whose source yields no sample format, must not name a
            // refusal, since window_refusal() is not asked for it.
            EXPECT_EQ(c.refused_as, nullptr);
            continue;
        }
        // The channel count is dereferenced next, so a source with a known format must have one
        // too.
        ASSERT_TRUE(guess.channels.has_value());
        const std::optional<std::string> refused = window_refusal(*guess.format, *guess.channels);
        // Compared as optionals, so that no refusal is told apart from a refusal with an empty
        // text.
        EXPECT_EQ(refused, c.refused_as == nullptr ? std::nullopt
                                                   : std::optional<std::string>(c.refused_as));
    }
}

} // namespace
} // namespace sonmira
