// A recording past 4 GiB, where a WAV header's 32-bit sizes end: written as
// RF64, whose header libsndfile and ffmpeg read to the right frame count, and
// whose samples past 4 GiB land where they belong; an AIFF, which has no such
// way, is refused before a byte is written. The samples are checked at a few
// places rather than read back whole: a peer that decodes 4.5 GiB takes half
// a minute, and what it would find (zeros from the source's holes) says less
// than a few marked frames do.

#include "cli_process.h"
#include "cli_test_support.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

} // namespace
} // namespace sonmira::test
