// Files of any channel count: split into one mono file per channel, mono
// files joined N at a time, channels rearranged. sox's own remix and merge
// are the reference.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sonmira::test {
namespace {

std::string as_string(const bytes& b) {
    return std::string(b.begin(), b.end());
}

// A WAV of that many channels, each a sine of its own pitch.
void sox_channels(const std::string& path, int channels, const std::string& bits = "16") {
    // One tone per channel at 200 + 37 * c Hz: four channels get 200, 237, 274 and 311 Hz, so a
    // swapped channel shows. The 64th gets 2531 Hz, still below half the 8000 Hz rate.
    std::string sines;
    for (int c = 0; c < channels; ++c) sines += " sine " + std::to_string(200 + 37 * c);
    ASSERT_EQ(run_sox("-n -r 8000 -c " + std::to_string(channels) + " -b " + bits + " " + q(path) + " synth 0.25" + sines),
              0);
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

// Many channels over data long enough to be read ahead in strides of many
// blocks, each output's frames of a stride lying apart from the others':
// every output of a split byte for byte what sox's remix k gives, and a
// join of the eight mono files back into the source's own bytes. Noise, so
// that a sample out of place shows.
TEST(cli_channels, many_channels_split_and_join_byte_for_byte_as_sox_gives_them) {
    const struct {
        int channels;
        int bits;
        std::size_t data_bytes;
    } cases[] = {{8, 16, 6000000}, {64, 16, 8000000}, {64, 24, 3000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels of " << c.bits << " bits");
        temp_dir dir;
        bytes noise(c.data_bytes);
        std::uint32_t seed = 77;
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
        write_file(dir.file("noise.raw"), noise);
        const std::string raw_in = "-t raw -r 8000 -e signed-integer -b " + std::to_string(c.bits) +
                                   " -c " + std::to_string(c.channels) + " -L ";
        const std::string source = dir.file("in.wav");
        ASSERT_EQ(run_sox(raw_in + q(dir.file("noise.raw")) + " " + q(source)), 0);
        const cli_outcome got =
            run_cli_process({"-q", "--channels", "dualmono", "--type", "raw", source});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        for (int k = 1; k <= c.channels; ++k) {
            SCOPED_TRACE("channel " + std::to_string(k));
            const std::string reference = dir.file("sox" + std::to_string(k) + ".raw");
            ASSERT_EQ(run_sox(q(source) + " -t raw " + q(reference) + " remix " +
                              std::to_string(k)),
                      0);
            const bytes ours = read_file(dir.file("in.wav_" + std::to_string(k) + ".pcm"));
            ASSERT_EQ(ours.size(), c.data_bytes / static_cast<std::size_t>(c.channels));
            EXPECT_TRUE(ours == read_file(reference));
        }
        if (c.channels != 8) continue;
        std::vector<std::string> arguments = {"-q", "--join", "8", "--type", "raw"};
        for (int k = 1; k <= 8; ++k) {
            arguments.push_back(dir.file("m" + std::to_string(k) + ".wav"));
            ASSERT_EQ(run_sox(q(source) + " " + q(arguments.back()) + " remix " + std::to_string(k)),
                      0);
        }
        const cli_outcome joined = run_cli_process(arguments);
        ASSERT_EQ(joined.exit_code, 0) << joined.err;
        EXPECT_TRUE(read_file(arguments.back() + ".pcm") == noise);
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
}

// An order may name fewer channels than the source has, or one twice, and
// a split takes only those it names: each output as sox remixes it. Long
// rows run past the read-ahead threshold (4147200 bytes), where strides of
// frames narrower and wider than the source's cross every block edge.
TEST(cli_channels, picked_channels_come_out_as_sox_remixes_them) {
    const struct {
        const char* name;
        int channels;
        const char* bits;
        double seconds;
        std::vector<std::string> options;
        std::vector<std::string> outputs; // file names, each with its sox remix
        std::vector<std::string> remixes;
        const char* shown; // what the -> line says of the channels
    } cases[] = {
        {"channel 3 of 8", 8, "16", 0.25, {"--channel-order", "3"}, {"in.wav.wav"}, {"3"},
         "mono (channels 3)"},
        {"a mono channel twice", 1, "16", 0.25, {"--channel-order", "1,1"}, {"in.wav.wav"},
         {"1 1"}, "stereo (channels 1,1)"},
        {"channels 7,2,2 of 8 in 24 bits", 8, "24", 0.25, {"--channel-order", "7,2,2"},
         {"in.wav.wav"}, {"7 2 2"}, "3 channels (channels 7,2,2)"},
        {"a split of channels 3 and 4 of 8", 8, "16", 0.25,
         {"--channels", "dualmono", "--channel-order", "3,4"},
         {"in.wav_3.wav", "in.wav_4.wav"}, {"3", "4"}, "mono (one a file of channels 3,4)"},
        {"a long mono channel twice", 1, "16", 300.0, {"--channel-order", "1,1"}, {"in.wav.wav"},
         {"1 1"}, "stereo (channels 1,1)"},
        {"channel 5 of 8 over a long file", 8, "24", 25.0, {"--channel-order", "5"},
         {"in.wav.wav"}, {"5"}, "mono (channels 5)"},
        {"a long split of channels 3 and 4 of 8", 8, "16", 40.0,
         {"--channels", "dualmono", "--channel-order", "3,4"},
         {"in.wav_3.wav", "in.wav_4.wav"}, {"3", "4"}, "mono (one a file of channels 3,4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string source = dir.file("in.wav");
        std::string sines;
        for (int k = 0; k < c.channels; ++k) sines += " sine " + std::to_string(200 + 37 * k);
        ASSERT_EQ(run_sox("-n -r 8000 -c " + std::to_string(c.channels) + " -b " + c.bits + " " +
                          q(source) + " synth " + std::to_string(c.seconds) + sines),
                  0);
        std::vector<std::string> arguments = {"--type", "wav"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(source);
        const cli_outcome got = run_cli_process(arguments);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_NE(got.out.find(c.shown), std::string::npos) << got.out;
        std::vector<std::string> expected_names = c.outputs;
        expected_names.push_back("in.wav");
        std::sort(expected_names.begin(), expected_names.end());
        std::vector<std::string> made = names_in(dir);
        EXPECT_EQ(made, expected_names);
        for (std::size_t o = 0; o < c.outputs.size(); ++o) {
            SCOPED_TRACE(c.outputs[o]);
            const std::string reference = dir.file("sox" + std::to_string(o) + ".wav");
            ASSERT_EQ(run_sox(q(source) + " " + q(reference) + " remix " + c.remixes[o]), 0);
            expect_same_sound(dir.file(c.outputs[o]), reference);
            EXPECT_TRUE(sndfile_info_remarks(dir.file(c.outputs[o])).empty());
        }
        arguments.insert(arguments.begin(), "-n");
        const cli_outcome shown = run_cli_process(arguments);
        EXPECT_NE(shown.out.find(c.shown), std::string::npos) << shown.out;
    }
}

// A list naming a channel the source lacks, or none, is refused naming
// the channels the source has; nothing is written.
TEST(cli_channels, a_pick_the_source_cannot_give_is_refused_naming_its_channels) {
    temp_dir dir;
    const std::string eight = dir.file("poly8.wav");
    sox_channels(eight, 8);
    const std::string mono = dir.file("mono.wav");
    sox_channels(mono, 1);
    const struct {
        std::vector<std::string> options;
        std::string source;
        int exit_code;
        std::string message;
    } cases[] = {
        {{"--channel-order", "9"}, eight, 1,
         "--channel-order 9: the source " + q(eight) + " has 8 channels (1-8)"},
        {{"--channels", "dualmono", "--channel-order", "3,9"}, eight, 1,
         "--channel-order 3,9: the source " + q(eight) + " has 8 channels (1-8)"},
        {{"--channel-order", "1,2"}, mono, 1,
         "--channel-order 1,2: the source " + q(mono) + " has 1 channel (1)"},
        {{"--channel-order", ""}, eight, 2,
         "--channel-order '': the source " + q(eight) + " has 8 channels (1-8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = {"--type", "wav"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(c.source);
        for (const bool dry : {false, true}) {
            std::vector<std::string> call = arguments;
            if (dry) call.insert(call.begin(), "-n");
            const cli_outcome got = run_cli_process(call);
            EXPECT_EQ(got.exit_code, c.exit_code);
            EXPECT_EQ(got.err, "sonmira-cli: " + c.message + "\n");
        }
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"mono.wav", "poly8.wav"}));
    }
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
        {8, 1},
        {8, 2},
        {8, 3},
        {16, 2},
        {8, 5},
        {24, 2},
        {8, 7},
        {16, 4},
        {24, 3},
        {16, 5},
        {8, 11},
        {24, 4},
        {8, 13},
        {16, 7},
        {24, 5},
        {32, 4},
        {24, 23},
        // Read ahead: past 4147200 bytes.
        {8, 7, kind::reversed, 600000},
        {24, 23, kind::reversed, 61000},
        {8, 7, kind::split},
        {16, 5, kind::split},
        {8, 7, kind::join},
        {24, 3, kind::join},
    };
    for (const auto& c : cases) {
        const int frame_bytes = c.bits / 8 * c.channels;
        // Whole milliseconds at 8000 Hz, which sox's synth takes exactly.
        const int frames = (c.frames != 0 ? c.frames : 400000 / frame_bytes + 1) / 8 * 8 + 8;
        const char* words[] = {"reversed", "split", "joined"};
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels of " << c.bits << " bits (" << frame_bytes
                     << "-byte frames), " << words[static_cast<int>(c.what)] << ", " << frames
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
                ASSERT_EQ(run_sox(q(source) + " " + q(reference) + " remix " + std::to_string(k)),
                          0);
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
                ASSERT_EQ(
                    run_sox(q(source) + " " + q(arguments.back()) + " remix " + std::to_string(k)),
                    0);
            }
            const cli_outcome got = run_cli_process(arguments);
            ASSERT_EQ(got.exit_code, 0) << got.err;
            expect_same_sound(arguments.back() + ".wav", source);
        }
    }
}

// One rule for a trailing partial frame, whatever the job: it goes to no
// output. Each output holds whole frames, its header states what it holds,
// and -n names the bytes left out. The sources are WAVs whose data chunk
// ends inside a frame (a recorder cut off mid-frame), the expected samples
// written down frame by frame.
TEST(cli_channels, a_trailing_partial_frame_goes_to_no_output_whatever_the_job) {
    // A WAV of 16-bit samples 0x0101, 0x0202, ... (8-bit: 0x01, 0x02, ...)
    // in that many channels, whole_frames of them and then partial bytes.
    const auto source_of = [](const std::string& path, std::uint16_t channels, std::uint16_t bits,
                              std::size_t whole_frames, std::size_t partial) {
        const std::size_t sample = bits / 8;
        const std::size_t data = whole_frames * channels * sample + partial;
        bytes samples;
        for (std::size_t i = 0; i < data; ++i)
            samples.push_back(static_cast<std::uint8_t>(1 + i / sample % 200));
        write_file(path, concat({wav_header({.channels = channels,
                                             .rate_hz = 8000,
                                             .bits = bits,
                                             .data_bytes = static_cast<std::uint32_t>(data)}),
                                 samples}));
    };
    // Samples (numbered from 1) as a literal list, each sample bytes wide.
    const auto samples_of = [](std::initializer_list<int> numbers, std::size_t sample) {
        bytes out;
        for (const int n : numbers)
            for (std::size_t b = 0; b < sample; ++b)
                out.push_back(static_cast<std::uint8_t>(n));
        return out;
    };
    const struct {
        const char* name;
        std::uint16_t channels;
        std::uint16_t bits;
        std::size_t partial; // bytes after the last whole frame
        std::vector<std::string> options;
        std::vector<std::string> outputs; // file names in the directory
        std::vector<bytes> samples;       // each output's data, as WAV holds it
        const char* note;                 // what -n says of the partial frame
    } cases[] = {
        // Copied as it is, by the kernel where it can.
        {"copy",
         2,
         16,
         3,
         {},
         {"in.wav.wav"},
         {samples_of({1, 2, 3, 4, 5, 6}, 2)},
         " (the last 3 bytes, a partial frame, are left out)"},
        {"swap",
         2,
         16,
         3,
         {"--channels", "stereo-rl"},
         {"in.wav.wav"},
         {samples_of({2, 1, 4, 3, 6, 5}, 2)},
         " (the last 3 bytes, a partial frame, are left out)"},
        {"reorder",
         3,
         16,
         5,
         {"--channel-order", "3,1,2"},
         {"in.wav.wav"},
         {samples_of({3, 1, 2, 6, 4, 5, 9, 7, 8}, 2)},
         " (the last 5 bytes, a partial frame, are left out)"},
        {"split",
         2,
         16,
         3,
         {"--channels", "dualmono"},
         {"in.wav_L.wav", "in.wav_R.wav"},
         {samples_of({1, 3, 5}, 2), samples_of({2, 4, 6}, 2)},
         " (the last 3 bytes, a partial frame, are left out)"},
        // The sample map: 8 channels, a byte each.
        {"map",
         8,
         8,
         7,
         {"--channel-order", "8,7,6,5,4,3,2,1"},
         {"in.wav.wav"},
         {bytes{8,  7,  6,  5, 4,  3,  2,  1,  16, 15, 14, 13,
                12, 11, 10, 9, 24, 23, 22, 21, 20, 19, 18, 17}},
         " (the last 7 bytes, a partial frame, are left out)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string source = dir.file("in.wav");
        source_of(source, c.channels, c.bits, 3, c.partial);
        std::vector<std::string> arguments = {"--type", "wav"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(source);
        std::vector<std::string> dry = arguments;
        dry.insert(dry.begin(), "-n");
        const cli_outcome shown = run_cli_process(dry);
        EXPECT_EQ(shown.exit_code, 0) << shown.err;
        EXPECT_NE(shown.out.find(c.note), std::string::npos) << shown.out;
        arguments.insert(arguments.begin(), "-q");
        const cli_outcome got = run_cli_process(arguments);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        for (std::size_t o = 0; o < c.outputs.size(); ++o) {
            SCOPED_TRACE(c.outputs[o]);
            const bytes out = read_file(dir.file(c.outputs[o]));
            // The data chunk's size, and the RIFF size, state what is there.
            const std::size_t at = as_string(out).find("data");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(le32_at(out, at + 4), c.samples[o].size());
            EXPECT_EQ(le32_at(out, 4), out.size() - 8);
            EXPECT_EQ(bytes(out.begin() + static_cast<long>(at + 8), out.end()), c.samples[o]);
            EXPECT_TRUE(sndfile_info_remarks(dir.file(c.outputs[o])).empty());
        }
    }

    // A join: each file's partial sample is left out, and the shorter is
    // padded from its last whole sample on.
    temp_dir dir;
    source_of(dir.file("a.wav"), 1, 16, 3, 1);
    source_of(dir.file("b.wav"), 1, 16, 2, 1);
    const std::vector<std::string> join = {
        "--join",         "2", "--type", "wav", "-o", dir.file("ab.wav"), dir.file("a.wav"),
        dir.file("b.wav")};
    std::vector<std::string> dry = join;
    dry.insert(dry.begin(), "-n");
    const cli_outcome shown = run_cli_process(dry);
    EXPECT_NE(shown.out.find(" (the last byte of " + dir.file("a.wav") +
                             ", a partial frame, is left out) (the last byte of " +
                             dir.file("b.wav") + ", a partial frame, is left out)"),
              std::string::npos)
        << shown.out;
    const cli_outcome got = run_cli_process(join);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    const bytes out = read_file(dir.file("ab.wav"));
    const std::size_t at = as_string(out).find("data");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes(out.begin() + static_cast<long>(at + 8), out.end()),
              samples_of({1, 1, 2, 2, 3, 0}, 2));
    EXPECT_EQ(le32_at(out, at + 4), 12u);

    // A stream whose end is known only when it comes: short, and long
    // enough to be read ahead. Its frames swapped by hand: C D A B.
    for (const std::size_t frames : {std::size_t{1000}, std::size_t{1500000}}) {
        SCOPED_TRACE(testing::Message() << "a stream of " << frames << " frames and 3 bytes");
        const bytes in = counting_bytes(4 * frames + 3);
        bytes want;
        for (std::size_t f = 0; f < frames; ++f)
            want.insert(want.end(), {in[4 * f + 2], in[4 * f + 3], in[4 * f], in[4 * f + 1]});
        cli_start start;
        start.stdin_bytes = as_string(in);
        const cli_outcome streamed = run_cli_process(
            {"-q", "--src-type", "raw", "--bits", "16", "--src-channels", "stereo", "--src-order",
             "little", "--channels", "stereo-rl", "--type", "raw", "-", "-o", "-"},
            start);
        ASSERT_EQ(streamed.exit_code, 0) << streamed.err;
        EXPECT_TRUE(streamed.out == as_string(want)) << streamed.out.size() << " bytes";
    }
}

} // namespace
} // namespace sonmira::test
