#include "guess.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::text;

// --- sizes ------------------------------------------------------------------

struct size_case {
    std::int64_t size_bytes;
    int bitrate;  // 0 "16", 1 "24", -1 none
    int src_most; // 0 "Mono", -1 none
};

TEST(guess_sizes, bitrate_and_channels_follow_divisibility) {
    const size_case cases[] = {
        // The sizes around 1000.
        {998, 0, 0},
        {999, 1, 0},
        {1000, 0, -1},
        {1001, -1, -1},
        {1002, -1, -1},
        // Every remainder modulo 12, on 1200 + r.
        {1200, -1, -1},
        {1201, -1, -1},
        {1202, 0, 0},
        {1203, 1, 0},
        {1204, 0, -1},
        {1205, -1, -1},
        {1206, -1, -1},
        {1207, -1, -1},
        {1208, 0, -1},
        {1209, 1, 0},
        {1210, 0, 0},
        {1211, -1, -1},
        // An empty file decides nothing.
        {0, -1, -1},
        // 2^32 + 2 leaves remainder 6 (none, none); cut to 32 bits it would be 2 ("16", "Mono").
        {4294967298LL, -1, -1},
        // 2^32 + 3: remainder 7 (none, none); cut to 32 bits, 3 ("24", "Mono").
        {4294967299LL, -1, -1},
        // A negative size is judged by its magnitude.
        {-998, 0, 0},
        {-999, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size_bytes));
        EXPECT_EQ(bitrate_from_size(c.size_bytes), c.bitrate);
        EXPECT_EQ(channels_from_size(c.size_bytes), c.src_most);
    }
}

// --- files ------------------------------------------------------------------

// What a guess should set; an empty optional means "left unchanged".
struct expected_guess {
    std::optional<std::string> error_message;
    std::optional<int> src_type;
    std::optional<int> src_most;
    std::optional<int> dst_srate;
    std::optional<std::string> dst_srate_text;
    std::optional<int> src_byteord;
    std::optional<int> bitrate;
    std::string note;
    int header_type; // 0 raw, 1 WAV, 2 AIFF
};

void expect_guess(const guess_result& got, const expected_guess& want) {
    EXPECT_EQ(got.error_message, want.error_message);
    EXPECT_EQ(got.src_type, want.src_type);
    EXPECT_EQ(got.src_most, want.src_most);
    EXPECT_EQ(got.dst_srate, want.dst_srate);
    EXPECT_EQ(got.dst_srate_text, want.dst_srate_text);
    EXPECT_EQ(got.src_byteord, want.src_byteord);
    EXPECT_EQ(got.bitrate, want.bitrate);
    EXPECT_EQ(got.note, want.note);
    EXPECT_EQ(got.header_type, want.header_type);
}

// AIFF-C, 1 channel of 16-bit 'sowt' (little-endian) samples at 48000 Hz.
const bytes aifc_sowt_file = concat({
    text("FORM"), be32(68),         // FORM size: 4 + 12 + 32 + 20
    text("AIFC"),                   // form type
    text("FVER"), be32(4),          // format version chunk
    be32(0xA2805140),               //   AIFF-C version 1
    text("COMM"), be32(24),         // COMM chunk: 18 common + 4 + 2-byte pstring
    be16(1),                        //   numChannels
    be32(2),                        //   numSampleFrames
    be16(16),                       //   sampleSize
    bytes{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, // sampleRate 48000
    text("sowt"),                   //   compressionType
    bytes{0x00, 0x00},              //   compressionName: empty pstring + pad
    text("SSND"), be32(12),         // SSND chunk: offset + blockSize + 4 data bytes
    be32(0), be32(0),               //   offset, blockSize
    bytes{0x01, 0x02, 0x03, 0x04},  //   two samples
});

// AIFF-C 'NONE': the same shape, big-endian samples, 24 bits at 44100 Hz, stereo.
const bytes aifc_none_file = concat({
    text("FORM"), be32(68), text("AIFC"),
    text("FVER"), be32(4), be32(0xA2805140),
    text("COMM"), be32(24),
    be16(2),                        //   numChannels
    be32(0),                        //   numSampleFrames
    be16(24),                       //   sampleSize
    bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, // sampleRate 44100
    text("NONE"), bytes{0x00, 0x00},
    text("SSND"), be32(12), be32(0), be32(0), bytes{0, 0, 0, 0},
});

// A RIFF/WAVE file with a data chunk but no "fmt " chunk.
const bytes wave_without_fmt = concat({
    text("RIFF"), le32(16), text("WAVE"),
    text("data"), le32(4),          // data chunk, 4 bytes
    bytes{0x01, 0x02, 0x03, 0x04},
});

// A FORM/AIFF file whose COMM chunk has no SSND chunk beside it.
const bytes aiff_without_ssnd = concat({
    text("FORM"), be32(30), text("AIFF"),
    text("COMM"), be32(18),
    be16(2), be32(0), be16(16),
    bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, // 44100
});

struct file_case {
    std::string name;
    std::function<void(const std::string&)> write;
    expected_guess want;
};

std::function<void(const std::string&)> with_sndfile(int format, int channels, int rate_hz,
                                                     int bits) {
    return [=](const std::string& path) {
        // Four frames of small values, enough for a valid data chunk.
        std::vector<int> samples(static_cast<std::size_t>(4 * channels), 1);
        test::write_with_sndfile(path, format, channels, rate_hz, samples, bits);
    };
}

std::function<void(const std::string&)> with_bytes(const bytes& content) {
    return [content](const std::string& path) { test::write_file(path, content); };
}

std::function<void(const std::string&)> raw_of(std::size_t size_bytes) {
    return with_bytes(bytes(size_bytes, 0x11));
}

TEST(guess_files, sets_what_the_header_or_size_tells) {
    const std::string wave = " wave-file... ";
    const std::string aiff = " aiff-file... ";
    const std::string raw = " not a wave-file... ";
    const file_case cases[] = {
        {"wav 16-bit stereo 48000", with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 16),
         {{}, 1, 2, 1, {}, 1, 0, wave, 1}},
        {"wav 24-bit mono 22050", with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 22050, 24),
         {{}, 1, 0, {}, "22050", 1, 1, wave, 1}},
        {"wav 8-bit mono 44100", with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 8),
         {{}, 1, 0, 0, {}, 1, {}, wave + " unsupported bitrate (8) ... ", 1}},
        {"wav 6 channels leaves src_most",
         with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 16),
         {{}, 1, {}, 0, {}, 1, 0, wave, 1}},
        {"aiff 16-bit stereo 44100", with_sndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 16),
         {{}, 2, 2, 0, {}, 0, 0, aiff, 2}},
        {"aifc sowt is little-endian", with_bytes(aifc_sowt_file), {{}, 2, 0, 1, {}, 1, 0, aiff, 2}},
        {"aifc NONE is big-endian", with_bytes(aifc_none_file), {{}, 2, 2, 0, {}, 0, 1, aiff, 2}},
        {"wav without fmt", with_bytes(wave_without_fmt),
         {"no wave-format description found in file", {}, {}, {}, {}, {}, {}, "", 1}},
        {"aiff without SSND", with_bytes(aiff_without_ssnd),
         {"no aif-format description found in file", {}, {}, {}, {}, {}, {}, "", 2}},
        {"raw 998", raw_of(998), {{}, 0, 0, -1, {}, -1, 0, raw, 0}},
        {"raw 999", raw_of(999), {{}, 0, 0, -1, {}, -1, 1, raw, 0}},
        {"raw 1000", raw_of(1000), {{}, 0, -1, -1, {}, -1, 0, raw + "mono or stereo... ", 0}},
        {"raw 1001", raw_of(1001),
         {{}, 0, -1, -1, {}, -1, -1, raw + "16 or 24 bits... mono or stereo... ", 0}},
        {"raw 1002", raw_of(1002),
         {{}, 0, -1, -1, {}, -1, -1, raw + "16 or 24 bits... mono or stereo... ", 0}},
        {"raw empty", raw_of(0),
         {{}, 0, -1, -1, {}, -1, -1, raw + "16 or 24 bits... mono or stereo... ", 0}},
        // Starts like a RIFF file but is too short to be one.
        {"raw 11 bytes of RIFF", with_bytes(concat({text("RIFF"), bytes(7, 0)})),
         {{}, 0, -1, -1, {}, -1, -1, raw + "16 or 24 bits... mono or stereo... ", 0}},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("source");
        c.write(path);
        expect_guess(guess_source(path), c.want);
    }
}

TEST(guess_files, raw_size_is_64_bit) {
    test::temp_dir dir;
    const std::string path = dir.file("big.pcm");
    test::write_file(path, {});
    // A sparse file: 2^32 + 2 bytes, remainder 6 modulo 12.
    std::filesystem::resize_file(path, 4294967298ULL);
    const guess_result got = guess_source(path);
    EXPECT_EQ(got.bitrate, -1);
    EXPECT_EQ(got.src_most, -1);
}

TEST(guess_files, errors_name_the_file) {
    test::temp_dir dir;
    // sampleRate with the exponent of all ones: infinity/NaN, no rate.
    const bytes nan_rate_aiff = concat({
        text("FORM"), be32(46), text("AIFF"),
        text("COMM"), be32(18),
        be16(2), be32(1), be16(16),
        bytes{0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}, // quiet NaN
        text("SSND"), be32(12), be32(0), be32(0), bytes{0, 0, 0, 0},
    });
    const std::string bad_rate = dir.file("bad rate.aif");
    test::write_file(bad_rate, nan_rate_aiff);
    const std::string missing = dir.file("gone.wav");

    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "Datei " + missing + " kann nicht geöffnet werden"},
        {bad_rate, "invalid sample rate in file " + bad_rate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            guess_source(c.path);
            ADD_FAILURE() << "no error";
        } catch (const sonmira_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace sonmira
