// Files of any channel count: split into one mono file per channel, mono
// files joined N at a time, channels rearranged. sox's own remix and merge
// are the reference.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace sonmira::test {
namespace {

// A WAV of that many channels, each a sine of its own pitch.
void sox_channels(const std::string& path, int channels, const std::string& bits = "16") {
    // One tone per channel at 200 + 37 * c Hz: four channels get 200, 237, 274 and 311 Hz, so a
    // swapped channel shows. The 64th gets 2531 Hz, still below half the 8000 Hz rate.
    std::string sines;
    for (int c = 0; c < channels; ++c) sines += " sine " + std::to_string(200 + 37 * c);
    ASSERT_EQ(run_sox("-n -r 8000 -c " + std::to_string(channels) + " -b " + bits + " " + q(path) + " synth 0.25" + sines),
              0);
}

// Compares two files as libsndfile decodes them, whatever their containers. The ASSERTs leave this
// helper only; the calling test goes on.
void expect_same_sound(const std::string& ours_path, const std::string& sox_path) {
    const sndfile_view ours = read_with_sndfile(ours_path);
    const sndfile_view sox = read_with_sndfile(sox_path);
    ASSERT_TRUE(ours.opened) << ours.error;
    ASSERT_TRUE(sox.opened) << sox.error;
    EXPECT_EQ(ours.channels, sox.channels);
    EXPECT_EQ(ours.sample_rate, sox.sample_rate);
    EXPECT_EQ(ours.frames, sox.frames);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both sample lists.
    EXPECT_TRUE(ours.samples == sox.samples);
}

TEST(cli_channels, a_split_gives_each_channel_as_sox_remixes_it) {
    const struct {
        int channels;
        const char* bits;
    } cases[] = {{4, "16"}, {64, "24"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        temp_dir dir;
        const std::string source = dir.file("poly.wav");
        sox_channels(source, c.channels, c.bits);
        const cli_outcome got =
            run_cli_process({"-q", "--channels", "dualmono", "--type", "wav", source});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        // One output per channel plus the source. This has to be counted before the loop below
        // adds sox's reference files to the same directory.
        EXPECT_EQ(names_in(dir).size(), static_cast<std::size_t>(c.channels) + 1);
        // Channels count from 1 both in sox's remix and in the output names: the first one is
        // poly.wav_1.wav.
        for (int k = 1; k <= c.channels; ++k) {
            SCOPED_TRACE("channel " + std::to_string(k));
            const std::string reference = dir.file("sox" + std::to_string(k) + ".wav");
            ASSERT_EQ(run_sox(q(source) + " " + q(reference) + " remix " + std::to_string(k)),
                      0);
            expect_same_sound(dir.file("poly.wav_" + std::to_string(k) + ".wav"), reference);
        }
    }
}

TEST(cli_channels, four_mono_files_join_as_sox_merges_them) {
    temp_dir dir;
    std::vector<std::string> files;
    std::string merged_inputs;
    for (int k = 0; k < 4; ++k) {
        std::string name = "m";
        name += std::to_string(k);
        name += ".wav";
        files.push_back(dir.file(name));
        // A single channel gets the 200 Hz tone each time, so the four files start out alike.
        sox_channels(files.back(), 1);
        // Each its own: a gain per file tells a channel from its neighbour.
        ASSERT_EQ(run_sox(q(files.back()) + " " + q(files.back() + ".t.wav") + " vol 0." +
                          std::to_string(9 - k)),
                  0);
        // Changed only after sox has used both names. From here on the list holds the scaled
        // copies, such as m0.wav.t.wav, with gains 0.9, 0.8, 0.7 and 0.6.
        files.back() += ".t.wav";
        merged_inputs += ' ';
        merged_inputs += q(files.back());
    }
    // The reference takes the files in the same order as the join below, since that order decides
    // which channel each becomes.
    ASSERT_EQ(run_sox("-M" + merged_inputs + " " + q(dir.file("sox.wav"))), 0);

    std::vector<std::string> arguments = {"-q", "--join", "4", "--type", "wav"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const cli_outcome got = run_cli_process(arguments);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    // The joined output is named after the last file of its group, here m3.wav.t.wav.wav.
    expect_same_sound(files.back() + ".wav", dir.file("sox.wav"));

    // Files that do not make whole groups are refused, nothing written.
    const cli_outcome odd = run_cli_process({"--join", "4", "--type", "wav", files[0], files[1],
                                             files[2]});
    // Exit code 2 marks a call whose options and files do not fit together; three files cannot
    // fill a group of four.
    EXPECT_EQ(odd.exit_code, 2);
    EXPECT_EQ(odd.err, "sonmira-cli: --join 4 takes the files 4 at a time, but 3 are given\n");
}

TEST(cli_channels, a_channel_order_rearranges_as_sox_remixes) {
    temp_dir dir;
    const std::string source = dir.file("six.wav");
    sox_channels(source, 6);
    // Both notations list, for each output channel, the source channel it takes: output channel 1
    // is source channel 3.
    ASSERT_EQ(run_sox(q(source) + " " + q(dir.file("sox.wav")) + " remix 3 1 2 6 5 4"), 0);
    // Written as AIFF while the reference is WAV, so the rearranging is tested together with a
    // change of container.
    const cli_outcome got = run_cli_process(
        {"-q", "--channel-order", "3,1,2,6,5,4", "--type", "aiff", "-o", dir.file("ours.aif"), source});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    expect_same_sound(dir.file("ours.aif"), dir.file("sox.wav"));

    // Mono would claim one channel of six; R/L swaps two.
    const cli_outcome as_mono =
        run_cli_process({"--channels", "mono", "--type", "wav", "-o", dir.file("mono.wav"), source});
    // A layout that does not go with the source exits with 2, whereas the channel order that does
    // not fit it, below, exits with 1.
    EXPECT_EQ(as_mono.exit_code, 2);
    EXPECT_EQ(as_mono.err, "sonmira-cli: --channels mono does not go with the 6-channel source " +
                               q(source) + ", which allows --channels dualmono or stereo\n");
    // An order that drops a channel would lose it: refused, nothing written.
    const cli_outcome dropped = run_cli_process(
        {"--channel-order", "3,1,2", "--type", "wav", "-o", dir.file("lost.wav"), source});
    EXPECT_EQ(dropped.exit_code, 1);
    EXPECT_EQ(dropped.err, "sonmira-cli: " + q(source) +
                               " holds 6 channel(s), which the channel order, swap or join "
                               "asked for does not fit\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("lost.wav")));
}

} // namespace
} // namespace sonmira::test
