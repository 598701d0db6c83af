// Guess by content through the program: the refusal of a raw file's
// missing settings names what it sounds like, and --guess content takes
// that reading, saying so, or refuses naming the two best. The files are
// speech spoken by espeak-ng and chords made by sox, made headerless by
// sox, which also reads the outputs back.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// Two mono recordings of 1.5 s at 22050 Hz (33075 frames, a size that
// 16 and 24 bits both divide in every channel count used here): a voice
// and a chord.
void make_recordings(const temp_dir& dir) {
    ASSERT_EQ(std::system(("espeak-ng -v en -w " + q(dir.file("spoken.wav")) +
                           " 'Please record the second take again, a little slower.' 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(run_sox(q(dir.file("spoken.wav")) + " -r 22050 " + q(dir.file("voice.wav")) +
                      " trim 0 33075s"),
              0);
    ASSERT_EQ(run_sox("-n -r 22050 " + q(dir.file("chord.wav")) +
                      " synth 0.75 pl C3 pl E3 pl G3 delay 0 .05 .1 remix - fade 0 0.75 .2 "
                      "repeat 1 norm -3 trim 0 33075s"),
              0);
}

// The recordings as one headerless file of sox's making: the voice alone,
// or voice and chord as a stereo pair.
std::string headerless(const temp_dir& dir, const std::string& name, int channels,
                       const std::string& sox_options) {
    const std::string inputs = channels == 1 ? q(dir.file("voice.wav"))
                                             : "-M " + q(dir.file("voice.wav")) + " " +
                                                   q(dir.file("chord.wav"));
    EXPECT_EQ(run_sox(inputs + " -t raw " + sox_options + " " + q(dir.file(name))), 0);
    return dir.file(name);
}

TEST(cli_content_guess, a_refusal_of_missing_settings_names_what_the_file_sounds_like) {
    struct hint_case {
        const char* made_as;
        int channels;
        std::vector<std::string> given;
        const char* line; // the refusal's last line
    };
    const hint_case cases[] = {
        {"-e signed -b 16 -L", 2, {},
         "it looks like 16-bit signed little-endian stereo: --bits 16 --src-order little "
         "--src-channels stereo"},
        // What the options give is not named again.
        {"-e signed -b 24 -B", 2, {"--src-order", "big"},
         "it looks like 24-bit signed big-endian stereo: --bits 24 --src-channels stereo"},
        {"-e unsigned -b 8", 2, {},
         "it looks like 8-bit unsigned stereo: --bits 8 --encoding unsigned --src-channels stereo"},
        {"-e floating-point -b 32 -B", 2, {"--src-channels", "stereo"},
         "it looks like 32-bit float big-endian stereo: --bits 32 --encoding float --src-order big"},
    };
    temp_dir dir;
    make_recordings(dir);
    for (const hint_case& c : cases) {
        SCOPED_TRACE(c.made_as);
        const std::string file = headerless(dir, "take.raw", c.channels, c.made_as);
        std::vector<std::string> args = {"--type", "wav", "--rate", "22050"};
        args.insert(args.end(), c.given.begin(), c.given.end());
        args.push_back(file);
        const cli_outcome outcome = run_cli_process(args);
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_EQ(last_line(outcome.err), std::string("sonmira-cli: ") + c.line);
        // Never taken unasked: nothing is written.
        EXPECT_FALSE(std::filesystem::exists(file + ".wav"));
    }
}

TEST(cli_content_guess, guess_content_takes_the_clear_reading_and_says_so) {
    struct take_case {
        const char* made_as;
        int channels;
        const char* taken;
    };
    const take_case cases[] = {
        {"-e signed -b 16 -B", 2,
         "16-bit signed big-endian stereo (--bits 16 --src-order big --src-channels stereo)"},
        {"-e u-law -b 8", 1, "8-bit u-law mono (--bits 8 --encoding ulaw --src-channels mono)"},
        {"-e floating-point -b 64 -L", 2,
         "64-bit float little-endian stereo (--bits 64 --encoding float --src-order little "
         "--src-channels stereo)"},
    };
    temp_dir dir;
    make_recordings(dir);
    for (const take_case& c : cases) {
        SCOPED_TRACE(c.made_as);
        const std::string file = headerless(dir, "take.raw", c.channels, c.made_as);
        const std::string note = in_dir("sonmira-cli: '@take.raw': guessed by its sound: ", dir) + c.taken;

        // -n shows what it would take, on stdout and stderr alike.
        const cli_outcome dry =
            run_cli_process({"--type", "wav", "--rate", "22050", "--guess", "content", "-n", file});
        EXPECT_EQ(dry.exit_code, 0) << dry.err;
        EXPECT_EQ(dry.err, note + "\n");
        EXPECT_NE(dry.out.find(note.substr(std::string("sonmira-cli: ").size()) + "\n"),
                  std::string::npos)
            << dry.out;
        EXPECT_FALSE(std::filesystem::exists(dir.file("take.wav")));

        const cli_outcome run = run_cli_process({"--type", "wav", "--rate", "22050", "--guess",
                                                 "content", "-o", dir.file("take.wav"), file});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, note + "\n");
        // sox reads the WAV back into the source's own bytes.
        ASSERT_EQ(run_sox(q(dir.file("take.wav")) + " -t raw " + c.made_as + " " +
                          q(dir.file("back.raw"))),
                  0);
        EXPECT_EQ(read_file(dir.file("back.raw")), read_file(file));
        std::filesystem::remove(dir.file("take.wav"));
    }
}

// A device's own header before the samples: --skip leaves it out of what
// is listened to as well as of what is converted.
TEST(cli_content_guess, the_bytes_skip_leaves_out_are_not_listened_to) {
    temp_dir dir;
    make_recordings(dir);
    const std::string take = headerless(dir, "take.raw", 2, "-e signed -b 24 -B");
    bytes dump(4093);
    for (std::size_t k = 0; k < dump.size(); ++k) dump[k] = static_cast<std::uint8_t>(k * 151 + 7);
    const bytes samples = read_file(take);
    dump.insert(dump.end(), samples.begin(), samples.end());
    write_file(dir.file("dump.raw"), dump);

    const cli_outcome run =
        run_cli_process({"--type", "wav", "--rate", "22050", "--skip", "4093", "--guess", "content",
                         "-o", dir.file("take.wav"), dir.file("dump.raw")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("24-bit signed big-endian stereo"), std::string::npos) << run.err;
    ASSERT_EQ(run_sox(q(dir.file("take.wav")) + " -t raw -e signed -b 24 -B " +
                      q(dir.file("back.raw"))),
              0);
    EXPECT_EQ(read_file(dir.file("back.raw")), samples);
}

TEST(cli_content_guess, guess_content_refuses_what_it_cannot_tell) {
    temp_dir dir;
    // White noise, its own in each channel: every reading sounds alike.
    ASSERT_EQ(run_sox("-R -n -r 22050 -c 2 -t raw -e signed -b 16 " + q(dir.file("noise.raw")) +
                      " synth 1.5 whitenoise whitenoise"),
              0);
    const cli_outcome noise = run_cli_process(
        {"--type", "wav", "--rate", "22050", "--guess", "content", dir.file("noise.raw")});
    EXPECT_EQ(noise.exit_code, 2);
    const std::string told =
        in_dir("sonmira-cli: cannot tell the samples of '@noise.raw' by their sound: it may be ", dir);
    EXPECT_EQ(noise.err.substr(0, told.size()), told) << noise.err;
    EXPECT_NE(noise.err.find(") or "), std::string::npos) << noise.err;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"noise.raw"}));

    // Digital silence tells nothing either.
    write_file(dir.file("silence.raw"), bytes(132300));
    const cli_outcome silence = run_cli_process(
        {"--type", "wav", "--rate", "22050", "--guess", "content", dir.file("silence.raw")});
    EXPECT_EQ(silence.exit_code, 2);
    EXPECT_EQ(silence.err,
              in_dir("sonmira-cli: cannot tell the samples of '@silence.raw' by their sound: it "
                     "is digital silence (its bytes never change)\n"
                     "sonmira-cli: give its settings with --bits, --encoding, --src-order and "
                     "--src-channels\n",
                     dir));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"noise.raw", "silence.raw"}));
}

TEST(cli_content_guess, an_unknown_guess_is_bad_usage) {
    const cli_outcome outcome = run_cli_process({"--guess", "size", "a.raw"});
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.err, "sonmira-cli: unknown guess 'size' (content)\n"
                           "Try 'sonmira-cli --help' for more information.\n");
}

} // namespace
} // namespace sonmira::test
