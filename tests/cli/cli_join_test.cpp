// Joins that lose nothing: the shorter file padded with silence, each file
// read in its own container and byte order, and rates that disagree refused.
// sox's own merge (-M) is the reference.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace sonmira::test
