// A recording past 4 GiB, where a WAV header's 32-bit sizes end: written as
// RF64, which sox and ffmpeg read to the right frame count; an AIFF, which
// has no such way, is refused before a byte is written.

#include "cli_process.h"
#include "cli_test_support.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace sonmira::test {
namespace {

TEST(cli_large, a_wav_past_4_gib_is_rf64_and_an_aiff_is_refused) {
    temp_dir dir;
    const std::string source = dir.file("long.raw");
    // 4.5 GiB of 16-bit stereo silence, as holes: nothing on the disk.
    constexpr std::uintmax_t source_bytes = 4608ull * 1024 * 1024;
    { std::FILE* made = std::fopen(source.c_str(), "wb"); ASSERT_NE(made, nullptr); std::fclose(made); }
    std::filesystem::resize_file(source, source_bytes);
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
    EXPECT_EQ(output_of(std::string(SOX_EXECUTABLE).append(" --i -s ").append(q(wav))), frames);
    EXPECT_EQ(output_of(std::string("ffprobe -v error -select_streams a:0 "
                                    "-show_entries stream=duration_ts -of csv=p=0 ")
                            .append(q(wav))),
              frames);
}

} // namespace
} // namespace sonmira::test
