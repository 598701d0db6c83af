// sonmira-cli run as a process on real files in a temp directory.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "test_headers.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sndfile.h>
#include <sys/resource.h>

namespace sonmira::test {
namespace {

// --- one conversion per mode, every setting given --------------------------

struct mode_case {
    // Identifies the case in a failure through SCOPED_TRACE. The table below fills the fields by
    // position, so a new field belongs in the same place in each case.
    std::string name;
    // The order reaches the command line unchanged, which matters for a join: the first file
    // supplies the left channel and the second the right.
    std::vector<std::pair<std::string, bytes>> sources; // listed in this order
    // Passed before the source paths, which the test appends itself because the temporary
    // directory is not known until the case runs.
    std::vector<std::string> options;
    // This has to be the complete set of files the run creates, since the test also counts the
    // directory's entries.
    std::map<std::string, bytes> outputs; // file name -> exact content
    // Counts source files, not outputs: the split writes two files and reports 1, the join writes
    // one file and reports 2.
    std::string last_status;
};

// Runs each case in a directory of its own and compares the outputs byte for byte, so headers,
// sample order and byte order are all pinned. The header sizes can be worked out by hand: RIFF
// holds 36 bytes of headers plus 6 of samples, 42; the byte rate is 48000 * 1 channel * 3 bytes,
// 144000; FORM holds 4 for the type, 26 for COMM and 20 for SSND with its 4 sample bytes, 50.
TEST(cli_modes, convert_bytes_as_the_mode_says) {
    // The channel layout and the output type are left out on purpose: each case that starts from
    // this list adds its own.
    const std::vector<std::string> raw_16_big = {"--src-type", "raw", "--bits", "16",
                                                 "--src-order", "big"};
    // Takes the first list by value and extends that copy, so raw_16_big stays as it is for the
    // other cases that build on it.
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The join shows both steps at once. The left file holds samples 01 02 and 03 04, the right
    // one 05 06 and 07 08. Interleaving gives 01 02, 05 06, 03 04, 07 08, and swapping each pair
    // gives the expected 02 01 06 05 04 03 08 07.
    const mode_case cases[] = {
        {"16-bit byte swap",
         {{"a.pcm", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}}},
         with(raw_16_big, {"--src-channels", "mono", "--type", "raw", "--order", "little"}),
         {{"a.pcm.pcm", {0x02, 0x01, 0x04, 0x03, 0x06, 0x05}}},
         "finished: 1 file(s) processed"},
        {"24-bit Stereo R/L with byte swap",
         {{"a.pcm", counting_bytes(12, 1)}},
         {"--src-type", "raw", "--bits", "24", "--src-order", "little", "--src-channels", "stereo",
          "--type", "raw", "--channels", "stereo-rl", "--order", "big"},
         // L = 01 02 03, R = 04 05 06 per frame; each sample reversed, R first.
         {{"a.pcm.pcm", {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07}}},
         "finished: 1 file(s) processed"},
        {"16-bit split into _L and _R",
         {{"a.pcm", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}}},
         with(raw_16_big, {"--src-channels", "stereo", "--type", "raw", "--channels", "dualmono",
                           "--order", "big"}),
         {{"a.pcm_L.pcm", {0x01, 0x02, 0x05, 0x06}}, {"a.pcm_R.pcm", {0x03, 0x04, 0x07, 0x08}}},
         "finished: 1 file(s) processed"},
        {"16-bit join with byte swap, named after the second file",
         {{"l.pcm", {0x01, 0x02, 0x03, 0x04}}, {"r.pcm", {0x05, 0x06, 0x07, 0x08}}},
         with(raw_16_big, {"--src-channels", "dualmono", "--type", "raw", "--order", "little"}),
         {{"r.pcm.pcm", {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x08, 0x07}}},
         "finished: 2 file(s) processed"},
        {"24-bit mono raw to WAV at 48000",
         {{"a.pcm", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}}},
         {"--src-type", "raw", "--bits", "24", "--src-order", "big", "--src-channels", "mono",
          "--type", "wav", "--rate", "48000"},
         {{"a.pcm.wav", concat({text("RIFF"), le32(42), text("WAVE"),
                                text("fmt "), le32(16), le16(1), // PCM
                                le16(1), le32(48000),            // channels, rate
                                le32(144000), le16(3), le16(24), // byte rate, align, bits
                                text("data"), le32(6),
                                {0x03, 0x02, 0x01, 0x06, 0x05, 0x04}})}},
         "finished: 1 file(s) processed"},
        {"16-bit stereo raw to AIFF at 44100",
         {{"a.pcm", {0x01, 0x02, 0x03, 0x04}}},
         {"--src-type", "raw", "--bits", "16", "--src-order", "little", "--src-channels",
          "stereo", "--type", "aiff", "--rate", "44100", "--ext", ".aiff"},
         {{"a.pcm.aiff", concat({text("FORM"), be32(50), text("AIFF"),
                                 text("COMM"), be32(18), be16(2), // channels
                                 be32(1), be16(16),               // frames, bits
                                 {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, // 44100
                                 text("SSND"), be32(12), be32(0), be32(0),
                                 {0x02, 0x01, 0x04, 0x03}})}},
         "finished: 1 file(s) processed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::vector<std::string> args = c.options;
        // Writes each source and adds its path in the same pass, so the files on the command line
        // keep the order of the table.
        for (const auto& [name, content] : c.sources) {
            write_file(dir.file(name), content);
            args.push_back(dir.file(name));
        }
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 0) << got.err;
        // A successful conversion has to be silent on stderr, so even a warning beside a correct
        // output fails the case.
        EXPECT_EQ(got.err, "");
        // Only the closing line is compared, because the lines before it carry paths in the
        // temporary directory. The guess tests below check such a line in full.
        EXPECT_EQ(last_line(got.out), c.last_status);
        for (const auto& [name, content] : c.outputs) {
            SCOPED_TRACE(name);
            // Stops here if the output is missing, so that read_file is not called on a file that
            // does not exist. An ASSERT leaves the whole test, so the remaining cases do not run
            // either.
            ASSERT_TRUE(std::filesystem::exists(dir.file(name)));
            EXPECT_EQ(read_file(dir.file(name)), content);
        }
        // Sources and outputs have different names, so the sum is exact: the split expects 1 + 2 =
        // 3 entries. A leftover working file or a source that was removed changes the count.
        EXPECT_EQ(names_in(dir).size(), c.sources.size() + c.outputs.size());
    }
}

// --- source settings left to Guess -------------------------------------------

// AIFF-C, 1 channel of 16-bit 'sowt' (little-endian) samples at 48000 Hz.
const bytes aifc_sowt_file =
    concat({test::aiff_header({.frames = 2, .rate = test::rate_48000_be80, .data_bytes = 4,
                               .compression = "sowt"}),
            {0x01, 0x02, 0x03, 0x04}}); // samples 0x0201, 0x0403

struct guess_case {
    std::string name;
    std::string source_name;
    // A function rather than a byte array, so that a case can have libsndfile write its source or
    // can store bytes prepared by hand.
    std::function<void(const std::string&)> write_source;
    std::vector<std::string> options;
    std::string output_name;
    // This and the subtype are libsndfile's SF_FORMAT_ constants, compared with what that library
    // recognises in the output.
    int major_format;
    int subtype;
    int channels;
    int rate_hz;
    std::vector<int> samples; // as libsndfile reads them, scaled to 32 bits
};

// The options name only the output type, so width, channels, rate and byte order have to come from
// the source's header. The result is read back with libsndfile rather than with the project's own
// code, so a mistake shared by its reader and writer would still show.
TEST(cli_guess, missing_source_settings_come_from_the_file) {
    const guess_case cases[] = {
        {"WAV 16-bit stereo 48000 to AIFF", "in.wav",
         [](const std::string& path) {
             // The samples are 16-bit values, and the expected ones are the same values moved to
             // the top of 32 bits: 1 * 65536 = 65536, -2 * 65536 = -131072, 300 * 65536 =
             // 19660800.
             write_with_sndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
                                {1, -2, 300, -400}, 16);
         },
         {"--type", "aiff"}, "in.wav.aif", SF_FORMAT_AIFF,
         SF_FORMAT_PCM_16, 2, 48000, {65536, -131072, 19660800, -26214400}},
        {"AIFF 24-bit mono 22050 to WAV", "in.aif",
         [](const std::string& path) {
             // At 24 bits the scale is 256, so 70000 becomes 17920000. 70000 does not fit in 16
             // bits, so a conversion that narrowed the samples on the way could not give this
             // result.
             write_with_sndfile(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 22050,
                                {1, -2, 70000}, 24);
         },
         {"--type", "wav"}, "in.aif.wav", SF_FORMAT_WAV,
         SF_FORMAT_PCM_24, 1, 22050, {256, -512, 17920000}},
        {"AIFF-C sowt to WAV keeps the little-endian bytes", "in.aifc",
         [](const std::string& path) { write_file(path, aifc_sowt_file); },
         {"--type", "wav"}, "in.aifc.wav", SF_FORMAT_WAV,
         SF_FORMAT_PCM_16, 1, 48000, {0x0201 << 16, 0x0403 << 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // The source has to exist before the program starts, as the settings are guessed from its
        // content.
        c.write_source(dir.file(c.source_name));
        std::vector<std::string> args = c.options;
        args.push_back(dir.file(c.source_name));
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 0) << got.err;
        // Compares all of stdout: one line for the file with the guessed width and layout, then
        // the closing line. The choices here know only 16 or 24 bits and one or two channels, so a
        // case with another format needs them extended.
        EXPECT_EQ(got.out, dir.file(c.source_name) + " -> " + dir.file(c.output_name) + ": " +
                               (c.subtype == SF_FORMAT_PCM_16 ? "16" : "24") + "-bit signed, " +
                               (c.channels == 2 ? "stereo" : "mono") +
                               "\nfinished: 1 file(s) processed\n");
        const sndfile_view view = read_with_sndfile(dir.file(c.output_name));
        // Without an opened file the fields below say nothing about the output, so the test ends
        // here with libsndfile's own error.
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, c.major_format);
        EXPECT_EQ(view.subtype, c.subtype);
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.sample_rate, c.rate_hz);
        EXPECT_EQ(view.samples, c.samples);
    }
}

// A raw file has no header, so its size is the only hint. Ten bytes make five 16-bit samples, but
// they are not a multiple of 4 and so cannot be whole 16-bit stereo frames, nor a multiple of 3
// for 24-bit samples.
TEST(cli_guess, raw_file_gets_width_and_mono_from_its_size) {
    temp_dir dir;
    // 10 bytes: 16 bits and mono.
    write_file(dir.file("in.raw"), counting_bytes(10));
    // The source's byte order is given because a size cannot tell it. No rate is needed, as raw
    // output has no header to store one in.
    const cli_outcome got = run_cli_process(
        {"--src-order", "big", "--type", "raw", "--order", "little", dir.file("in.raw")});
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.out, dir.file("in.raw") + " -> " + dir.file("in.raw.pcm") +
                           ": 16-bit signed, mono\nfinished: 1 file(s) processed\n");
    // The source counts up from 0x00, so each swapped pair is easy to see: 00 01 becomes 01 00.
    // The pairs also prove the guessed width, since 24-bit samples would be reversed in groups of
    // three.
    EXPECT_EQ(read_file(dir.file("in.raw.pcm")),
              (bytes{0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x07, 0x06, 0x09, 0x08}));
}

// --- the run's checks ----------------------------------------------------------

struct check_case {
    std::string name;
    // The contents are all zero bytes of a chosen length, because these checks depend on the size
    // of a file and not on its samples.
    std::vector<std::pair<std::string, bytes>> sources;
    std::vector<std::string> options;
    std::string err; // each '@' stands for the temporary directory and a '/'
};

// Settings that are missing or do not fit together end the run with 2, while the file errors
// further down end it with 1. The cases also fix the form of the message: one missing setting
// gives a two-line text, several give a counted list for the file concerned. Changing a wording or
// the order of the settings in the program means changing it here too.
TEST(cli_checks, failed_check_exits_2_and_creates_nothing) {
    // Raw sizes: 998 bytes is 16-bit mono, 999 bytes 24-bit mono, 1000 bytes
    // 16-bit and no channel layout, 1001 bytes neither width nor layout.
    const check_case cases[] = {
        // A raw file with nothing given: all it lacks in one message, each
        // setting with the option that gives it, in the window's order.
        {"nothing given", {{"a.raw", bytes(1001)}}, {},
         "sonmira-cli: '@a.raw' needs 5 settings:\n"
         "sonmira-cli:   please select a bitrate (--bits 8|16|24|32|64)\n"
         "sonmira-cli:   please enter a samplerate (--rate N)\n"
         "sonmira-cli:   please select an output type (--type raw|wav|aiff)\n"
         "sonmira-cli:   please select mono or stereo (--src-channels mono|dualmono|stereo|N)\n"
         "sonmira-cli:   please select Big- or LittleEndian (--src-order big|little)\n"},
        // The output's byte order follows from the type once the source's is given.
        {"no bitrate and no channels", {{"a.raw", bytes(1001)}}, {"--rate", "8000", "--src-order", "big"},
         "sonmira-cli: '@a.raw' needs 3 settings:\n"
         "sonmira-cli:   please select a bitrate (--bits 8|16|24|32|64)\n"
         "sonmira-cli:   please select an output type (--type raw|wav|aiff)\n"
         "sonmira-cli:   please select mono or stereo (--src-channels mono|dualmono|stereo|N)\n"},
        {"no samplerate for WAV", {{"a.raw", bytes(998)}}, {"--type", "wav", "--src-order", "big"},
         "sonmira-cli: please enter a samplerate\n"
         "sonmira-cli: set it with --rate N (for '@a.raw')\n"},
        {"no output type", {{"a.raw", bytes(998)}}, {"--rate", "44100", "--src-order", "big"},
         "sonmira-cli: please select an output type\n"
         "sonmira-cli: set it with --type raw|wav|aiff\n"},
        {"no output channels", {{"a.raw", bytes(1000)}}, {"--type", "raw", "--src-order", "big"},
         "sonmira-cli: please select mono or stereo\n"
         "sonmira-cli: set it with --src-channels mono|dualmono|stereo|N (for '@a.raw')\n"},
        {"no byte order", {{"a.raw", bytes(998)}}, {"--type", "raw"},
         "sonmira-cli: please select Big- or LittleEndian\n"
         "sonmira-cli: set it with --src-order big|little (for '@a.raw')\n"},
        {"the second file lacks what the first one tells",
         {{"a.raw", bytes(998)}, {"b.raw", bytes(1001)}},
         {"--type", "raw", "--src-order", "big"},
         "sonmira-cli: '@b.raw' needs 2 settings:\n"
         "sonmira-cli:   please select a bitrate (--bits 8|16|24|32|64)\n"
         "sonmira-cli:   please select mono or stereo (--src-channels mono|dualmono|stereo|N)\n"},
        {"odd number of files to join",
         {{"a.raw", bytes(998)}, {"b.raw", bytes(998)}, {"c.raw", bytes(998)}},
         {"--src-channels", "dualmono", "--type", "raw", "--src-order", "big"},
         "sonmira-cli: there has to be an even number of source files in order to join them\n"},
        {"a pair that differs in bits",
         {{"a.raw", bytes(998)}, {"b.raw", bytes(999)}},
         {"--src-channels", "dualmono", "--type", "raw", "--src-order", "big"},
         "sonmira-cli: cannot join '@a.raw' and '@b.raw': they differ in bits (16 and 24)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::vector<std::string> args = c.options;
        for (const auto& [name, content] : c.sources) {
            write_file(dir.file(name), content);
            args.push_back(dir.file(name));
        }
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 2);
        // The whole text is compared, so an extra or missing line fails as well. in_dir first puts
        // this case's directory in place of each '@', as the path differs from run to run.
        EXPECT_EQ(got.err, in_dir(c.err, dir));
        EXPECT_EQ(got.out, "");
        // Only the sources may be there. In the case of two files, the first of which is complete,
        // this also shows that the first was not converted before the second was refused.
        EXPECT_EQ(names_in(dir).size(), c.sources.size());
    }
}

// --- file errors -------------------------------------------------------------

TEST(cli_errors, missing_file_exits_1_naming_it) {
    temp_dir dir;
    // Only the path is made here; the file is never created.
    const std::string missing = dir.file("gone.raw");
    write_file(dir.file("a.raw"), {0x01, 0x02, 0x03, 0x04});
    // With every setting given, the run has nothing to ask for, and the missing file is the only
    // thing that can stop it.
    const std::vector<std::string> all_settings = {"--src-type", "raw", "--bits", "16",
                                                   "--src-channels", "mono", "--src-order",
                                                   "big", "--type", "raw", "--order", "little"};
    // Both runs have to give the same text, whether the file is first needed for guessing or for
    // converting. The ending is the system's message for ENOENT.
    const std::string err = "sonmira-cli: cannot open '" + missing + "': No such file or directory\n";
    {
        SCOPED_TRACE("guessing from a missing file");
        // Width, channels and byte order are all left out here, yet the result has to be the open
        // error with exit code 1, not the list of missing settings with exit code 2.
        const cli_outcome got = run_cli_process({"--type", "raw", missing});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, err);
    }
    {
        SCOPED_TRACE("the second of two files is missing");
        std::vector<std::string> args = all_settings;
        args.push_back(dir.file("a.raw"));
        args.push_back(missing);
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, err);
        // Not even a status line for a.raw, which could have been converted on its own.
        EXPECT_EQ(got.out, "");
        // Refused before anything was written, the first file's output included.
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.raw"}));
    }
}

// On Linux a write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default; only when
// the signal is ignored or handled does the write fail with EFBIG. The test therefore needs the
// program to survive the signal, report the error and remove its partial output.
TEST(cli_errors, file_size_limit_is_a_write_error_not_a_crash) {
    temp_dir dir;
    const std::string source = dir.file("a.raw");
    // Has to come before the limit is lowered, because the limit applies to this process too and
    // the source is twice as large as it allows.
    write_file(source, counting_bytes(200000));
    // The child inherits a 100 kB limit on the files it writes.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Starts from the saved values so that the hard limit stays untouched. A process without
    // privileges can raise its soft limit only up to the hard one, so lowering both would make the
    // restore below fail.
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // Starting and finishing are separate steps here, so that the limit is low only while the
    // child is created. The child keeps its inherited copy when the parent's limit is put back on
    // the next line.
    cli_process cli({"--src-type", "raw", "--bits", "16", "--src-channels", "mono", "--src-order",
                     "big", "--type", "raw", "--order", "little", source});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const cli_outcome got = cli.finish();

    // A normal exit with 1 is what sets a reported write error apart from death by the signal.
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err,
              "sonmira-cli: error writing '" + dir.file("a.raw.pcm") + "': File too large\n");
    // Looks only for the closing line, so a status line printed before the write failed is
    // allowed.
    EXPECT_EQ(got.out.find("finished"), std::string::npos);
    // The output had already been started when the limit was hit, so the lone source shows that
    // the unfinished file was deleted.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.raw"}));
}

// --- usage ---------------------------------------------------------------------

struct usage_case {
    // Handed over unchanged and without a temporary directory. The a.raw in them is only a name:
    // no case creates it, and the expected errors are all about the arguments.
    std::vector<std::string> args;
    int exit_code;
    // A prefix is enough for the long help text. An empty string is stricter: stdout then has to
    // be empty.
    std::string out_start; // stdout begins with this
    std::string err;
};

// The output file is checked along with the silence, so that -q cannot pass by skipping the
// conversion. Width and layout are guessed from the 2 bytes, one 16-bit mono sample.
TEST(cli_usage, quiet_prints_no_status) {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02});
    const cli_outcome got = run_cli_process({"-q", "--src-order", "big", "--type", "raw",
                                             "--order", "little", dir.file("a.raw")});
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(read_file(dir.file("a.raw.pcm")), (bytes{0x02, 0x01}));
}

// The help is read in a terminal of 80 columns: a longer line wraps into
// the option column and breaks its layout.
TEST(cli_usage, help_fits_80_columns) {
    const cli_outcome got = run_cli_process({"--help"});
    ASSERT_EQ(got.exit_code, 0);
    std::size_t from = 0;
    // Advances by moving from to the start of the next line; the counter serves only the failure
    // message.
    for (int line = 1; from < got.out.size(); ++line) {
        const std::size_t end = got.out.find('\n', from);
        // Has to be an ASSERT: with npos, end + 1 would wrap around to 0 and the loop would begin
        // again at the first line without end.
        ASSERT_NE(end, std::string::npos) << "the help does not end with a newline";
        // The newline is not counted, so 79 bytes is the longest line that passes and one of
        // exactly 80 already fails.
        EXPECT_LT(end - from, 80u) << "line " << line << ": " << got.out.substr(from, end - from);
        from = end + 1;
    }
}

// Help and version are answered on stdout with 0; each usage error leaves stdout empty, exits with
// 2 and ends with the hint.
TEST(cli_usage, help_version_and_bad_usage) {
    const std::string hint = "Try 'sonmira-cli --help' for more information.\n";
    // Most errors quote the offending value as it was typed. In "3,,1" that is the empty item
    // between the commas, hence the '' in the message. The cases with --type and -o last show that
    // an option at the end of the line is reported as lacking its value.
    const usage_case cases[] = {
        {{"--help"}, 0, "Usage: sonmira-cli [OPTIONS] FILE...\n", ""},
        {{"-h"}, 0, "Usage: sonmira-cli [OPTIONS] FILE...\n", ""},
        {{"--version"}, 0, "sonmira-cli 0.31\n", ""},
        {{}, 2, "", "sonmira-cli: no input files\n" + hint},
        {{"--frobnicate", "a.raw"}, 2, "", "sonmira-cli: unknown option '--frobnicate'\n" + hint},
        {{"-x", "a.raw"}, 2, "", "sonmira-cli: unknown option '-x'\n" + hint},
        {{"--bits", "12", "a.raw"}, 2, "",
         "sonmira-cli: unsupported bits per sample '12' (8, 16, 24, 32 or 64)\n" + hint},
        {{"--src-channels", "65", "a.raw"}, 2, "",
         "sonmira-cli: invalid source channels '65' (1 to 64)\n" + hint},
        {{"--channel-order", "3,,1", "a.raw"}, 2, "",
         "sonmira-cli: invalid channel in --channel-order '' (1 to 64)\n" + hint},
        {{"--join", "1", "a.raw"}, 2, "", "sonmira-cli: --join needs 2 files or more\n" + hint},
        {{"--out-encoding", "float", "a.raw"}, 2, "",
         "sonmira-cli: --out-encoding is signed or unsigned: floats and laws stay as they are\n" +
             hint},
        {{"--channels=quad", "a.raw"}, 2, "",
         "sonmira-cli: unknown output channels 'quad' (mono, dualmono, stereo or stereo-rl)\n" +
             hint},
        {{"--rate", "44k", "a.raw"}, 2, "",
         "sonmira-cli: invalid sample rate '44k' (a whole number of Hz, 1 to 2147483647)\n" +
             hint},
        {{"a.raw", "--type"}, 2, "", "sonmira-cli: option '--type' needs a value\n" + hint},
        {{"a.raw", "-o"}, 2, "", "sonmira-cli: option '-o' needs a value\n" + hint},
        {{"--dry-run=yes", "a.raw"}, 2, "",
         "sonmira-cli: option '--dry-run' takes no value\n" + hint},
    };
    for (const auto& c : cases) {
        // These cases have no name, so the arguments themselves label a failure.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const cli_outcome got = run_cli_process(c.args);
        EXPECT_EQ(got.exit_code, c.exit_code);
        // Taking the substring from 0 cannot throw, even when stdout is shorter than the prefix;
        // the comparison then simply fails.
        EXPECT_EQ(got.out.substr(0, c.out_start.size()), c.out_start);
        // An empty prefix matches any output in the comparison above, so silence needs this check
        // of its own.
        if (c.out_start.empty()) {
            EXPECT_EQ(got.out, "");
        }
        EXPECT_EQ(got.err, c.err);
    }
}

} // namespace
} // namespace sonmira::test
