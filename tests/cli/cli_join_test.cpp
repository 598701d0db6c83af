// Joins that lose nothing: the shorter file padded with silence, each file
// read in its own container and byte order, and rates that disagree refused.
// sox's own merge (-M) is the reference.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// Runs sox to write one mono 16-bit sine. format is pasted in before the path, so it is either
// empty or a sox option such as -B for big-endian. ASSERT_EQ returns from this helper alone: a
// failed sox run is recorded as a failure, but the calling test goes on.
void sox_sine(const std::string& path, const std::string& format, int rate_hz, double seconds,
              int hz) {
    ASSERT_EQ(run_sox("-n -r " + std::to_string(rate_hz) + " -c 1 -b 16 " + format + " '" + path +
                      "' synth " + std::to_string(seconds) + " sine " + std::to_string(hz)),
              0);
}

TEST(cli_join, pairs_of_any_length_container_and_byte_order_join_as_sox_merges_them) {
    // At 44100 Hz, 5 s is 220500 samples and 3 s is 132300, so the shorter file lacks 88200, which
    // is 2.000 s. The mirrored case checks that either side can be the padded one. The last two
    // cases have equal lengths and expect no such remark.
    const struct {
        const char* name;
        const char* first;
        const char* first_format;
        double first_seconds;
        const char* second;
        const char* second_format;
        double second_seconds;
        std::string padded; // what the "->" line says of the shorter file
    } cases[] = {
        {"5 s and 3 s", "l.wav", "", 5, "r.wav", "", 3,
         " (@r.wav padded with 88200 samples of silence, 2.000 s)"},
        {"3 s and 5 s", "l.wav", "", 3, "r.wav", "", 5,
         " (@l.wav padded with 88200 samples of silence, 2.000 s)"},
        {"WAV and AIFF", "l.wav", "", 1, "r.aif", "", 1, ""},
        {"WAV and RIFX", "l.wav", "", 1, "r.wav", "-B", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // Different tones in the two files make swapped channels show up in the sample comparison
        // below.
        sox_sine(dir.file(c.first), c.first_format, 44100, c.first_seconds, 440);
        sox_sine(dir.file(c.second), c.second_format, 44100, c.second_seconds, 660);
        ASSERT_EQ(run_sox("-M '" + dir.file(c.first) + "' '" + dir.file(c.second) + "' '" +
                          dir.file("sox.wav") + "'"),
                  0);

        // The output takes its name from the second file, with .wav added after the old extension:
        // r.aif gives r.aif.wav, and r.wav gives r.wav.wav, which does not collide with its
        // source.
        const std::string output = dir.file(std::string(c.second) + ".wav");
        const cli_outcome got =
            run_cli_process({"--src-channels", "dualmono", "--type", "wav", "--out",
                             dir.path().string(), dir.file(c.first), dir.file(c.second)});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.out, dir.file(c.first) + ", " + dir.file(c.second) + " -> " + output + ": 16-bit signed, stereo" +
                               in_dir(c.padded, dir) + "\nfinished: 2 file(s) processed\n");
        const sndfile_view ours = read_with_sndfile(output);
        const sndfile_view sox = read_with_sndfile(dir.file("sox.wav"));
        ASSERT_TRUE(ours.opened) << ours.error;
        EXPECT_EQ(ours.channels, 2);
        EXPECT_EQ(ours.frames, sox.frames);
        EXPECT_EQ(ours.samples, sox.samples);
    }
}

TEST(cli_join, a_pair_of_two_rates_is_refused_unless_the_rate_is_given) {
    temp_dir dir;
    // 0.1 s is 4410 frames at one rate and 4800 at the other, so the lengths differ too, yet the
    // error must speak of the rates alone.
    sox_sine(dir.file("l.wav"), "", 44100, 0.1, 440);
    sox_sine(dir.file("r.wav"), "", 48000, 0.1, 660);
    const std::vector<std::string> files = {dir.file("l.wav"), dir.file("r.wav")};

    // Without --out the result would go next to the sources, so the directory listing below would
    // show one left by the refused run.
    cli_outcome got = run_cli_process({"--src-channels", "dualmono", "--type", "wav",
                                       files[0], files[1]});
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err, "sonmira-cli: sample rates of '" + files[0] + "' and '" + files[1] +
                           "' differ\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"l.wav", "r.wav"}));

    // Named by the user, the rate is a label for both channels.
    got = run_cli_process({"--src-channels", "dualmono", "--type", "wav", "--rate", "48000",
                           files[0], files[1]});
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(read_with_sndfile(dir.file("r.wav.wav")).sample_rate, 48000);
}

// The shorter file of a join is padded with silence in its own coding:
// zero bytes are full scale in unsigned 8-bit (-128), u-law (-32124) and
// A-law (-5504), and so is a zero word in unsigned 16-bit. sox reads the
// output's padded channel after the shorter file's end as silence: 0 in 16
// bits, except A-law, whose quietest code (0xD5) it reads as 8. Each
// coding goes through the path its width takes (the sample map for 8, 32
// and 64 bits, the byte pattern for 16 and 24), and an 8-bit AIFF source
// into a WAV through the map's top-bit flip, after the pad.
TEST(cli_join, the_shorter_file_is_padded_with_silence_in_its_own_coding) {
    const struct {
        const char* name;
        const char* made_as; // sox's options for the sources
        const char* extension;
        std::vector<std::string> options; // sonmira-cli's, before the files
        const char* read_as;              // sox's options for reading the output
        const char* output_extension;
        int silence; // the padded samples as sox reads them, in 16 bits
    } cases[] = {
        {"8-bit unsigned WAV", "-b 8 -e unsigned", "wav", {"--type", "wav"}, "", "wav", 0},
        {"8-bit signed AIFF", "-b 8 -e signed", "aif", {"--type", "wav"}, "", "wav", 0},
        {"u-law WAV", "-e u-law", "wav", {"--type", "wav"}, "", "wav", 0},
        {"A-law WAV", "-e a-law", "wav", {"--type", "wav"}, "", "wav", 8},
        {"16-bit WAV", "-b 16", "wav", {"--type", "wav"}, "", "wav", 0},
        {"24-bit AIFF", "-b 24", "aif", {"--type", "aiff"}, "", "aif", 0},
        {"32-bit WAV", "-b 32", "wav", {"--type", "wav"}, "", "wav", 0},
        {"32-bit float WAV", "-e float -b 32", "wav", {"--type", "wav"}, "", "wav", 0},
        {"64-bit float WAV", "-e float -b 64", "wav", {"--type", "wav"}, "", "wav", 0},
        {"raw unsigned 8-bit",
         "-t raw -e unsigned -b 8",
         "raw",
         {"--src-type", "raw", "--bits", "8", "--encoding", "unsigned", "--type", "raw"},
         // A raw output is signed unless asked otherwise.
         "-t raw -e signed -b 8 -c 2 -r 8000",
         "pcm",
         0},
        {"raw unsigned 16-bit, big-endian",
         "-t raw -e unsigned -b 16 -B",
         "raw",
         {"--src-type", "raw", "--bits", "16", "--encoding", "unsigned", "--src-order", "big",
          "--type", "raw"},
         "-t raw -e signed -b 16 -B -c 2 -r 8000",
         "pcm",
         0},
    };
    constexpr int long_frames = 2400;
    constexpr int short_frames = 800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string first = dir.file(std::string("long.") + c.extension);
        const std::string second = dir.file(std::string("short.") + c.extension);
        ASSERT_EQ(run_sox(std::string("-n -r 8000 -c 1 ") + c.made_as + " " + q(first) +
                          " synth 0.3 sine 300"),
                  0);
        ASSERT_EQ(run_sox(std::string("-n -r 8000 -c 1 ") + c.made_as + " " + q(second) +
                          " synth 0.1 sine 500"),
                  0);
        std::vector<std::string> arguments = {"-q", "--join", "2", "--rate", "8000"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const std::string output = second + "." + c.output_extension;
        arguments.insert(arguments.end(), {"-o", output, first, second});
        const cli_outcome got = run_cli_process(arguments);
        ASSERT_EQ(got.exit_code, 0) << got.err;

        // The second channel as sox reads it, 16-bit little-endian, undithered.
        const std::string padded = dir.file("padded.raw");
        ASSERT_EQ(run_sox(std::string("-D ") + c.read_as + " " + q(output) +
                          " -t raw -e signed -b 16 -L " + q(padded) + " remix 2"),
                  0);
        const bytes samples = read_file(padded);
        ASSERT_EQ(samples.size(), 2u * long_frames);
        std::size_t loud = 0;
        for (std::size_t f = short_frames; f < long_frames; ++f) {
            const auto value = static_cast<std::int16_t>(samples[2 * f] | samples[2 * f + 1] << 8);
            if (value != c.silence) ++loud;
        }
        EXPECT_EQ(loud, 0u) << "of " << long_frames - short_frames << " padded samples";
        // Before the pad: the shorter file's own sine, not silence.
        EXPECT_NE(samples[2 * 100] | samples[2 * 100 + 1] << 8, c.silence);
    }
}

} // namespace
} // namespace sonmira::test
