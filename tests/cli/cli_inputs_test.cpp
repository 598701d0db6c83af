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
        {"a.wav", SF_FORMAT_WAV},   {"a.WAVE", SF_FORMAT_WAV},   {"a.bwf", SF_FORMAT_WAV},
        {"a.Rf64", SF_FORMAT_WAV},  {"a.aif", SF_FORMAT_AIFF},   {"a.AIFF", SF_FORMAT_AIFF},
        {"a.aifc", SF_FORMAT_AIFF}, {"a.pcm", 0},                {"a.RAW", 0},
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
        {{"-o", "@x.au"}, "sonmira-cli: -o '@x.au' names a Sun audio file: .au and .snd are "
                          "read, not written (give --type raw, wav or aiff)\n"},
        {{"-o", "@x.SND"}, "sonmira-cli: -o '@x.SND' names a Sun audio file: .au and .snd are "
                           "read, not written (give --type raw, wav or aiff)\n"},
        {{"--type", "wav", "-o", "@x.au"},
         "sonmira-cli: --type wav does not go with -o '@x.au', which names a Sun audio file\n"},
        // No type in the name: as without -o.
        {{"-o", "@x.txt"}, "sonmira-cli: please select an output type\n"
                           "sonmira-cli: set it with --type raw|wav|aiff\n"},
        {{"-o", "@.wav"}, "sonmira-cli: please select an output type\n"
                          "sonmira-cli: set it with --type raw|wav|aiff\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(in_dir(arg, dir));
        args.push_back(dir.file("tone.wav"));
        SCOPED_TRACE(args[args.size() - 2]);
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 2);
        EXPECT_EQ(got.err, in_dir(c.err, dir));
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"tone.wav"});
    }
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
        {"an AIFF file", cli + " --type aiff " + q(dir.file("tone.aif")), 54 + 3200, 800},
        {"a raw file", cli + raw_settings + " --type aiff " + q(dir.file("tone.raw")), 54 + 3200,
         800},
        {"an odd-sized 8-bit WAV file", cli + " --type aiff " + q(dir.file("odd.wav")), 54 + 3 + 1,
         3},
        {"a WAV stream that states its size",
         "cat " + q(dir.file("tone.wav")) + " | " + cli + " --type aiff -", 54 + 3200, 800},
        {"an AIFF stream", "cat " + q(dir.file("tone.aif")) + " | " + cli + " --type aiff -",
         54 + 3200, 800},
        {"an odd-sized WAV stream", "cat " + q(dir.file("odd.wav")) + " | " + cli + " --type aiff -",
         54 + 3 + 1, 3},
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
    const cli_outcome refused = run_cli_process(
        {"-N", "--type", "aiff", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, in_dir("sonmira-cli: '@b.wav.aif' exists; --no-clobber keeps it\n", dir));
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(names_in(dir), before);
    EXPECT_TRUE(read_file(dir.file("b.wav.aif")) == kept);

    // One of a split's outputs holds back both.
    const cli_outcome split = run_cli_process(
        {"--no-clobber", "--type", "aiff", "--channels", "dualmono", dir.file("s.wav")});
    EXPECT_EQ(split.exit_code, 1);
    EXPECT_EQ(split.err, in_dir("sonmira-cli: '@s.wav_R.aif' exists; --no-clobber keeps it\n", dir));
    EXPECT_EQ(names_in(dir), before);

    // -n says so; -o too is checked.
    const cli_outcome dry = run_cli_process(
        {"-nN", "--type", "aiff", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(dry.exit_code, 1);
    EXPECT_EQ(dry.out.substr(dry.out.find('\n') + 1),
              in_dir("@b.wav: refused: '@b.wav.aif' exists; --no-clobber keeps it\n", dir));
    const cli_outcome named = run_cli_process({"-N", dir.file("a.wav"), "-o", dir.file("b.wav.aif")});
    EXPECT_EQ(named.exit_code, 1);
    EXPECT_EQ(names_in(dir), before);
    EXPECT_TRUE(read_file(dir.file("b.wav.aif")) == kept);

    // With -k the others are written; a device is written as ever.
    const cli_outcome going = run_cli_process(
        {"-kN", "--type", "aiff", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(going.exit_code, 1);
    EXPECT_EQ(read_with_sndfile(dir.file("a.wav.aif")).frames, 800);
    EXPECT_TRUE(read_file(dir.file("b.wav.aif")) == kept);
    EXPECT_EQ(run_cli_process({"-N", "--type", "aiff", dir.file("a.wav"), "-o", "/dev/null"})
                  .exit_code,
              0);

    // Without it the file is replaced, as ever.
    const cli_outcome replaced = run_cli_process({"--type", "aiff", dir.file("b.wav")});
    EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_EQ(read_with_sndfile(dir.file("b.wav.aif")).frames, 800);
}

} // namespace
} // namespace sonmira::test
