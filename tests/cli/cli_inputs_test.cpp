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

} // namespace
} // namespace sonmira::test
