// A recording past 4 GiB, where a WAV header's 32-bit sizes end: written as
// RF64, whose header libsndfile and ffmpeg read to the right frame count, and
// whose samples past 4 GiB land where they belong; an AIFF, which has no such
// way, is refused before a byte is written. The samples are checked at a few
// places rather than read back whole: a peer that decodes 4.5 GiB takes half
// a minute, and what it would find (zeros from the source's holes) says less
// than a few marked frames do.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

using marker = std::array<unsigned char, 4>;

void put_at(const std::string& path, std::uint64_t offset, const marker& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseeko(file, static_cast<off_t>(offset), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

marker got_at(const std::string& path, std::uint64_t offset) {
    marker bytes{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    // A short read is no marker: all of it or none.
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes = {};
    std::fclose(file);
    return bytes;
}

// Where the samples of a WAV begin: past the "data" chunk's header, found
// among the first chunks.
std::uint64_t data_start_of(const std::string& path) {
    char head[512] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    for (std::size_t at = 12; at + 8 <= got; ++at)
        if (std::memcmp(head + at, "data", 4) == 0) return at + 8;
    return 0;
}

TEST(cli_large, a_wav_past_4_gib_is_rf64_and_an_aiff_is_refused) {
    temp_dir dir;
    const std::string source = dir.file("long.raw");
    // 4.5 GiB of 16-bit stereo silence, as holes: nothing on the disk.
    constexpr std::uintmax_t source_bytes = 4608ull * 1024 * 1024;
    { std::FILE* made = std::fopen(source.c_str(), "wb"); ASSERT_NE(made, nullptr); std::fclose(made); }
    std::filesystem::resize_file(source, source_bytes);
    // Frames marked in the holes: the first, one just past 4 GiB, the last.
    struct mark {
        std::uint64_t offset;
        marker bytes;
    };
    const mark marks[] = {{0, {0x01, 0x02, 0x03, 0x04}},
                          {(4ull << 30) + 400, {0x11, 0x12, 0x13, 0x14}},
                          {source_bytes - 4, {0x21, 0x22, 0x23, 0x24}}};
    for (const mark& m : marks) put_at(source, m.offset, m.bytes);
    const std::vector<std::string> raw = {"-q", "--src-type", "raw", "--bits", "16",
                                          "--src-channels", "stereo", "--src-order", "little",
                                          "--rate", "48000"};

    std::vector<std::string> to_aiff = raw;
    to_aiff.insert(to_aiff.end(), {"--type", "aiff", "-o", dir.file("long.aif"), source});
    const cli_outcome refused = run_cli_process(to_aiff);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("RF64"), std::string::npos) << refused.err;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"long.raw"});

    const std::string wav = dir.file("long.wav");
    std::vector<std::string> to_wav = raw;
    to_wav.insert(to_wav.end(), {"--type", "wav", "-o", wav, source});
    const cli_outcome got = run_cli_process(to_wav);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    const std::string frames = std::to_string(source_bytes / 4);
    std::FILE* head = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(head, nullptr);
    char id[4] = {};
    ASSERT_EQ(std::fread(id, 1, 4, head), 4u);
    std::fclose(head);
    EXPECT_EQ(std::string(id, 4), "RF64");
    EXPECT_NE(output_of(std::string(SNDFILE_INFO_EXECUTABLE).append(" ").append(q(wav)))
                  .find("Frames      : " + frames),
              std::string::npos);
    EXPECT_EQ(output_of(std::string("ffprobe -v error -select_streams a:0 "
                                    "-show_entries stream=duration_ts -of csv=p=0 ")
                            .append(q(wav))),
              frames);
    const std::uint64_t data_start = data_start_of(wav);
    ASSERT_GT(data_start, 0u);
    for (const mark& m : marks) {
        SCOPED_TRACE(m.offset);
        EXPECT_EQ(got_at(wav, data_start + m.offset), m.bytes);
    }
}

// A header's walk on a stream must not read the samples away, nor any step
// after it seek or advise on the pipe: a WAV on standard input longer than
// the bytes a stream keeps at its start (4 MiB) converts whole, on each
// path its transfer takes (the byte pattern, of 4 and of 7 bytes; the
// sample map; a join of the stream and a file), as sox converts the same
// file.
TEST(cli_large, a_stream_longer_than_its_kept_start_converts_on_every_path) {
    const struct {
        const char* name;
        const char* made_as; // sox's options for the source, of 6 MB, and its sines
        std::vector<std::string> options;
        std::string sox_does; // to the source, for the reference
        bool joined = false;  // the stream, then a short mono file
    } cases[] = {
        {"16-bit stereo swapped",
         "-b 16 -c 2 # synth 188 sine 300 sine 500",
         {"--channels", "stereo-rl", "--type", "wav"},
         "remix 2 1"},
        {"8-bit into AIFF, through the sample map",
         "-b 8 -c 1 # synth 750 sine 300",
         {"--type", "aiff"},
         ""},
        {"7 channels of 8 bits reversed",
         "-b 8 -c 7 # synth 108 sine 300 sine 500 sine 700 sine 900 sine 1100 sine 1300 sine 1500",
         {"--channel-order", "7,6,5,4,3,2,1", "--type", "wav"},
         "remix 7 6 5 4 3 2 1"},
        {"joined with a file",
         "-b 16 -c 1 # synth 375 sine 300",
         {"--join", "2", "--type", "wav"},
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string source = dir.file("in.wav");
        std::string make = std::string("-n -r 8000 ") + c.made_as;
        make.replace(make.find('#'), 1, q(source));
        ASSERT_EQ(run_sox(make), 0);
        ASSERT_GT(std::filesystem::file_size(source), 5u << 20);
        const std::string other = dir.file("other.wav");
        const std::string reference =
            dir.file(c.joined || c.sox_does.empty() ? "sox.aif" : "sox.wav");
        if (c.joined) {
            ASSERT_EQ(run_sox("-n -r 8000 -b 16 -c 1 " + q(other) + " synth 2 sine 440"), 0);
            ASSERT_EQ(run_sox("-M " + q(source) + " " + q(other) + " " + q(reference)), 0);
        } else {
            ASSERT_EQ(run_sox(q(source) + " " + q(reference) + " " + c.sox_does), 0);
        }

        const std::string output = dir.file("ours.out");
        std::vector<std::string> arguments = {"-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"-o", output, "-"});
        if (c.joined) arguments.push_back(other);
        cli_start start;
        {
            const bytes in = read_file(source);
            start.stdin_bytes = std::string(in.begin(), in.end());
        }
        const cli_outcome got = run_cli_process(arguments, start);
        EXPECT_EQ(got.exit_code, 0) << got.err;
        if (got.exit_code != 0) continue;
        const sndfile_view ours = read_with_sndfile(output);
        const sndfile_view sox = read_with_sndfile(reference);
        ASSERT_TRUE(ours.opened) << ours.error;
        EXPECT_EQ(ours.channels, sox.channels);
        EXPECT_EQ(ours.frames, sox.frames);
        EXPECT_TRUE(ours.samples == sox.samples);
    }
}

// The walk stops at a stream's samples only once it has what it needs: a
// short stream whose "fmt " follows its samples still converts, from the
// bytes a stream keeps at its start.
TEST(cli_large, a_short_stream_whose_format_follows_its_samples_converts) {
    const bytes samples = counting_bytes(16);
    const bytes fmt = concat({le16(1), le16(2), le32(8000), le32(32000), le16(4), le16(16)});
    const bytes body =
        concat({text("WAVE"), text("data"), le32(16), samples, text("fmt "), le32(16), fmt});
    const bytes wav = concat({text("RIFF"), le32(static_cast<std::uint32_t>(body.size())), body});
    cli_start start;
    start.stdin_bytes = std::string(wav.begin(), wav.end());
    const cli_outcome got = run_cli_process({"-q", "--type", "raw", "-", "-o", "-"}, start);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.out, std::string(samples.begin(), samples.end()));
}

// A WAV of 1 GiB through pipes, in and out: generated on the fly (a
// header, then 1 MiB of noise 1024 times), its channels swapped, and the
// output read back by sox from the pipe; its samples are the noise's with
// each frame's two samples exchanged, written down here byte by byte. No
// file of that size is kept.
TEST(cli_large, a_1_gib_wav_through_pipes_in_and_out) {
    temp_dir dir;
    constexpr std::uint32_t piece_bytes = 1 << 20;
    constexpr int pieces = 1024;
    bytes noise(piece_bytes);
    std::uint32_t seed = 12345;
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
    bytes swapped(piece_bytes);
    for (std::size_t at = 0; at < piece_bytes; at += 4) {
        swapped[at] = noise[at + 2];
        swapped[at + 1] = noise[at + 3];
        swapped[at + 2] = noise[at];
        swapped[at + 3] = noise[at + 1];
    }
    write_file(
        dir.file("head.wav"),
        wav_header(
            {.channels = 2, .rate_hz = 48000, .bits = 16, .data_bytes = piece_bytes * pieces}));
    write_file(dir.file("noise"), noise);
    write_file(dir.file("swapped"), swapped);
    const std::string repeat = "i=0; while [ $i -lt " + std::to_string(pieces) + " ]; do cat ";
    const std::string generated = "{ cat " + q(dir.file("head.wav")) + "; " + repeat +
                                  q(dir.file("noise")) + "; i=$((i+1)); done; }";
    const std::string expected = "{ " + repeat + q(dir.file("swapped")) + "; i=$((i+1)); done; }";

    const std::string ours = output_of(
        generated + " | " + q(SONMIRA_CLI_PATH) + " -q --channels stereo-rl --type wav - -o - 2>" +
        q(dir.file("err")) + " | " + SOX_EXECUTABLE + " -t wav - -t raw - | sha256sum");
    const bytes errors = read_file(dir.file("err"));
    EXPECT_EQ(std::string(errors.begin(), errors.end()), "");
    // The checksum covers the length: all 1 GiB of samples came through.
    EXPECT_EQ(ours, output_of(expected + " | sha256sum"));
}

} // namespace
} // namespace sonmira::test
