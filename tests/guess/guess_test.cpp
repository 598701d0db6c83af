/*
 * Checks how settings for a source file are guessed, first from a bare byte count and then from
 * real files on disk. The size tests call bits_from_size and layout_from_size directly. The file
 * tests write each source into a temporary directory, run guess_source on it and compare the
 * result field by field, along with the status text that guess_note builds from it. Small writer
 * functions, some backed by libsndfile and some by literal bytes, hide from the table how a file
 * is made. The last tests cover a size beyond 32 bits and the error texts for a file that cannot
 * be opened and for an unusable sample rate.
 */
#include "error_texts.h"
#include "guess.h"
#include "guess_wording.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "test_files.h"
#include "test_headers.h"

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

using enum source_layout;
// Converts to either optional column of the table, so an undecided width and an undecided layout
// are spelled alike.
constexpr std::nullopt_t none = std::nullopt;

struct size_case {
    // Signed and 64 bits wide, because the table holds negative sizes and sizes just above 2^32.
    std::int64_t size_bytes;
    std::optional<std::uint16_t> bits;
    std::optional<source_layout> layout;
};

// The expected values follow from which frame sizes divide the byte count: 2 for 16-bit mono, 3
// for 24-bit mono, 4 for 16-bit stereo, 6 for 24-bit stereo. 998 fits 2 alone, so both answers are
// known. 1000 fits 2 and 4, so the width is 16 but the layout stays open. 1002 fits 2, 3 and 6,
// and 1001 fits none, so neither tells anything. The pattern repeats every 12 bytes, the least
// common multiple of the four.
TEST(guess_sizes, bitrate_and_channels_follow_divisibility) {
    const size_case cases[] = {
        // The sizes around 1000.
        {998, 16, mono},
        {999, 24, mono},
        {1000, 16, none},
        {1001, none, none},
        {1002, none, none},
        // Every remainder modulo 12, on 1200 + r.
        {1200, none, none},
        {1201, none, none},
        {1202, 16, mono},
        {1203, 24, mono},
        {1204, 16, none},
        {1205, none, none},
        {1206, none, none},
        {1207, none, none},
        {1208, 16, none},
        {1209, 24, mono},
        {1210, 16, mono},
        {1211, none, none},
        // An empty file decides nothing.
        {0, none, none},
        // 2^32 + 2 leaves remainder 6 (none, none); cut to 32 bits it would be 2 ("16", "Mono").
        {4294967298LL, none, none},
        // 2^32 + 3: remainder 7 (none, none); cut to 32 bits, 3 ("24", "Mono").
        {4294967299LL, none, none},
        // A negative size is judged by its magnitude.
        {-998, 16, mono},
        {-999, 24, mono},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size_bytes));
        // The two answers are checked separately because one can be known without the other, as at
        // 1000 bytes.
        EXPECT_EQ(bits_from_size(c.size_bytes), c.bits);
        EXPECT_EQ(layout_from_size(c.size_bytes), c.layout);
    }
}

// --- files ------------------------------------------------------------------

// What a guess should find; an empty optional means "not told".
struct expected_guess {
    // Raw is the default, so rows for headerless data and for unsupported coded audio leave it
    // out.
    container found = container::raw;
    bool no_format_description = false;
    // Separate from found: a WAV without its "fmt " chunk is still found as wav, yet no source
    // container is expected to be set.
    std::optional<container> src_container;
    // Stays empty for an 8-bit WAV even though its header states a width; the note carries the 8
    // instead.
    std::optional<std::uint16_t> bits;
    std::optional<source_layout> layout;
    std::optional<byte_order> order;
    std::optional<std::int64_t> rate_hz;
    // Not compared when no_format_description is set, so rows of that kind leave it empty.
    std::string note; // as the window shows it after "done: "
};

// Uses EXPECT throughout, so a single wrong row reports every field that differs and the remaining
// rows still run.
void expect_guess(const guess_result& got, const expected_guess& want) {
    EXPECT_EQ(got.found, want.found);
    EXPECT_EQ(got.no_format_description, want.no_format_description);
    EXPECT_EQ(got.src_container, want.src_container);
    EXPECT_EQ(got.bits, want.bits);
    EXPECT_EQ(got.layout, want.layout);
    EXPECT_EQ(got.order, want.order);
    EXPECT_EQ(got.rate_hz, want.rate_hz);
    // An empty note in a row without a format description is no claim about the text, hence the
    // comparison is skipped there.
    if (!want.no_format_description) {
        EXPECT_EQ(guess_note(got), want.note);
    }
}

// AIFF-C, 1 channel of 16-bit 'sowt' (little-endian) samples at 48000 Hz.
const bytes aifc_sowt_file =
    concat({test::aiff_header({.frames = 2, .rate = test::rate_48000_be80, .data_bytes = 4,
                               .compression = "sowt"}),
            {0x01, 0x02, 0x03, 0x04}});

// AIFF-C 'NONE': big-endian samples, 24 bits at 44100 Hz, stereo, its
// frame count never written.
const bytes aifc_none_file =
    concat({test::aiff_header({.channels = 2, .bits = 24, .data_bytes = 4,
                               .compression = "NONE"}),
            {0, 0, 0, 0}});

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
    // Called with the path at run time, so the table can be built before any file exists.
    std::function<void(const std::string&)> write;
    expected_guess want;
};

// Captures its arguments by value, since the returned function runs after this call has ended. The
// rows pass bits to match the subtype in format, for example 24 with SF_FORMAT_PCM_24.
std::function<void(const std::string&)> with_sndfile(int format, int channels, int rate_hz,
                                                     int bits) {
    return [=](const std::string& path) {
        // Four frames of small values, enough for a valid data chunk.
        std::vector<int> samples(static_cast<std::size_t>(4 * channels), 1);
        test::write_with_sndfile(path, format, channels, rate_hz, samples, bits);
    };
}

// The content is copied into the returned function, so a temporary built by concat inside a table
// row may be passed.
std::function<void(const std::string&)> with_bytes(const bytes& content) {
    return [content](const std::string& path) { test::write_file(path, content); };
}

// The repeated 0x11 matches none of the signatures used in these tests, which leaves the size as
// the one clue. A size of 0 gives an empty file.
std::function<void(const std::string&)> raw_of(std::size_t size_bytes) {
    return with_bytes(bytes(size_bytes, 0x11));
}

TEST(guess_files, sets_what_the_header_or_size_tells) {
    // The spaces at both ends are part of the compared text. The 8-bit row appends a text with its
    // own leading space, so two spaces stand between the parts.
    const std::string wave = " wave-file... ";
    const std::string aiff_note = " aiff-file... ";
    const std::string raw_note = " not a wave-file... ";
    using enum container;
    using enum byte_order;
    // A field left out of a row is still checked, against its default. The six-channel row omits
    // the layout and so demands an empty one; the FLAC row omits every setting, the source
    // container included.
    const file_case cases[] = {
        {"wav 16-bit stereo 48000", with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 16),
         {.found = wav, .src_container = wav, .bits = 16, .layout = stereo, .order = little,
          .rate_hz = 48000, .note = wave}},
        {"wav 24-bit mono 22050", with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 22050, 24),
         {.found = wav, .src_container = wav, .bits = 24, .layout = mono, .order = little,
          .rate_hz = 22050, .note = wave}},
        {"wav 8-bit mono 44100", with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 8),
         {.found = wav, .src_container = wav, .layout = mono, .order = little, .rate_hz = 44100,
          .note = wave + " unsupported bitrate (8) ... "}},
        {"wav 6 channels tells no layout",
         with_sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 16),
         {.found = wav, .src_container = wav, .bits = 16, .order = little, .rate_hz = 44100,
          .note = wave}},
        {"aiff 16-bit stereo 44100", with_sndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 16),
         {.found = aiff, .src_container = aiff, .bits = 16, .layout = stereo, .order = big,
          .rate_hz = 44100, .note = aiff_note}},
        {"aifc sowt is little-endian", with_bytes(aifc_sowt_file),
         {.found = aiff, .src_container = aiff, .bits = 16, .layout = mono, .order = little,
          .rate_hz = 48000, .note = aiff_note}},
        {"aifc NONE is big-endian", with_bytes(aifc_none_file),
         {.found = aiff, .src_container = aiff, .bits = 24, .layout = stereo, .order = big,
          .rate_hz = 44100, .note = aiff_note}},
        {"wav without fmt", with_bytes(wave_without_fmt),
         {.found = wav, .no_format_description = true}},
        {"aiff without SSND", with_bytes(aiff_without_ssnd),
         {.found = aiff, .no_format_description = true}},
        {"raw 998", raw_of(998), {.src_container = raw, .bits = 16, .layout = mono, .note = raw_note}},
        {"raw 999", raw_of(999), {.src_container = raw, .bits = 24, .layout = mono, .note = raw_note}},
        {"raw 1000", raw_of(1000),
         {.src_container = raw, .bits = 16, .note = raw_note + "mono or stereo... "}},
        {"raw 1001", raw_of(1001),
         {.src_container = raw, .note = raw_note + "16 or 24 bits... mono or stereo... "}},
        {"raw 1002", raw_of(1002),
         {.src_container = raw, .note = raw_note + "16 or 24 bits... mono or stereo... "}},
        {"raw empty", raw_of(0),
         {.src_container = raw, .note = raw_note + "16 or 24 bits... mono or stereo... "}},
        // Coded audio, known by its first bytes: no setting is guessed.
        {"FLAC", with_bytes(concat({text("fLaC"), bytes(40, 0)})),
         {.note = " unsupported sample format (FLAC) ... "}},
        // RIFF and IFF forms that hold no audio we read, named by their form type.
        {"RIFF sfbk", with_bytes(concat({text("RIFF"), le32(36), text("sfbk"), text("LIST"),
                                         le32(4), text("INFO"), bytes(20, 0)})),
         {.note = " unsupported sample format (RIFF sfbk (SoundFont)) ... "}},
        {"RIFF AVI", with_bytes(concat({text("RIFF"), le32(36), text("AVI "), text("LIST"),
                                        le32(4), text("hdrl"), bytes(20, 0)})),
         {.note = " unsupported sample format (RIFF AVI (video)) ... "}},
        {"RIFF WEBP", with_bytes(concat({text("RIFF"), le32(36), text("WEBP"), text("VP8 "),
                                         le32(24), bytes(24, 0)})),
         {.note = " unsupported sample format (RIFF WEBP (image)) ... "}},
        {"FORM ILBM", with_bytes(concat({text("FORM"), be32(36), text("ILBM"), text("BMHD"),
                                         be32(20), bytes(20, 0)})),
         {.note = " unsupported sample format (IFF ILBM (image)) ... "}},
        {"RIFF of a form nobody names", with_bytes(concat({text("RIFF"), le32(36), text("ABCD"),
                                                           bytes(32, 0)})),
         {.note = " unsupported sample format (RIFF ABCD) ... "}},
        // Starts like a RIFF file but is too short to be one.
        {"raw 11 bytes of RIFF", with_bytes(concat({text("RIFF"), bytes(7, 0)})),
         {.src_container = raw, .note = raw_note + "16 or 24 bits... mono or stereo... "}},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row reuses this path, so a writer has to replace the previous content completely.
        // The name has no extension, so the guess must come from the content.
        const std::string path = dir.file("source");
        c.write(path);
        expect_guess(guess_source(path), c.want);
    }
}

TEST(guess_files, raw_size_is_64_bit) {
    test::temp_dir dir;
    const std::string path = dir.file("big.pcm");
    // resize_file needs an existing file, so an empty one is created first.
    test::write_file(path, {});
    // A sparse file: 2^32 + 2 bytes, remainder 6 modulo 12.
    std::filesystem::resize_file(path, 4294967298ULL);
    const guess_result got = guess_source(path);
    // A size cut to 32 bits would read as 2 and give 16-bit mono, so an empty result here and
    // below shows that the full size was used.
    EXPECT_EQ(got.bits, std::nullopt);
    EXPECT_EQ(got.layout, std::nullopt);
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
    // The space in the name checks that the path appears in the message unaltered.
    const std::string bad_rate = dir.file("bad rate.aif");
    test::write_file(bad_rate, nan_rate_aiff);
    // Never created, so opening it must fail.
    const std::string missing = dir.file("gone.wav");

    const struct {
        std::string path;
        // Built from the path at run time, because the temporary directory is part of the expected
        // text.
        std::string message;
    } cases[] = {
        {missing, "Datei " + missing + " kann nicht geöffnet werden"},
        {bad_rate, "invalid sample rate in file " + bad_rate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            guess_source(c.path);
            // Reached only if guess_source returns normally. The failure is not fatal, so the
            // other case still runs; an exception of another type is not caught here and fails the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const sonmira_error& error) {
            // Compares the whole text as window_error_text renders it, so a change of wording
            // there has to be matched in the table.
            EXPECT_EQ(window_error_text(error), c.message);
        }
    }
}

} // namespace
} // namespace sonmira
