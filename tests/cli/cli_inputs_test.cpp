// sonmira-cli taking what the user says of the files themselves: the
// output's type from its name, the bytes before a raw file's samples and
// how many frames to take, and outputs that must not replace a file.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// 0.1 s of a 16-bit stereo tone at 8000 Hz: 800 frames of 4 bytes.
void sox_tone(const std::string& path) {
    ASSERT_EQ(run_sox("-n -r 8000 -b 16 -c 2 " + q(path) + " synth 0.1 sine 440 sine 660"), 0);
}

// --- the type from -o's extension ----------------------------------------------------

TEST(cli_type_from_name, the_extension_of_o_gives_the_type_whatever_its_case) {
    temp_dir dir;
    sox_tone(dir.file("tone.wav"));
    ASSERT_EQ(run_sox(q(dir.file("tone.wav")) + " -t raw " + q(dir.file("tone.raw"))), 0);
    const bytes samples = read_file(dir.file("tone.raw"));
    ASSERT_EQ(samples.size(), 3200u);
    const struct {
        const char* name;
        int major_format; // as libsndfile reads it; 0: raw PCM, the samples alone
    } cases[] = {
        {"a.wav", SF_FORMAT_WAV},
        {"a.WAVE", SF_FORMAT_WAV},
        {"a.bwf", SF_FORMAT_WAV},
        {"a.Rf64", SF_FORMAT_WAV},
        {"a.aif", SF_FORMAT_AIFF},
        {"a.AIFF", SF_FORMAT_AIFF},
        {"a.aifc", SF_FORMAT_AIFF},
        {"a.pcm", 0},
        {"a.RAW", 0},
        {"take.1.aif", SF_FORMAT_AIFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir.file(c.name);
        const cli_outcome got = run_cli_process({dir.file("tone.wav"), "-o", output});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.err, "");
        if (c.major_format == 0) {
            // A raw output keeps the source's order: the WAV's little-endian samples.
            EXPECT_TRUE(read_file(output) == samples);
            continue;
        }
        const sndfile_view view = read_with_sndfile(output);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, c.major_format);
        EXPECT_EQ(view.channels, 2);
        EXPECT_EQ(view.frames, 800);
        EXPECT_EQ(view.sample_rate, 8000);
    }
    // A --type that agrees with the name is no conflict.
    const cli_outcome agreed =
        run_cli_process({"--type", "aiff", dir.file("tone.wav"), "-o", dir.file("b.AIF")});
    EXPECT_EQ(agreed.exit_code, 0) << agreed.err;
    EXPECT_EQ(read_with_sndfile(dir.file("b.AIF")).major_format, SF_FORMAT_AIFF);
}

TEST(cli_type_from_name, a_conflicting_type_or_a_name_of_a_type_not_written_is_refused) {
    temp_dir dir;
    sox_tone(dir.file("tone.wav"));
    const struct {
        std::vector<std::string> args; // before the source; '@' is the directory
        std::string err;
    } cases[] = {
        {{"--type", "raw", "-o", "@x.wav"},
         "sonmira-cli: --type raw does not go with -o '@x.wav', which names a WAV file\n"},
        {{"--type", "wav", "-o", "@x.AIFF"},
         "sonmira-cli: --type wav does not go with -o '@x.AIFF', which names an AIFF file\n"},
        {{"--type", "aiff", "-o", "@x.pcm"},
         "sonmira-cli: --type aiff does not go with -o '@x.pcm', which names a raw PCM file\n"},
        {{"-o", "@x.au"},
         "sonmira-cli: -o '@x.au' names a Sun audio file: .au and .snd are "
         "read, not written (give --type raw, wav or aiff)\n"},
        {{"-o", "@x.SND"},
         "sonmira-cli: -o '@x.SND' names a Sun audio file: .au and .snd are "
         "read, not written (give --type raw, wav or aiff)\n"},
        {{"--type", "wav", "-o", "@x.au"},
         "sonmira-cli: --type wav does not go with -o '@x.au', which names a Sun audio file\n"},
        // No type in the name: as without -o.
        {{"-o", "@x.txt"},
         "sonmira-cli: please select an output type\n"
         "sonmira-cli: set it with --type raw|wav|aiff\n"},
        {{"-o", "@.wav"},
         "sonmira-cli: please select an output type\n"
         "sonmira-cli: set it with --type raw|wav|aiff\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(in_dir(arg, dir));
        args.push_back(dir.file("tone.wav"));
        SCOPED_TRACE(args[args.size() - 2]);
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 2);
        EXPECT_EQ(got.err, in_dir(c.err, dir));
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"tone.wav"});
    }
}

// --- --skip and --frames ------------------------------------------------------------

// What a shell command writes to its stdout, as bytes.
bytes bytes_of(const std::string& command, const temp_dir& dir) {
    const std::string out = dir.file("cut.bin");
    EXPECT_EQ(std::system(("bash -o pipefail -c \"" + command + " > " + q(out) + "\"").c_str()), 0)
        << command;
    return read_file(out);
}

const std::string raw_16_stereo =
    " --src-type raw --bits 16 --src-channels stereo --src-order little";

// The bytes sonmira-cli writes are those tail -c +K and head -c cut from
// the source, put in order as the call asks (dd conv=swab swaps each
// sample's two bytes; sox reads a WAV back to its samples).
TEST(cli_skip_and_frames, take_the_bytes_tail_and_head_cut) {
    temp_dir dir;
    write_file(dir.file("x.raw"), counting_bytes(4000, 7));
    sox_tone(dir.file("tone.wav"));
    const std::string cli = q(SONMIRA_CLI_PATH) + " -q";
    const std::string x = q(dir.file("x.raw"));
    const std::string out = q(dir.file("out"));
    const struct {
        const char* label;
        std::string convert;  // writes out
        std::string expected; // a command that writes the expected bytes on stdout
    } cases[] = {
        {"a skip", cli + raw_16_stereo + " --type raw --skip 100 " + x + " -o " + out,
         "tail -c +101 " + x},
        {"a skip and frames",
         cli + raw_16_stereo + " --type raw --skip 100 --frames 50 " + x + " -o " + out,
         "tail -c +101 " + x + " | head -c 200"},
        {"a skip and frames, byte order swapped",
         cli + raw_16_stereo + " --type raw --order big --skip 100 --frames 50 " + x + " -o " + out,
         "tail -c +101 " + x + " | head -c 200 | dd conv=swab status=none"},
        // 3997 bytes after an odd skip: 999 whole frames, the last byte none.
        {"an odd skip, more frames than there are",
         cli + raw_16_stereo + " --type raw --skip 3 --frames 5000 " + x + " -o " + out,
         "tail -c +4 " + x + " | head -c 3996"},
        {"frames alone", cli + raw_16_stereo + " --type raw --frames 7 " + x + " -o " + out,
         "head -c 28 " + x},
        {"no frames at all", cli + raw_16_stereo + " --type raw --frames 0 " + x + " -o " + out,
         "head -c 0 " + x},
        {"a skip and frames of a stream",
         "cat " + x + " | " + cli + raw_16_stereo + " --type raw --skip 100 --frames 50 - -o - > " +
             out,
         "tail -c +101 " + x + " | head -c 200"},
        {"a skip of a stream, to its end",
         "cat " + x + " | " + cli + raw_16_stereo + " --type raw --skip 1000 - -o - > " + out,
         "tail -c +1001 " + x},
        {"a skip and frames to a WAV",
         cli + raw_16_stereo + " --type wav --rate 8000 --skip 100 --frames 50 " + x + " -o " +
             out + " && sox -t wav " + out + " -t raw " + q(dir.file("back.raw")) + " && mv " +
             q(dir.file("back.raw")) + " " + out,
         "tail -c +101 " + x + " | head -c 200"},
        {"frames of a WAV",
         cli + " --type wav --frames 100 " + q(dir.file("tone.wav")) + " -o " + out +
             " && sox -t wav " + out + " -t raw " + q(dir.file("back.raw")) + " && mv " +
             q(dir.file("back.raw")) + " " + out,
         "sox " + q(dir.file("tone.wav")) + " -t raw - | head -c 400"},
        {"frames of a WAV stream, an AIFF to a pipe",
         "cat " + q(dir.file("tone.wav")) + " | " + cli +
             " --type aiff --frames 100 - -o - | cat > " + out + " && sox -t aiff " + out +
             " -t raw -L " + q(dir.file("back.raw")) + " && mv " + q(dir.file("back.raw")) + " " +
             out,
         "sox " + q(dir.file("tone.wav")) + " -t raw - | head -c 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string command = "(" + c.convert + ") 2>/dev/null";
        ASSERT_EQ(std::system(("bash -o pipefail -c \"" + command + "\"").c_str()), 0) << command;
        const bytes expected = bytes_of(c.expected, dir);
        const bytes got = read_file(dir.file("out"));
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
    // The header states the frames taken.
    ASSERT_EQ(run_cli_process({"--type", "aiff", "--frames", "100", dir.file("tone.wav"), "-o",
                               dir.file("short.aif")})
                  .exit_code,
              0);
    EXPECT_EQ(read_with_sndfile(dir.file("short.aif")).frames, 100);
    EXPECT_EQ(read_file(dir.file("short.aif")).size(), 54u + 400u);
    EXPECT_EQ(sndfile_info_remarks(dir.file("short.aif")), std::vector<std::string>{});
}

// The size tells a raw file's bits by its samples alone: 1601 bytes tell
// nothing, the 1600 after one skipped byte are 16-bit.
TEST(cli_skip_and_frames, guess_judges_the_size_after_the_skip) {
    temp_dir dir;
    write_file(dir.file("g.raw"), counting_bytes(1601, 3));
    const std::vector<std::string> settings = {"--src-channels", "stereo", "--src-order",
                                               "little",         "--type", "raw"};
    std::vector<std::string> args = settings;
    args.insert(args.end(), {dir.file("g.raw"), "-o", dir.file("g.pcm")});
    const cli_outcome unskipped = run_cli_process(args);
    EXPECT_EQ(unskipped.exit_code, 2);
    EXPECT_EQ(unskipped.err,
              in_dir("sonmira-cli: please select a bitrate\n"
                     "sonmira-cli: set it with --bits 8|16|24|32|64 (for '@g.raw')\n",
                     dir));
    args.insert(args.begin(), {"--skip", "1"});
    const cli_outcome skipped = run_cli_process(args);
    ASSERT_EQ(skipped.exit_code, 0) << skipped.err;
    const bytes all = read_file(dir.file("g.raw"));
    EXPECT_TRUE(read_file(dir.file("g.pcm")) == bytes(all.begin() + 1, all.end()));
}

TEST(cli_skip_and_frames, a_skip_past_the_end_or_of_a_header_source_is_refused) {
    temp_dir dir;
    write_file(dir.file("x.raw"), counting_bytes(4000));
    write_file(dir.file("y.raw"), counting_bytes(6000));
    sox_tone(dir.file("tone.wav"));
    const std::vector<std::string> raw = {"--src-type",     "raw",    "--bits",      "16",
                                          "--src-channels", "stereo", "--src-order", "little",
                                          "--type",         "raw"};
    const struct {
        const char* label;
        std::vector<std::string> args; // '@' is the directory
        int exit_code;
        std::string err;
    } cases[] = {
        // y.raw comes first and holds enough, but nothing is written.
        {"past the end",
         {"--skip", "5000", "@y.raw", "@x.raw"},
         1,
         "sonmira-cli: --skip 5000: '@x.raw' holds only 4000 bytes\n"},
        {"a header source",
         {"--skip", "10", "@tone.wav"},
         2,
         "sonmira-cli: --skip is for raw files, and '@tone.wav' is a WAV file, whose header says "
         "where its samples start (--src-type raw takes it as raw)\n"},
        {"not a number",
         {"--skip", "1k", "@x.raw"},
         2,
         "sonmira-cli: invalid number of bytes to skip '1k' (a whole number, 0 or more)\n"
         "Try 'sonmira-cli --help' for more information.\n"},
        {"a negative frame count",
         {"--frames", "-1", "@x.raw"},
         2,
         "sonmira-cli: invalid number of frames '-1' (a whole number, 0 or more)\n"
         "Try 'sonmira-cli --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A header source is guessed; a raw one is named raw.
        std::vector<std::string> args =
            c.args.back() == "@tone.wav" ? std::vector<std::string>{"--type", "raw"} : raw;
        for (const std::string& arg : c.args)
            args.push_back(in_dir(arg, dir));
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, c.exit_code);
        EXPECT_EQ(got.err, in_dir(c.err, dir));
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"tone.wav", "x.raw", "y.raw"}));
    }
    // -n names it, and a skip of all the bytes leaves an empty output.
    std::vector<std::string> args = raw;
    args.insert(args.end(), {"-n", "--skip", "4001", dir.file("x.raw")});
    const cli_outcome dry = run_cli_process(args);
    EXPECT_EQ(dry.exit_code, 1);
    EXPECT_EQ(dry.out,
              in_dir("@x.raw: refused: --skip 4001: '@x.raw' holds only 4000 bytes\n", dir));
    args = raw;
    args.insert(args.end(), {"--skip", "4000", dir.file("x.raw"), "-o", dir.file("empty.pcm")});
    EXPECT_EQ(run_cli_process(args).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("empty.pcm")).size(), 0u);
}

// --- AIFF to a pipe, and outputs that must not replace a file ------------------------

// An AIFF header states its sizes before the samples and has no value for
// "unknown": to a pipe it goes whenever its source states its size, a file
// (raw or with a header) or a stream whose header states it.
TEST(cli_aiff_to_a_pipe, goes_whenever_the_source_states_its_size) {
    temp_dir dir;
    sox_tone(dir.file("tone.wav"));
    ASSERT_EQ(run_sox(q(dir.file("tone.wav")) + " " + q(dir.file("tone.aif"))), 0);
    ASSERT_EQ(run_sox(q(dir.file("tone.wav")) + " -t raw " + q(dir.file("tone.raw"))), 0);
    // Three 8-bit samples: an odd SSND, so a pad byte follows.
    write_file(dir.file("odd.u8"), {0x80, 0x90, 0xA0});
    ASSERT_EQ(run_sox("-t raw -r 8000 -b 8 -e unsigned -c 1 " + q(dir.file("odd.u8")) + " " +
                      q(dir.file("odd.wav"))),
              0);
    const std::string cli = q(SONMIRA_CLI_PATH);
    const std::string raw_settings =
        " --src-type raw --bits 16 --src-channels stereo --src-order little --rate 8000";
    const struct {
        const char* label;
        std::string command; // up to "-o -"
        std::size_t size;    // of the whole AIFF: the 54-byte header, the samples, a pad
        std::int64_t frames;
    } cases[] = {
        {"a WAV file", cli + " --type aiff " + q(dir.file("tone.wav")), 54 + 3200, 800},
        // sox's AIFF carries a comment (COMT), left out here for the plain size.
        {"an AIFF file", cli + " --metadata strip --type aiff " + q(dir.file("tone.aif")),
         54 + 3200, 800},
        {"a raw file", cli + raw_settings + " --type aiff " + q(dir.file("tone.raw")), 54 + 3200,
         800},
        {"an odd-sized 8-bit WAV file", cli + " --type aiff " + q(dir.file("odd.wav")), 54 + 3 + 1,
         3},
        {"a WAV stream that states its size",
         "cat " + q(dir.file("tone.wav")) + " | " + cli + " --type aiff -", 54 + 3200, 800},
        {"an AIFF stream",
         "cat " + q(dir.file("tone.aif")) + " | " + cli + " --metadata strip --type aiff -",
         54 + 3200, 800},
        {"an odd-sized WAV stream",
         "cat " + q(dir.file("odd.wav")) + " | " + cli + " --type aiff -", 54 + 3 + 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string piped = dir.file("piped.aif");
        const std::string command = c.command + " -o - 2>/dev/null | cat > " + q(piped);
        ASSERT_EQ(std::system(("bash -o pipefail -c \"" + command + "\"").c_str()), 0) << command;
        EXPECT_EQ(read_file(piped).size(), c.size);
        const sndfile_view view = read_with_sndfile(piped);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, SF_FORMAT_AIFF);
        EXPECT_EQ(view.frames, c.frames);
        EXPECT_EQ(sndfile_info_remarks(piped), std::vector<std::string>{});
    }
}

TEST(cli_no_clobber, an_existing_output_refuses_the_call_before_anything_is_written) {
    temp_dir dir;
    sox_tone(dir.file("a.wav"));
    sox_tone(dir.file("b.wav"));
    sox_tone(dir.file("s.wav"));
    const bytes kept = {'k', 'e', 'e', 'p'};
    write_file(dir.file("b.wav.aif"), kept);
    write_file(dir.file("s.wav_R.aif"), kept);
    const std::vector<std::string> before = names_in(dir);

    // Each output is checked before the first is written: a.wav.aif comes
    // first and is free, but nothing is written.
    const cli_outcome refused =
        run_cli_process({"-N", "--type", "aiff", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              in_dir("sonmira-cli: '@b.wav.aif' exists; --no-clobber keeps it\n", dir));
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(names_in(dir), before);
    EXPECT_TRUE(read_file(dir.file("b.wav.aif")) == kept);

    // One of a split's outputs holds back both.
    const cli_outcome split = run_cli_process(
        {"--no-clobber", "--type", "aiff", "--channels", "dualmono", dir.file("s.wav")});
    EXPECT_EQ(split.exit_code, 1);
    EXPECT_EQ(split.err,
              in_dir("sonmira-cli: '@s.wav_R.aif' exists; --no-clobber keeps it\n", dir));
    EXPECT_EQ(names_in(dir), before);

    // -n says so; -o too is checked.
    const cli_outcome dry =
        run_cli_process({"-nN", "--type", "aiff", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(dry.exit_code, 1);
    EXPECT_EQ(dry.out.substr(dry.out.find('\n') + 1),
              in_dir("@b.wav: refused: '@b.wav.aif' exists; --no-clobber keeps it\n", dir));
    const cli_outcome named =
        run_cli_process({"-N", dir.file("a.wav"), "-o", dir.file("b.wav.aif")});
    EXPECT_EQ(named.exit_code, 1);
    EXPECT_EQ(names_in(dir), before);
    EXPECT_TRUE(read_file(dir.file("b.wav.aif")) == kept);

    // With -k the others are written; a device is written as ever.
    const cli_outcome going =
        run_cli_process({"-kN", "--type", "aiff", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(going.exit_code, 1);
    EXPECT_EQ(read_with_sndfile(dir.file("a.wav.aif")).frames, 800);
    EXPECT_TRUE(read_file(dir.file("b.wav.aif")) == kept);
    EXPECT_EQ(
        run_cli_process({"-N", "--type", "aiff", dir.file("a.wav"), "-o", "/dev/null"}).exit_code,
        0);

    // Without it the file is replaced, as ever.
    const cli_outcome replaced = run_cli_process({"--type", "aiff", dir.file("b.wav")});
    EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_EQ(read_with_sndfile(dir.file("b.wav.aif")).frames, 800);
}

} // namespace
} // namespace sonmira::test
