// Headers other tools read, built byte by byte: each converted by the CLI
// to the sound sox or libsndfile reads from the very same source, and each
// header no layout of its samples fits refused by name, never read as noise.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// n stereo frames of two sines of 24-bit values, each sample in the top
// three bytes of a little-endian 32-bit container (the low byte 0), as a
// recorder writing 24 bits in 4 bytes leaves them.
bytes sines_24_in_32(int frames) {
    bytes out;
    for (int i = 0; i < frames; ++i) {
        for (const double amplitude : {0x3FFFFF * std::sin(i * 0.05), -0x2FFFFF * std::sin(i * 0.031)}) {
            const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(amplitude)) << 8;
            const bytes sample = le32(value);
            out.insert(out.end(), sample.begin(), sample.end());
        }
    }
    return out;
}

// The tail of the fmt chunk of WAVE_FORMAT_EXTENSIBLE after its 16 PCM
// bytes: cbSize 22, valid bits, channel mask, then the SubFormat GUID.
bytes extension(std::uint16_t valid_bits, const bytes& guid, bool big_endian = false) {
    return concat({big_endian ? be16(22) : le16(22), big_endian ? be16(valid_bits) : le16(valid_bits),
                   big_endian ? be32(3) : le32(3), guid});
}

// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71} with its
// first three fields big-endian: libsndfile's and SciPy's RIFX layout.
const bytes pcm_guid_fields_swapped = {0x00, 0x00, 0x00, 0x01, // Data1
                                       0x00, 0x00,             // Data2
                                       0x00, 0x10,             // Data3
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// KSDATAFORMAT_SUBTYPE_AMBISONIC_B_FORMAT_PCM and _IEEE_FLOAT,
// {00000001-0721-11D3-8644-C8C1CA000000} and {00000003-...}, little-endian.
const bytes b_format_pcm_guid = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
const bytes b_format_float_guid = {0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                   0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

// 16 stereo frames of 24-bit samples, packed, in either byte order.
const bytes packed_24 = counting_bytes(16 * 2 * 3, 7);
// Four stereo frames of 32-bit floats: 0.5, -0.25, 0.125, -1, 0, 1, 0.75, -0.5.
const bytes floats = concat({le32(0x3F000000), le32(0xBE800000), le32(0x3E000000), le32(0xBF800000),
                             le32(0x00000000), le32(0x3F800000), le32(0x3F400000), le32(0xBF000000)});

// The fmt chunk's block align is bytes 32-33 of a plain header.
bytes with_block_align(bytes header, std::uint16_t block_align) {
    header[32] = static_cast<std::uint8_t>(block_align);
    header[33] = static_cast<std::uint8_t>(block_align >> 8);
    return header;
}

enum class reader { sox, sndfile };

struct quirk_row {
    const char* name;
    const char* file;
    bytes content;
    reader reference; // the peer whose reading the output must match
    std::int64_t frames;
};

const std::vector<quirk_row>& quirk_rows() {
    static const std::vector<quirk_row> rows = {
        // bits 24, block align 8 for stereo: every sample in 4 bytes. sox
        // reads it packed (noise); libsndfile finds the containers.
        {.name = "24-bit samples in 4-byte containers",
         .file = "in32.wav",
         .content = concat({with_block_align(wav_header({.channels = 2, .rate_hz = 8000, .bits = 24,
                                                         .data_bytes = 2000 * 8}),
                                             8),
                            sines_24_in_32(2000)}),
         .reference = reader::sndfile,
         .frames = 2000},
        {.name = "RIFX extensible, GUID fields big-endian (libsndfile's layout)",
         .file = "rifx_guid.wav",
         .content = concat({wav_header({.format_tag = 0xFFFE, .channels = 2, .rate_hz = 8000,
                                        .bits = 24, .data_bytes = 96, .big_endian = true,
                                        .extension = extension(24, pcm_guid_fields_swapped, true)}),
                            packed_24}),
         .reference = reader::sndfile,
         .frames = 16},
        {.name = "Ambisonic B-format PCM",
         .file = "bformat_pcm.wav",
         .content = concat({wav_header({.format_tag = 0xFFFE, .channels = 2, .rate_hz = 8000,
                                        .bits = 24, .data_bytes = 96,
                                        .extension = extension(24, b_format_pcm_guid)}),
                            packed_24}),
         .reference = reader::sox,
         .frames = 16},
        {.name = "Ambisonic B-format float",
         .file = "bformat_float.wav",
         .content = concat({wav_header({.format_tag = 0xFFFE, .channels = 2, .rate_hz = 8000,
                                        .bits = 32, .data_bytes = 32,
                                        .extension = extension(32, b_format_float_guid)}),
                            floats}),
         .reference = reader::sox,
         .frames = 4},
        // COMM states 6 frames of 16-bit mono, SSND holds 10 of them.
        {.name = "AIFF whose COMM states fewer frames than SSND holds",
         .file = "comm_short.aif",
         .content = concat({aiff_header({.frames = 6, .rate = rate_44100_be80, .data_bytes = 20}),
                            counting_bytes(20, 3)}),
         .reference = reader::sox,
         .frames = 10},
        // COMM states 10, SSND holds 6, an APPL chunk behind it: its bytes
        // are no samples.
        {.name = "AIFF whose COMM states more frames than SSND holds",
         .file = "comm_long.aif",
         .content = concat({aiff_header({.frames = 10, .rate = rate_44100_be80, .data_bytes = 12}),
                            counting_bytes(12, 3), text("APPL"), be32(8), text("abcdefgh")}),
         .reference = reader::sox,
         .frames = 6},
    };
    return rows;
}

// The samples as sox decodes them, as 64-bit floats.
bytes decoded_by_sox(const temp_dir& dir, const std::string& path) {
    const std::string out = dir.file("decoded.f64");
    if (run_sox(q(path) + " -t f64 " + q(out)) != 0) return {};
    return read_file(out);
}

TEST(cli_header_quirks, headers_other_tools_read_convert_to_the_sound_they_read) {
    for (const quirk_row& row : quirk_rows()) {
        SCOPED_TRACE(row.name);
        temp_dir dir;
        const std::string source = dir.file(row.file);
        write_file(source, row.content);
        const std::string output = dir.file("out.wav");
        const cli_outcome got = run_cli_process({"-q", "--type", "wav", "-o", output, source});
        ASSERT_EQ(got.exit_code, 0) << got.err;

        const sndfile_view written = read_with_sndfile(output);
        ASSERT_TRUE(written.opened) << written.error;
        EXPECT_EQ(written.frames, row.frames);
        if (row.reference == reader::sndfile) {
            const sndfile_view peer = read_with_sndfile(source);
            ASSERT_TRUE(peer.opened) << peer.error;
            EXPECT_EQ(peer.frames, row.frames);
            EXPECT_TRUE(written.samples == peer.samples) << "not the samples libsndfile reads";
        } else {
            const bytes peer = decoded_by_sox(dir, source);
            ASSERT_FALSE(peer.empty());
            EXPECT_EQ(peer.size(), static_cast<std::size_t>(row.frames) * written.channels * 8);
            EXPECT_TRUE(decoded_by_sox(dir, output) == peer) << "not the sound sox reads";
        }
    }
}

// The header of a 24-in-32 file states both widths: --bits may name
// either, and the samples are the same. Another width is still refused.
TEST(cli_header_quirks, a_width_given_as_the_valid_bits_or_the_container_is_the_header_s) {
    temp_dir dir;
    const std::string source = dir.file("in32.wav");
    write_file(source, quirk_rows().front().content);
    const sndfile_view peer = read_with_sndfile(source);
    ASSERT_TRUE(peer.opened) << peer.error;
    struct given {
        const char* bits;
        int exit_code;
    };
    for (const given g : {given{"24", 0}, given{"32", 0}, given{"16", 1}}) {
        SCOPED_TRACE(g.bits);
        const std::string output = dir.file(std::string("out") + g.bits + ".wav");
        const cli_outcome got = run_cli_process(
            {"-q", "--bits", g.bits, "--src-channels", "stereo", "--type", "wav", "-o", output,
             source});
        ASSERT_EQ(got.exit_code, g.exit_code) << got.err;
        if (g.exit_code != 0) continue;
        const sndfile_view written = read_with_sndfile(output);
        ASSERT_TRUE(written.opened) << written.error;
        EXPECT_TRUE(written.samples == peer.samples) << "not the samples libsndfile reads";
    }
}

// What the dry run says of an AIFF whose two counts differ.
TEST(cli_header_quirks, the_dry_run_names_the_frames_comm_and_ssnd_state) {
    temp_dir dir;
    for (const quirk_row& row : quirk_rows()) {
        if (std::string(row.file).ends_with(".wav")) continue;
        SCOPED_TRACE(row.name);
        const std::string source = dir.file(row.file);
        write_file(source, row.content);
        const cli_outcome got = run_cli_process({"-n", "--type", "raw", source});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        const std::string stated = row.frames == 10 ? "6" : "10";
        const std::string held = std::to_string(row.frames);
        EXPECT_NE(got.out.find("\n" + source + ": COMM states " + stated + " frames, SSND holds " +
                               held + "; all " + held + " taken\n"),
                  std::string::npos)
            << got.out;
    }
}

// A block align wider than the stated samples' frame but no whole
// container per channel, or a container past 32 bits: refused by name.
TEST(cli_header_quirks, a_block_align_no_container_fits_is_refused) {
    struct refused_row {
        std::uint16_t block_align;
        const char* named;
    };
    const refused_row rows[] = {
        {7, "24-bit samples in frames of 7 bytes for 2 channels"},
        {10, "24-bit samples in frames of 10 bytes for 2 channels"}, // 40-bit containers
    };
    temp_dir dir;
    for (const refused_row& row : rows) {
        SCOPED_TRACE(row.block_align);
        const std::string source = dir.file("odd.wav");
        write_file(source, concat({with_block_align(wav_header({.channels = 2, .rate_hz = 8000,
                                                                .bits = 24, .data_bytes = 70}),
                                                    row.block_align),
                                   counting_bytes(70)}));
        const cli_outcome got = run_cli_process({"--type", "raw", source});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "sonmira-cli: '" + source + "': unsupported sample format (" +
                               row.named + ")\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"odd.wav"});
    }
}

} // namespace
} // namespace sonmira::test
