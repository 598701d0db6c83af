// Sources as other programs write them: sox and ffmpeg make each file in
// the test, and sox's own reading is the reference for what converts
// (ffmpeg 5.1 reads RIFX samples without swapping them).
#include "conv_settings.h"
#include "doit_run.h"
#include "run_entries.h"
#include "fake_window.h"
#include "guess.h"
#include "guess_wording.h"
#include "selections.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::fake_window;
using test::le16;
using test::le32;
using test::text;

// The window's Guess, then a raw little-endian output in out_dir; what
// Guess leaves open is chosen as a user would (16 bits, stereo for many
// channels), so that only the run's own checks can refuse the file.
run_settings guessed_settings(const std::string& file, const std::string& out_dir) {
    // Both the source and the guess shape the settings: where the guess has a value it is turned
    // into the entry number the window uses, and where it is unset the fallback after the colon
    // applies.
    const guess_result guess = guess_source(file);
    run_settings settings = test::raw_settings(out_dir, {file});
    settings.src_type = guess.src_container ? entry_of(guess.src_container) : 0;
    // Entry 0 stands for 16 bits. The sox comparison in the test below relies on this when it
    // picks the width of its reference.
    settings.bitrate = guess.bits ? bits_entry_of(guess.bits) : 0;
    settings.src_most = guess.layout ? entry_of(guess.layout) : 2;
    // A mono source stays mono and other layouts go to entry 2, stereo. The output then keeps the
    // channel count of the mono and stereo sources, as sox's reading does, so the two can be
    // compared byte by byte.
    settings.dst_most = settings.src_most == 0 ? 0 : 2;
    settings.src_byteord = guess.order ? entry_of(guess.order) : 1;
    // The output order is fixed at little-endian, so a big-endian source such as rifx.wav has its
    // bytes swapped by the run and can be held against a sox reading made with -L.
    settings.dst_byteord = 1;
    // The extension is added to the whole file name: rifx.wav is written as rifx.wav.raw.
    settings.extension = ".raw";
    return settings;
}

// Replaces the first occurrence of `from` in the file by `to` (same length).
void patch(const std::string& path, const std::string& from, const std::string& to) {
    bytes content = test::read_file(path);
    const bytes needle = text(from);
    const auto at = std::search(content.begin(), content.end(), needle.begin(), needle.end());
    // ASSERT_NE needs a function that returns void. When it fails it leaves this helper with the
    // file untouched, and the caller goes on.
    ASSERT_NE(at, content.end()) << from;
    // Writing over the tag in place leaves chunk sizes and offsets valid, so nothing else in the
    // header has to change. A longer replacement would run into the bytes after the tag.
    std::copy(to.begin(), to.end(), at);
    test::write_file(path, content);
}

// One row ties a command line to three separate results: the note, the byte order Guess picks, and
// what the run then does with the file.
struct made_file {
    const char* name;
    // The prefix selects the recipe in make(): "S " synthesises one channel, "S2 " converts the
    // shared stereo in.wav, "S4 " synthesises four channels, and "F " hands in.wav to ffmpeg.
    const char* make; // sox (S ...) or ffmpeg (F ...) arguments; {in} is a 16-bit stereo WAV
    const char* note; // what Guess says after "done:"
    // With -1 the order stays unset in the guess, and guessed_settings then falls back to 1 so
    // that the run can still be started.
    int src_byteord;  // what Guess chooses: 0 big, 1 little, -1 leaves it
    // This is independent of the note: 4ch.wav gets a plain note from Guess and is still refused
    // by the run for its channel count.
    const char* refused_as; // the detail of "unsupported sample format"; nullptr: converts
};

// The notes are compared as whole strings, so the leading and trailing spaces and the doubled
// space before "unsupported" count. A new row needs them exactly as Guess joins them.
const made_file made_files[] = {
    {"float.wav", "S -e floating-point -b 32", " wave-file...  unsupported sample format (32-bit float) ... ", 1, "32-bit float"},
    {"ulaw.wav", "S -e u-law", " wave-file...  unsupported sample format (u-law) ... ", 1, "u-law"},
    {"alaw.wav", "S -e a-law", " wave-file...  unsupported sample format (A-law) ... ", 1, "A-law"},
    {"ima.wav", "S -e ima-adpcm", " wave-file...  unsupported sample format (IMA ADPCM) ... ", 1, "IMA ADPCM"},
    {"ms.wav", "S -e ms-adpcm", " wave-file...  unsupported sample format (MS ADPCM) ... ", 1, "MS ADPCM"},
    {"8bit.wav", "S -b 8", " wave-file...  unsupported bitrate (8) ... ", 1, "8-bit"},
    {"32bit.wav", "S -b 32", " wave-file...  unsupported bitrate (32) ... ", 1, "32-bit"},
    {"4ch.wav", "S4 -b 16", " wave-file... ", 1, "4 channels"},
    {"extensible24.wav", "S -b 24", " wave-file... ", 1, nullptr},
    {"rifx.wav", "S2 -b 16 -B", " wave-file... ", 0, nullptr},
    {"rf64.wav", "F -rf64 always", " wave-file... ", 1, nullptr},
    {"wave64.w64", "S -b 16", " wave-file...  unsupported sample format (Sony Wave64) ... ", -1, "Sony Wave64"},
    {"fl32.aif", "F -c:a pcm_f32be -f aiff", " aiff-file...  unsupported sample format (32-bit float) ... ", 0, "32-bit float"},
    {"ulaw.aif", "F -c:a pcm_mulaw -f aiff", " aiff-file...  unsupported sample format (u-law) ... ", 0, "u-law"},
    {"ima4.aif", "F -c:a adpcm_ima_qt -f aiff", " aiff-file...  unsupported sample format (IMA ADPCM) ... ", 0, "IMA ADPCM"},
    {"sowt.aif", "F -c:a pcm_s16le -f aiff", " aiff-file... ", 1, nullptr},
    {"none.aifc", "S2 -b 16 -t aifc", " aiff-file... ", 0, nullptr},
    {"twos.aifc", "S2 -b 16 -t aifc", " aiff-file... ", 0, nullptr}, // NONE patched to 'twos'
    {"plain.aiff", "S2 -b 24", " aiff-file... ", 0, nullptr},
};

// Makes the file with sox or ffmpeg; the S forms synthesise a tone (two
// different ones in stereo, so a channel mix-up shows).
void make(const made_file& f, const test::temp_dir& dir) {
    const std::string out = dir.file(f.name);
    const std::string make = f.make;
    const std::string in = dir.file("in.wav");
    // The rows of a test share one directory, so the stereo input is made by the first row and
    // reused by the later ones.
    if (!std::filesystem::exists(in)) {
        // 0.05 seconds at 44100 Hz give 2205 frames, or 8820 bytes of 16-bit stereo samples.
        ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + in + " synth 0.05 sine 440 sine 1000"), 0);
    }
    // This drops the recipe prefix: three characters for "S4 " and "S2 ", two for "S " and "F ".
    const auto args = [&](std::size_t from) { return make.substr(from); };
    // rfind with position 0 tests for a prefix. The space belongs to it: "S2 -b 16" does not begin
    // with "S ", so the order of these tests does not matter.
    if (make.rfind("S4 ", 0) == 0)
        ASSERT_EQ(test::run_sox("-q -n -r 48000 -c 4 " + args(3) + " " + out +
                                " synth 0.05 sine 300 sine 500 sine 700 sine 900"), 0);
    else if (make.rfind("S2 ", 0) == 0)
        ASSERT_EQ(test::run_sox("-q " + in + " " + args(3) + " " + out), 0);
    else if (make.rfind("S ", 0) == 0)
        ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 1 " + args(2) + " " + out + " synth 0.05 sine 440"), 0);
    else
        ASSERT_EQ(test::run_ffmpeg("-i " + in + " " + args(2) + " " + out), 0);
    // Both compression types take four characters and the samples stay as sox wrote them, which is
    // why this row expects the same big-endian order as none.aifc.
    if (std::string(f.name) == "twos.aifc") patch(out, "NONE", "twos");
}

// Each row passes through the steps a user would take: the file is made, guessed, and run with the
// guessed settings. The run must then either refuse it by name or write the samples sox reads from
// it.
TEST(made_sources, guess_notes_each_and_the_run_converts_only_integer_pcm) {
    test::temp_dir dir;
    for (const made_file& f : made_files) {
        SCOPED_TRACE(f.name);
        make(f, dir);
        const std::string source = dir.file(f.name);
        const guess_result guess = guess_source(source);
        EXPECT_FALSE(guess.no_format_description);
        EXPECT_EQ(guess_note(guess), f.note);
        EXPECT_EQ(entry_of(guess.order), f.src_byteord);
        // A codec's width is no bitrate: Guess leaves it as it was.
        if (f.refused_as != nullptr && std::string(f.note).find("format") != std::string::npos) {
            // The word "format" in the note picks out the codec rows. The "unsupported bitrate"
            // rows and 4ch.wav lack it, so their guessed bits are not checked here.
            EXPECT_FALSE(guess.bits);
        }

        // A new output directory for each row lets the check for leftovers below see this run's
        // files alone.
        test::temp_dir out;
        const run_settings settings = guessed_settings(source, out.path().string());
        fake_window window;
        if (f.refused_as != nullptr) {
            try {
                run_conversion(settings, window);
                // ADD_FAILURE records the failure without leaving the test, so the check of the
                // output directory still runs after an unexpected success.
                ADD_FAILURE() << "converted";
            } catch (const sonmira_error& error) {
                EXPECT_EQ(error.kind(), error_kind::unsupported_format);
                EXPECT_EQ(error.detail(), f.refused_as);
                // The window's text names the file but not the codec, so the codec's name has to
                // be checked through detail() above.
                EXPECT_EQ(window_error_text(error), "unsupported sample format in file " + source);
                EXPECT_EQ(window_error_title(error), "error");
            }
            // A refused source must leave nothing behind, not even an empty or partly written
            // output.
            EXPECT_TRUE(test::names_in(out.path()).empty());
            continue;
        }
        // A failure here is fatal and ends the test, so the rows after it are not tried.
        ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
        // sox's reading, as little-endian integers of the same width.
        const std::string reference = out.file("reference");
        // The width follows the bitrate entry and -L matches dst_byteord. No channel count is
        // given, so sox keeps the file's own, as the settings do for mono and stereo.
        ASSERT_EQ(test::run_sox("-q " + source + " -t raw -e signed -L -b " +
                                (settings.bitrate == 0 ? "16 " : "24 ") + reference), 0);
        const bytes converted = test::read_file(out.file(std::string(f.name) + ".raw"));
        // Two empty files would compare equal, so an empty output has to be ruled out before the
        // comparison means anything.
        EXPECT_FALSE(converted.empty());
        EXPECT_TRUE(converted == test::read_file(reference)) << "differs from sox's reading";
    }
}

// ---- what one run's files must agree on ------------------------------------------

void expect_refused(const run_settings& settings, error_kind kind, const std::string& text,
                    const std::filesystem::path& out_dir,
                    const std::set<std::string>& left_in_out = {}) {
    // Runs a conversion that has to fail and checks everything a refusal leaves behind: the error,
    // the output directory, the window and the stop flag. left_in_out names the files that were in
    // the directory before the run; by default it must be empty.
    fake_window window;
    try {
        run_conversion(settings, window);
        ADD_FAILURE() << "no error";
    } catch (const sonmira_error& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(window_error_text(error), text);
        EXPECT_EQ(window_error_title(error), "error");
    }
    EXPECT_EQ(test::names_in(out_dir), left_in_out);
    // The run must end by giving the window back: controls on, then the two button labels, in this
    // order and with no call after them. Otherwise the user could not start again after an error.
    EXPECT_EQ(window.last_calls(3), (std::vector<std::string>{"controls:on", "bye:Bye", "doit:Do it"}));
    // The flag lives outside the run and is shared by later ones, so a refusal must leave it at 0.
    EXPECT_EQ(stop_requested, 0);
}

// One set of settings serves every source of a run. Here the settings fit the first file, and the
// second one's header disagrees with them.
TEST(run_checks, a_header_unlike_the_settings_is_refused_before_anything_is_written) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + dir.file("a_16bit_stereo.wav") + " synth 0.1 sine 440"), 0);
    ASSERT_EQ(test::run_sox("-q -n -r 48000 -c 1 -b 24 " + dir.file("b_24bit_mono.wav") + " synth 0.1 sine 440"), 0);
    ASSERT_EQ(test::run_sox("-q -n -r 48000 -c 1 -b 16 " + dir.file("c_16bit_mono.wav") + " synth 0.1 sine 440"), 0);
    test::temp_dir out;
    // The first file's settings, as Guess set them.
    run_settings settings = guessed_settings(dir.file("a_16bit_stereo.wav"), out.path().string());
    struct mismatch_case {
        const char* label;
        const char* second;
    };
    for (const mismatch_case c : {mismatch_case{"other bits", "b_24bit_mono.wav"},
                                  mismatch_case{"other channels", "c_16bit_mono.wav"}}) {
        SCOPED_TRACE(c.label);
        // The matching file comes first on purpose: the output directory must still be empty
        // afterwards, which shows that the second header was read before the first file was
        // converted.
        settings.src_files = {dir.file("a_16bit_stereo.wav"), dir.file(c.second)};
        expect_refused(settings, error_kind::format_mismatch,
                       "sample format of file " + dir.file(c.second) + " does not match the settings",
                       out.path());
    }
    // The rate a header states never blocks: a chosen rate is a relabel.
    settings.src_files = {dir.file("a_16bit_stereo.wav")};
    // Output type 1 writes a header that libsndfile can open, although the extension is still the
    // .raw that guessed_settings chose.
    settings.dst_type = 1;
    // The source states 44100 Hz. The run must accept the difference and put 48000 in the output's
    // header.
    settings.dst_srate = "48000";
    fake_window window;
    EXPECT_EQ(run_conversion(settings, window), doit_result::finished);
    EXPECT_EQ(test::read_with_sndfile(out.file("a_16bit_stereo.wav.raw")).sample_rate, 48000);
}

TEST(run_checks, two_entries_writing_one_output_are_refused) {
    test::temp_dir dir;
    std::filesystem::create_directories(dir.path() / "day1");
    std::filesystem::create_directories(dir.path() / "day2");
    std::filesystem::create_directories(dir.path() / "out");
    test::write_file(dir.file("day1/take.raw"), test::counting_bytes(100));
    test::write_file(dir.file("day2/take.raw"), test::counting_bytes(100, 7));
    // This file has nothing to do with the sources. A refused run must neither remove nor change
    // it, so its name and its content are both checked.
    test::write_file(dir.file("out/x.raw.out"), text("kept"));

    struct collision_case {
        const char* label;
        std::vector<std::string> sources;
        std::string dest;
        std::string named; // the output the error names
    };
    // Both rows lead to out/take.raw.out, as an output's name comes from the file name of its
    // source. The second row spells one path in two ways, so comparing the source strings would
    // not find the clash.
    const collision_case cases[] = {
        {"same file names in two folders", {dir.file("day1/take.raw"), dir.file("day2/take.raw")},
         dir.file("out"), dir.file("out/take.raw.out")},
        {"one source listed twice", {dir.file("day1/take.raw"), dir.file("day1/../day1/take.raw")},
         dir.file("out"), dir.file("out/take.raw.out")},
    };
    for (const collision_case& c : cases) {
        SCOPED_TRACE(c.label);
        run_settings settings = test::raw_settings(c.dest, c.sources);
        expect_refused(settings, error_kind::output_collision,
                       "two sources would be written to " + c.named, dir.path() / "out",
                       {"x.raw.out"});
    }
    EXPECT_EQ(test::read_file(dir.file("out/x.raw.out")), text("kept"));
}

// A stop that comes with a file's last block leaves that file whole: it counts.
TEST(run_stop, a_stop_seen_after_the_last_block_counts_that_file) {
    // Two sources are needed: the first must count as processed, and the missing output of the
    // second shows that the stop took effect.
    test::temp_dir dir;
    test::write_file(dir.file("a.raw"), test::counting_bytes(64800 + 10));
    test::write_file(dir.file("b.raw"), test::counting_bytes(64800 + 10));
    test::temp_dir out;
    run_settings settings = test::raw_settings(out.path().string(), {dir.file("a.raw"), dir.file("b.raw")});
    fake_window window;
    // The stop is raised from inside the run, when the latest "doit:" text reads "1: 0". back()
    // needs at least one such call before the first event.
    window.on_events = [&window] {
        if (window.calls_of("doit:").back() == "1: 0") stop_requested = 1;
    };
    // The result is stopped and not finished, even though the file in hand was completed; the
    // status line carries the count of 1.
    ASSERT_EQ(run_conversion(settings, window), doit_result::stopped);
    EXPECT_EQ(window.status, "user interruption, 1 file(s) completely processed");
    EXPECT_EQ(test::names_in(out.path()), std::set<std::string>{"a.raw.out"});
}

// ---- recordings whose sizes were never written ------------------------------------

TEST(unwritten_sizes, a_recording_cut_by_power_loss_converts_whole) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + dir.file("rec.wav") + " synth 1 sine 440 sine 1000"), 0);
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + dir.file("rec.aiff") + " synth 1 sine 440 sine 1000"), 0);
    // What ffmpeg reads from the intact files is what the damaged ones hold.
    ASSERT_EQ(test::run_ffmpeg("-i " + dir.file("rec.wav") + " -f s16le " + dir.file("wav.ref")), 0);
    ASSERT_EQ(test::run_ffmpeg("-i " + dir.file("rec.aiff") + " -f s16be -c:a pcm_s16be " + dir.file("aiff.ref")), 0);
    // One second of 16-bit stereo is 44100 frames of 4 bytes, 176400 bytes. This makes sure the
    // reference itself is whole before anything is measured against it.
    ASSERT_EQ(test::read_file(dir.file("wav.ref")).size(), 44100u * 4);

    // A recorder that lost power: RIFF/FORM, data/SSND sizes and the frame count at 0.
    const auto zero_at = [](bytes& file, const std::string& tag, std::size_t from, std::size_t count) {
        // Offsets count from the first character of the tag, so 4 skips the tag and lands on the
        // chunk's size field.
        const bytes needle = text(tag);
        auto at = std::search(file.begin(), file.end(), needle.begin(), needle.end());
        ASSERT_NE(at, file.end());
        std::fill_n(at + static_cast<std::ptrdiff_t>(from), count, 0);
    };
    bytes wav = test::read_file(dir.file("rec.wav"));
    zero_at(wav, "RIFF", 4, 4);
    zero_at(wav, "data", 4, 4);
    test::write_file(dir.file("lost.wav"), wav);
    bytes aiff = test::read_file(dir.file("rec.aiff"));
    zero_at(aiff, "FORM", 4, 4);
    // The tag, the size and the two-byte channel count take 4 + 4 + 2 = 10 bytes, and the
    // four-byte frame count follows.
    zero_at(aiff, "COMM", 10, 4); // numSampleFrames
    zero_at(aiff, "SSND", 4, 4);
    test::write_file(dir.file("lost.aiff"), aiff);

    struct lost_case {
        const char* name;
        int src_type;
        int src_byteord;
        const char* reference;
    };
    for (const lost_case c : {lost_case{"lost.wav", 1, 1, "wav.ref"}, lost_case{"lost.aiff", 2, 0, "aiff.ref"}}) {
        SCOPED_TRACE(c.name);
        test::temp_dir out;
        // The settings are given by hand and Guess is not asked, so a failure here points at the
        // run's own reading of the header.
        run_settings settings = test::raw_settings(out.path().string(), {dir.file(c.name)});
        settings.src_type = c.src_type;
        settings.src_most = 2;
        settings.dst_most = 2;
        settings.src_byteord = c.src_byteord;
        // With the same order on both sides the samples pass through unchanged.
        settings.dst_byteord = c.src_byteord;
        fake_window window;
        ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
        // Equal content also means equal length: the run must take the samples up to their end
        // despite the zero size, and add nothing.
        EXPECT_TRUE(test::read_file(out.file(std::string(c.name) + ".out")) ==
                    test::read_file(dir.file(c.reference)));
    }
}

TEST(unwritten_sizes, an_empty_data_chunk_followed_by_a_chunk_stays_empty) {
    // This is the counterpart of the lost recordings: a chunk after the data shows that the zero
    // size is real. Read as unwritten, the 20 bytes of the LIST chunk would become 10 frames of
    // noise. The RIFF size is 4 for WAVE, 24 for fmt, 8 for the data header, 8 for the LIST header
    // and 12 for its body.
    test::temp_dir dir;
    // data of 0 bytes, then a LIST chunk: genuinely empty.
    test::write_file(dir.file("empty.wav"),
                     concat({text("RIFF"), le32(4 + 24 + 8 + 8 + 12), text("WAVE"), text("fmt "),
                             le32(16), le16(1), le16(1), le32(44100), le32(88200), le16(2),
                             le16(16), text("data"), le32(0), text("LIST"), le32(4 + 8),
                             text("INFO"), text("ICMT"), le32(0)}));
    test::temp_dir out;
    run_settings settings = test::raw_settings(out.path().string(), {dir.file("empty.wav")});
    settings.src_type = 1;
    // An output with a header gives libsndfile something to open even when there are no samples.
    settings.dst_type = 1;
    settings.dst_srate = "44100";
    fake_window window;
    ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
    const test::sndfile_view view = test::read_with_sndfile(out.file("empty.wav.out"));
    // The file must have opened first, or a frame count of 0 would prove nothing.
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.frames, 0);
}

// ---- damaged chunk lists --------------------------------------------------------

// A writer that leaves out the pad byte after an odd-sized LIST chunk whose
// comment reads "metadata ok": the "data" inside "metadata" must not be
// taken for the data chunk, which would make the output byte-shifted noise.
TEST(damaged_lists, a_list_chunk_without_its_pad_byte_converts_to_the_sine) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 1 -b 16 " + dir.file("sine.wav") + " synth 1 sine 440"), 0);
    ASSERT_EQ(test::run_sox("-q " + dir.file("sine.wav") + " -t raw -e signed-integer -b 16 -L " +
                            dir.file("sine.ref")), 0);
    const bytes reference = test::read_file(dir.file("sine.ref"));
    // 44100 mono frames of 2 bytes each.
    ASSERT_EQ(reference.size(), 88200u);

    const bytes comment = text("metadata ok"); // 11 bytes: odd
    const bytes icmt = concat({text("ICMT"), le32(11), comment});
    const struct {
        const char* name;
        bool pad;
    } cases[] = {{"unpadded.wav", false}, {"padded.wav", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the intact file, so the first insertion does not carry over into
        // the second.
        bytes wav = test::read_file(dir.file("sine.wav"));
        const bytes data_tag = text("data");
        // The search runs before the LIST chunk goes in, so it finds the real data chunk and not
        // the "data" in "metadata".
        const auto data_at = std::search(wav.begin(), wav.end(), data_tag.begin(), data_tag.end());
        ASSERT_NE(data_at, wav.end());
        // LIST: "INFO" and the 19-byte ICMT chunk, 23 bytes, then the pad or not.
        bytes list = concat({text("LIST"), le32(23), text("INFO"), icmt});
        // The pad byte is not counted in the chunk's size, which stays 23 in both cases. A reader
        // that skips 24 bytes in the unpadded file lands on the second letter of "data".
        if (c.pad) list.push_back(0);
        wav.insert(data_at, list.begin(), list.end());
        // The RIFF size is brought up to date with the insertion, which leaves the absent pad byte
        // as the one thing wrong in the unpadded file.
        const bytes riff_size = le32(static_cast<std::uint32_t>(wav.size() - 8));
        std::copy(riff_size.begin(), riff_size.end(), wav.begin() + 4);
        const std::string source = dir.file(c.name);
        test::write_file(source, wav);

        test::temp_dir out;
        const run_settings settings = guessed_settings(source, out.path().string());
        fake_window window;
        ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
        EXPECT_EQ(test::read_file(out.file(std::string(c.name) + ".raw")), reference);
    }
}

// A long read of a damaged header tells how far it got, for the source it
// reads, up to the whole file, once.
TEST(damaged_lists, the_check_reports_the_progress_of_a_long_search) {
    test::temp_dir dir;
    const std::string source = dir.file("zeros.wav");
    constexpr std::int64_t size_bytes = std::int64_t{64} << 20;
    test::write_file(source, concat({text("RIFF"), le32(0), text("WAVE")}));
    // Growing the file fills it with zeros, so after the 12 header bytes there is no chunk to find
    // in the whole 64 MiB.
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(size_bytes));
    std::vector<run_entry> entries(1);
    entries[0].sources = {source};
    entries[0].how.src_container = container::wav;
    entries[0].outputs = {dir.file("zeros.raw")};
    std::int64_t last = 0;
    int at_the_end = 0;
    source_reading_options reading;
    // Progress may repeat a value but must not go back, and the total has to be the file's size
    // from the first report on.
    reading.progress = [&](const std::string& path, std::int64_t done, std::int64_t total) {
        EXPECT_EQ(path, source);
        EXPECT_EQ(total, size_bytes);
        EXPECT_GE(done, last);
        last = done;
        at_the_end += done == total ? 1 : 0;
    };
    try {
        check_entries(entries, reading);
        ADD_FAILURE() << "checked";
    } catch (const sonmira_error& error) {
        // The search finds no samples, so the check ends in this error; the progress is judged
        // after it.
        EXPECT_EQ(error.kind(), error_kind::no_sample_data);
    }
    // The full size must be reported exactly once: 0 would mean that the search never told it was
    // done, and 2 a repeated final report.
    EXPECT_EQ(at_the_end, 1);
}

} // namespace
} // namespace sonmira
