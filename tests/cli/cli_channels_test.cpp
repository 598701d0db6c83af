// Files of any channel count: split into one mono file per channel, mono
// files joined N at a time, channels rearranged. sox's own remix and merge
// are the reference.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sonmira::test {
namespace {

// A WAV of that many channels, each a sine of its own pitch.
void sox_channels(const std::string& path, int channels, const std::string& bits = "16") {
    std::string sines;
    for (int c = 0; c < channels; ++c) sines += " sine " + std::to_string(200 + 37 * c);
    ASSERT_EQ(run_sox("-n -r 8000 -c " + std::to_string(channels) + " -b " + bits + " " + q(path) + " synth 0.25" + sines),
              0);
}

void expect_same_sound(const std::string& ours_path, const std::string& sox_path) {
    const sndfile_view ours = read_with_sndfile(ours_path);
    const sndfile_view sox = read_with_sndfile(sox_path);
    ASSERT_TRUE(ours.opened) << ours.error;
    ASSERT_TRUE(sox.opened) << sox.error;
    EXPECT_EQ(ours.channels, sox.channels);
    EXPECT_EQ(ours.sample_rate, sox.sample_rate);
    EXPECT_EQ(ours.frames, sox.frames);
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
        EXPECT_EQ(names_in(dir).size(), static_cast<std::size_t>(c.channels) + 1);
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
        sox_channels(files.back(), 1);
        // Each its own: a gain per file tells a channel from its neighbour.
        ASSERT_EQ(run_sox(q(files.back()) + " " + q(files.back() + ".t.wav") + " vol 0." +
                          std::to_string(9 - k)),
                  0);
        files.back() += ".t.wav";
        merged_inputs += ' ';
        merged_inputs += q(files.back());
    }
    ASSERT_EQ(run_sox("-M" + merged_inputs + " " + q(dir.file("sox.wav"))), 0);

    std::vector<std::string> arguments = {"-q", "--join", "4", "--type", "wav"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const cli_outcome got = run_cli_process(arguments);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    expect_same_sound(files.back() + ".wav", dir.file("sox.wav"));

    // Files that do not make whole groups are refused, nothing written.
    const cli_outcome odd = run_cli_process({"--join", "4", "--type", "wav", files[0], files[1],
                                             files[2]});
    EXPECT_EQ(odd.exit_code, 2);
    EXPECT_EQ(odd.err, "sonmira-cli: --join 4 takes the files 4 at a time, but 3 are given\n");
}

TEST(cli_channels, a_channel_order_rearranges_as_sox_remixes) {
    temp_dir dir;
    const std::string source = dir.file("six.wav");
    sox_channels(source, 6);
    ASSERT_EQ(run_sox(q(source) + " " + q(dir.file("sox.wav")) + " remix 3 1 2 6 5 4"), 0);
    const cli_outcome got = run_cli_process(
        {"-q", "--channel-order", "3,1,2,6,5,4", "--type", "aiff", "-o", dir.file("ours.aif"), source});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    expect_same_sound(dir.file("ours.aif"), dir.file("sox.wav"));

    // Mono would claim one channel of six; R/L swaps two.
    const cli_outcome as_mono =
        run_cli_process({"--channels", "mono", "--type", "wav", "-o", dir.file("mono.wav"), source});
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


// Frames of every size from 1 to 16 bytes, and one of 69, over more than
// five blocks of 64800 bytes (most sizes do not divide a block, so every
// later block, read piece and stride edge falls inside a frame unless the
// transfer keeps to whole frames), a few long enough to be read ahead:
// each channel order reversed as sox remixes it, and splits and joins of
// sizes a block does not hold whole, as sox remixes and merges them.
TEST(cli_channels, frames_of_every_size_move_whole_across_every_block) {
    enum class kind { reversed, split, join };
    const struct {
        int bits;
        int channels;
        kind what = kind::reversed;
        int frames = 0; // 0: enough for 400000 bytes
    } cases[] = {
        {8, 1},   {8, 2},   {8, 3},   {16, 2},  {8, 5},  {24, 2},
        {8, 7},   {16, 4},  {24, 3},  {16, 5},  {8, 11}, {24, 4},
        {8, 13},  {16, 7},  {24, 5},  {32, 4},  {24, 23},
        // Read ahead: past 4147200 bytes.
        {8, 7, kind::reversed, 600000}, {24, 23, kind::reversed, 61000},
        {8, 7, kind::split}, {16, 5, kind::split}, {8, 7, kind::join}, {24, 3, kind::join},
    };
    for (const auto& c : cases) {
        const int frame_bytes = c.bits / 8 * c.channels;
        // Whole milliseconds at 8000 Hz, which sox's synth takes exactly.
        const int frames = (c.frames != 0 ? c.frames : 400000 / frame_bytes + 1) / 8 * 8 + 8;
        const char* words[] = {"reversed", "split", "joined"};
        SCOPED_TRACE(testing::Message() << c.channels << " channels of " << c.bits << " bits ("
                                        << frame_bytes << "-byte frames), "
                                        << words[static_cast<int>(c.what)] << ", " << frames
                                        << " frames");
        temp_dir dir;
        const std::string source = dir.file("in.wav");
        std::string make = "-n -r 8000 -c ";
        make += std::to_string(c.channels);
        make += " -b ";
        make += std::to_string(c.bits);
        make += ' ';
        make += q(source);
        make += " synth ";
        make += std::to_string(frames / 8000);
        make += '.';
        make += std::to_string(frames / 8 % 1000 + 1000).substr(1);
        for (int k = 0; k < c.channels; ++k) {
            make += " sine ";
            make += std::to_string(100 + 53 * k);
        }
        ASSERT_EQ(run_sox(make), 0);
        std::string order;
        for (int k = c.channels; k >= 1; --k) {
            if (!order.empty()) order += ',';
            order += std::to_string(k);
        }
        if (c.what == kind::reversed) {
            std::string remix = order;
            std::replace(remix.begin(), remix.end(), ',', ' ');
            ASSERT_EQ(run_sox(q(source) + " " + q(dir.file("sox.wav")) + " remix " + remix), 0);
            const cli_outcome got = run_cli_process({"-q", "--channel-order", order, "--type",
                                                     "wav", "-o", dir.file("ours.wav"), source});
            ASSERT_EQ(got.exit_code, 0) << got.err;
            expect_same_sound(dir.file("ours.wav"), dir.file("sox.wav"));
            EXPECT_EQ(read_with_sndfile(dir.file("ours.wav")).frames, frames);
        } else if (c.what == kind::split) {
            const cli_outcome got =
                run_cli_process({"-q", "--channels", "dualmono", "--type", "wav", source});
            ASSERT_EQ(got.exit_code, 0) << got.err;
            for (int k = 1; k <= c.channels; ++k) {
                SCOPED_TRACE("channel " + std::to_string(k));
                const std::string reference = dir.file("sox" + std::to_string(k) + ".wav");
                ASSERT_EQ(run_sox(q(source) + " " + q(reference) + " remix " + std::to_string(k)), 0);
                expect_same_sound(dir.file("in.wav_" + std::to_string(k) + ".wav"), reference);
            }
        } else {
            // The source's channels as mono files, joined back.
            std::vector<std::string> arguments = {"-q", "--join", std::to_string(c.channels),
                                                  "--type", "wav"};
            for (int k = 1; k <= c.channels; ++k) {
                std::string name = "m";
                name += std::to_string(k);
                name += ".wav";
                arguments.push_back(dir.file(name));
                ASSERT_EQ(run_sox(q(source) + " " + q(arguments.back()) + " remix " + std::to_string(k)), 0);
            }
            const cli_outcome got = run_cli_process(arguments);
            ASSERT_EQ(got.exit_code, 0) << got.err;
            expect_same_sound(arguments.back() + ".wav", source);
        }
    }
}

} // namespace
} // namespace sonmira::test
