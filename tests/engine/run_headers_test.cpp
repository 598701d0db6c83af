/*
 * Checks that conversion runs put WAV and AIFF headers on their outputs that agree with the data
 * beneath them, and that they find the sample data in WAV, RF64 and AIFF sources or refuse the
 * source before any output appears. Apart from the sox comparison and the table of size limits, a
 * test writes sources into a temporary directory, adjusts the request from raw_request, passes it
 * through run_of, and inspects the outcome, the run_log or the files left behind. Stops and
 * shrinking sources are arranged through the run_log, so stop_at_block and on_block must be set
 * before run_of is called. Expected headers are either spelled out byte by byte or judged by
 * libsndfile as an independent reader.
 */
#include "conv_settings.h"
#include "conversion.h"
#include "output_headers.h"
#include "run_entries.h"
#include "run_log.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::text;

using test::rate_44100_be80;

using test::names_in;

// A run of one entry per source, its outputs in dest_dir.
run_outcome run_of(const conversion_request& request, const std::vector<std::string>& sources,
                   const std::filesystem::path& dest_dir, test::run_log& log,
                   const std::string& extension = ".out") {
    // The trailing slash makes dest_dir a prefix to which the source's file name and the extension
    // are added: s.raw with ".snd" becomes s.raw.snd. A split output carries _L or _R before the
    // extension, and two joined sources give one output named after the second, so p.raw and q.raw
    // with ".aif" end up in q.raw.aif.
    return test::run(test::entries_of(request, sources, dest_dir.string() + "/", extension), log);
}

// ---- WAV and AIFF outputs, read back by libsndfile ---------------------------

struct output_case {
    const char* label;
    // Goes into request.bits and also selects the factor by which the expected samples are scaled
    // before they are compared.
    std::uint16_t bits;
    container out;
    output_layout layout;
    byte_order order;
    bytes source; // little-endian samples
    // per output name: channels, then the samples libsndfile reads (unscaled)
    std::vector<std::pair<const char*, std::pair<int, std::vector<int>>>> outputs;
    std::int32_t rate_hz;
};

// Runs each layout and byte order through a whole conversion and lets libsndfile decode the
// result, so that a header and its data which are wrong in the same way cannot pass unnoticed. The
// source is little-endian throughout; the cases vary the container, channel arrangement, output
// order and rate.
TEST(run_headers, wav_and_aiff_outputs_read_back_sample_exact) {
    // Low byte first: E8 03 is 0x03E8 = 1000 and 18 FC is 0xFC18 = -1000. The two full-scale
    // values and the asymmetric 0x1234 make a lost sign or a missed byte swap show up as a
    // different number.
    const bytes source16 = {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12, 0xFE, 0xFF};
    const std::vector<int> samples16 = {1000, -1000, 32767, -32768, 0x1234, -2};
    // The same idea at three bytes a sample: 56 34 12 is 0x123456, and AA CB ED is 0xEDCBAA, which
    // is -0x123456 in 24-bit two's complement.
    const bytes source24 = {0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED, 0xFF, 0xFF, 0x7F,
                            0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    const std::vector<int> samples24 = {0x123456, -0x123456, 8388607, -8388608, 1, -1};
    // Expected samples are interleaved as the output file holds them. The R/L case therefore lists
    // each pair of samples24 reversed, and the split case deals samples16 out alternately: 1000,
    // 32767, 0x1234 to the left file and -1000, -32768, -2 to the right.
    const output_case cases[] = {
        {"16-bit stereo WAV", 16, container::wav, output_layout::stereo_lr, byte_order::little,
         source16, {{"s.raw.snd", {2, samples16}}}, 44100},
        {"16-bit stereo AIFF, swapped", 16, container::aiff, output_layout::stereo_lr,
         byte_order::big, source16, {{"s.raw.snd", {2, samples16}}}, 48000},
        {"24-bit mono WAV", 24, container::wav, output_layout::mono, byte_order::little, source24,
         {{"s.raw.snd", {1, samples24}}}, 48000},
        {"24-bit stereo R/L AIFF at 22050 Hz",
         24,
         container::aiff,
         output_layout::stereo_rl,
         byte_order::big,
         source24,
         {{"s.raw.snd", {2, {-0x123456, 0x123456, -8388608, 8388607, -1, 1}}}},
         22050},
        {"16-bit split to WAV",
         16,
         container::wav,
         output_layout::dual_mono,
         byte_order::little,
         source16,
         {{"s.raw_L.snd", {1, {1000, 32767, 0x1234}}}, {"s.raw_R.snd", {1, {-1000, -32768, -2}}}},
         44100},
    };
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case keeps an output of an earlier case, which may bear the
        // same name, from being read in place of a missing one.
        test::temp_dir dir;
        test::write_file(dir.file("s.raw"), c.source);
        conversion_request request = test::raw_request();
        request.bits = c.bits;
        // Only the mono output is fed from a mono source. The split case also reads interleaved
        // stereo, since dual_mono here describes the two output files and not the input.
        request.src_layout = c.layout == output_layout::mono ? source_layout::mono
                                                             : source_layout::stereo;
        request.src_order = byte_order::little;
        request.dst_container = c.out;
        request.dst_layout = c.layout;
        request.dst_order = c.order;
        request.rate_hz = c.rate_hz;
        test::run_log log;
        ASSERT_EQ(run_of(request, {dir.file("s.raw")}, dir.path(), log, ".snd").result,
                  run_result::finished);
        // libsndfile hands integer samples over left-justified in 32 bits, so a 16-bit value
        // arrives times 65536 and a 24-bit value times 256. 1000 in a 16-bit file reads as
        // 65536000; -32768 becomes -2^31, which still fits an int.
        const int scale = c.bits == 16 ? 1 << 16 : 1 << 8;
        for (const auto& [name, expected] : c.outputs) {
            SCOPED_TRACE(name);
            const test::sndfile_view view = test::read_with_sndfile(dir.file(name));
            // Without an opened file the remaining fields mean nothing, so the test ends here and
            // prints libsndfile's own reason.
            ASSERT_TRUE(view.opened) << view.error;
            EXPECT_EQ(view.major_format, c.out == container::wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF);
            EXPECT_EQ(view.channels, expected.first);
            // The rate differs between cases (22050, 44100, 48000), so a header with a fixed rate
            // would fail here.
            EXPECT_EQ(view.sample_rate, c.rate_hz);
            std::vector<int> scaled;
            for (const int v : expected.second)
                scaled.push_back(v * scale);
            EXPECT_EQ(view.samples, scaled);
        }
    }
}

// Two 24-bit sources of 6 data bytes each joined into AIFF: the header
// states twice the length.
TEST(run_headers, joined_aiff_header_states_both_sources) {
    test::temp_dir dir;
    test::write_file(dir.file("p.raw"), {1, 2, 3, 4, 5, 6});
    test::write_file(dir.file("q.raw"), {7, 8, 9, 10, 11, 12});
    conversion_request request = test::raw_request();
    request.bits = 24;
    // For a source, dual_mono means one file per channel: p.raw supplies the left samples and
    // q.raw the right, and the run turns both into a single stereo output.
    request.src_layout = source_layout::dual_mono;
    request.dst_container = container::aiff;
    request.dst_layout = output_layout::stereo_lr;
    request.rate_hz = 44100;
    test::run_log log;
    ASSERT_EQ(run_of(request, {dir.file("p.raw"), dir.file("q.raw")}, dir.path(), log, ".aif").result,
              run_result::finished);
    // The two sources give 12 data bytes, which at 3 bytes and 2 channels make 2 frames. FORM
    // counts what follows its size field: 46 header bytes plus 12 is 58 = 0x3A. SSND counts its
    // offset and block size fields as well: 8 + 12 = 20 = 0x14. The data alternate one 3-byte
    // sample from p.raw with one from q.raw.
    const bytes expected = concat({
        text("FORM"),
        {0x00, 0x00, 0x00, 0x3A}, // 12 + 46
        text("AIFF"),
        text("COMM"),
        {0x00, 0x00, 0x00, 0x12},
        {0x00, 0x02},             // channels
        {0x00, 0x00, 0x00, 0x02}, // frames: 12 bytes / 3 / 2
        {0x00, 0x18},             // 24 bits
        rate_44100_be80,
        text("SSND"),
        {0x00, 0x00, 0x00, 0x14}, // 12 + 8
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12},
    });
    EXPECT_EQ(test::read_file(dir.file("q.raw.aif")), expected);
}

// ---- WAV and AIFF sources --------------------------------------------------------

struct source_case {
    const char* label;
    container in;
    bytes source;
    bytes output; // raw, byte order as the case sets
};

// The length transferred is the smaller of what the header states and what the file still holds
// after the data start. Both the copied bytes and the length announced at the start of the
// transfer are compared, because an output header written from the stated length alone would be
// wrong.
TEST(run_sources, data_are_located_and_clamped_to_what_the_file_holds) {
    const bytes eight = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42};
    // With 8 bytes present, a stated 4 yields 4 while a stated 100 or 0xFFFFFFFF yields 8. The
    // SSND offset of 4 skips the four zero bytes, and the 4 stated data bytes then end halfway
    // through eight. In the RF64 case 44 bytes follow the data start, 8 of samples and 36 of the
    // ds64 chunk, so reading to the end of the file would copy the chunk as sound; the ds64 size
    // of 8 has to bound the data although it comes later.
    const source_case cases[] = {
        {"WAV states less than it holds",
         container::wav,
         concat({test::wav_header({.data_bytes = 4}), eight}),
         {0x11, 0x12, 0x21, 0x22}},
        {"WAV states more than it holds", container::wav, concat({test::wav_header({.data_bytes = 100}), eight}), eight},
        {"WAV never finalised", container::wav, concat({test::wav_header({.data_bytes = 0xFFFFFFFF}), eight}), eight},
        {"WAV with a chunk before its data", container::wav,
         concat({test::wav_header({.data_bytes = 8, .before_data = concat({text("LIST"), le32(4), text("INFO")})}), eight}), eight},
        {"AIFF states more frames than it holds", container::aiff, concat({test::aiff_header({.frames = 10, .data_bytes = 20}), eight}), eight},
        {"AIFF with an SSND offset",
         container::aiff,
         concat({test::aiff_header({.frames = 2, .data_bytes = 4, .ssnd_offset = 4}), {0, 0, 0, 0}, eight}),
         {0x11, 0x12, 0x21, 0x22}},
        {"RF64 whose ds64 follows its data", container::wav,
         concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), text("fmt "), le32(16), le16(1),
                 le16(1), le32(44100), le32(88200), le16(2), le16(16), // 12: fmt
                 text("data"), le32(0xFFFFFFFF), eight,               // 36: size in ds64
                 text("ds64"), le32(28), le32(0), le32(0), le32(8), le32(0), // 52: data size 8
                 le32(0), le32(0), le32(0)}),
         eight},
    };
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        test::write_file(dir.file("s"), c.source);
        conversion_request request = test::raw_request();
        // Source and destination byte order stay as raw_request sets them, and the expected bytes
        // are unswapped, so these cases rely on the two orders being equal there.
        request.src_container = c.in;
        test::run_log log;
        ASSERT_EQ(run_of(request, {dir.file("s")}, dir.path(), log).result, run_result::finished);
        EXPECT_EQ(test::read_file(dir.file("s.out")), c.output);
        // The transfer (and any header) knows the true length before it begins.
        EXPECT_EQ(log.of("transfer_started"),
                  std::vector<std::string>{"0 " + std::to_string(c.output.size())});
    }
}

// Sources refused before anything is written, each for what its header
// cannot say or could not hold.
TEST(run_sources, headers_that_cannot_be_trusted_or_stated_are_refused_before_writing) {
    // Eight bytes of plausible samples follow several of the headers below, so a refusal comes
    // from the header and not from an absence of bytes.
    const bytes eight = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42};
    // 2^31 - 1 as an 80-bit extended number.
    const bytes rate_2_31_minus_1 = {0x40, 0x1D, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0};
    // The default members describe a 16-bit mono conversion to raw at 44100 Hz. A case names only
    // what departs from that, which in this table is the byte rate case alone.
    struct refusal_case {
        const char* label;
        container in;
        bytes source;
        error_kind kind;
        std::uint16_t bits = 16;
        source_layout layout = source_layout::mono;
        container out = container::raw;
        std::int32_t rate_hz = 44100;
    };
    // In the RF64 case the data start at 56, and 56 + (2^63 - 16) exceeds the signed 64-bit range,
    // so a scan that adds the size to reach the fmt chunk would overflow. In the comment case the
    // LIST chunk claims 1000 bytes, more than the file has, and its text "metadata ok" contains
    // the letters "data", which a plain byte search would take for a chunk. The byte rate case
    // needs 2147483647 x 2 x 3 = 12884901882, beyond 32 bits.
    const refusal_case cases[] = {
        {.label = "AIFF whose SSND offset points past the end",
         .in = container::aiff,
         .source = concat({test::aiff_header({.frames = 4, .data_bytes = 8, .ssnd_offset = 1000}), eight}),
         .kind = error_kind::no_sample_data},
        {.label = "RF64 stating 2^63 - 16 data bytes, its fmt behind the data (96 bytes)",
         .in = container::wav,
         .source = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"),      // 0
                           text("ds64"), le32(28), le32(0), le32(0),           // 12
                           le32(0xFFFFFFF0), le32(0x7FFFFFFF),                 // 28: data size
                           le32(0), le32(0), le32(0),                          // 36
                           text("data"), le32(0xFFFFFFFF), eight, eight,       // 48
                           text("fmt "), le32(16), le16(1), le16(1), le32(44100),
                           le32(88200), le16(2), le16(16)}),                   // 72
         .kind = error_kind::damaged_header},
        {.label = "WAV whose data chunk only appears in a comment",
         .in = container::wav,
         .source = concat({text("RIFF"), le32(100), text("WAVE"), text("fmt "), le32(16),
                           le16(1), le16(1), le32(44100), le32(88200), le16(2), le16(16),
                           text("LIST"), le32(1000), text("metadata ok"), eight}),
         .kind = error_kind::damaged_header},
        {.label = "AIFF at 2^31 - 1 Hz, stereo 24-bit, to WAV: the byte rate does not fit",
         .in = container::aiff,
         .source = concat({test::aiff_header({.channels = 2, .frames = 1, .bits = 24,
                                              .rate = rate_2_31_minus_1, .data_bytes = 6}),
                           {1, 2, 3, 4, 5, 6}}),
         .kind = error_kind::header_field_overflow,
         .bits = 24,
         .layout = source_layout::stereo,
         .out = container::wav,
         .rate_hz = 2147483647},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        test::write_file(dir.file("s"), c.source);
        conversion_request request = test::raw_request();
        request.src_container = c.in;
        request.bits = c.bits;
        request.src_layout = c.layout;
        request.dst_layout =
            c.layout == source_layout::mono ? output_layout::mono : output_layout::stereo_lr;
        request.dst_container = c.out;
        request.rate_hz = c.rate_hz;
        test::run_log log;
        // Source and output share one directory here, which is why the names compared afterwards
        // include the source itself.
        const run_outcome outcome = run_of(request, {dir.file("s")}, dir.path(), log);
        // The error must point at the file it concerns: the output when its header cannot hold a
        // value, the source when the source's own header is at fault.
        expect_refused(outcome, log, c.kind,
                       c.kind == error_kind::header_field_overflow ? dir.file("s.out")
                                                                   : dir.file("s"));
        // The source is the sole survivor, so neither an output nor a leftover under another name
        // was created.
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"s"});
    }
}

// Feeds the reader files made by another program's library instead of the hand-built headers used
// elsewhere. Each case reverses the byte order on the way to raw, so the expected bytes prove both
// that the data were located and that whole samples were swapped.
TEST(run_sources, files_written_by_libsndfile) {
    test::temp_dir dir;
    test::write_with_sndfile(dir.file("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
                             {1000, -1000, 32767, -32768, 0x1234, -2}, 16);
    // AIFF stores PCM big-endian, so 0x123456 lies in the file as 12 34 56 and the little-endian
    // output must read 56 34 12. The -1 is the same in either order and only fixes where the data
    // end.
    test::write_with_sndfile(dir.file("b.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 48000,
                             {0x123456, -1}, 24);
    struct file_case {
        const char* name;
        container in;
        std::uint16_t bits;
        source_layout layout;
        byte_order src_order;
        byte_order dst_order;
        bytes output;
    };
    // For a.wav the output is the big-endian form of the six samples written above: 1000 is 03 E8,
    // -1000 is FC 18, and so on to -2 as FF FE.
    const file_case cases[] = {
        {"a.wav",
         container::wav,
         16,
         source_layout::stereo,
         byte_order::little,
         byte_order::big,
         {0x03, 0xE8, 0xFC, 0x18, 0x7F, 0xFF, 0x80, 0x00, 0x12, 0x34, 0xFF, 0xFE}},
        {"b.aiff", container::aiff, 24, source_layout::mono, byte_order::big, byte_order::little,
         {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF}},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        conversion_request request = test::raw_request();
        request.src_container = c.in;
        request.bits = c.bits;
        request.src_layout = c.layout;
        request.dst_layout =
            c.layout == source_layout::mono ? output_layout::mono : output_layout::stereo_lr;
        request.src_order = c.src_order;
        request.dst_order = c.dst_order;
        test::run_log log;
        ASSERT_EQ(run_of(request, {dir.file(c.name)}, dir.path(), log).result,
                  run_result::finished);
        // The comparison covers the whole file, so one header byte copied from the source or one
        // byte past the data would fail it.
        EXPECT_EQ(test::read_file(dir.file(std::string(c.name) + ".out")), c.output);
    }
}

// Each source of a pair is located through its own header; the pair is as
// long as the longer one, the shorter ending in silence.
TEST(run_sources, join_aligns_sources_with_different_headers) {
    test::temp_dir dir;
    // Six 16-bit samples, 1 to 6, directly behind a 44-byte header. Their small values are easy to
    // tell from the 101 to 104 of the other side.
    test::write_file(dir.file("left.wav"),
                     concat({test::wav_header({.data_bytes = 12}), {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}}));
    // The LIST chunk takes 12 bytes (name, size and INFO), so these data start at 56 and not at
    // 44. Applying the left file's offset here would read part of the header as sound.
    test::write_file(dir.file("right.wav"),
                     concat({test::wav_header({.data_bytes = 8, .before_data = concat({text("LIST"), le32(4), text("INFO")})}),
                             {101, 0, 102, 0, 103, 0, 104, 0}}));
    conversion_request request = test::raw_request();
    request.src_container = container::wav;
    request.dst_container = container::wav;
    request.src_layout = source_layout::dual_mono;
    request.dst_layout = output_layout::stereo_lr;
    request.src_order = byte_order::little;
    request.dst_order = byte_order::little;
    request.rate_hz = 44100;
    test::run_log log;
    ASSERT_EQ(run_of(request, {dir.file("left.wav"), dir.file("right.wav")}, dir.path(), log).result,
              run_result::finished);
    // A joined output takes the name of its second source.
    const test::sndfile_view view = test::read_with_sndfile(dir.file("right.wav.out"));
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.channels, 2);
    EXPECT_EQ(view.frames, 6);
    // Left and right alternate. The right side runs out after 104, so frames five and six pair 5
    // and 6 with zero. The shift by 16 matches libsndfile's left-justified 16-bit samples.
    std::vector<int> expected;
    for (const int v : {1, 101, 2, 102, 3, 103, 4, 104, 5, 0, 6, 0})
        expected.push_back(v << 16);
    EXPECT_EQ(view.samples, expected);
    // 6 frames x 2 channels x 2 bytes = 24 bytes behind a 44-byte header; the LIST chunk of the
    // right source is not carried over.
    EXPECT_EQ(test::read_file(dir.file("right.wav.out")).size(), 44u + 24u);
}

// Both sources go into one run under one source container, so good must be a valid file of the
// very type that bad pretends to be.
struct bad_source_case {
    const char* label;
    container in;
    bytes good;
    bytes bad;
    error_kind kind;
};

// Places a bad source between two good ones and expects the entire run to be refused. This holds
// the run to examining all its sources before it writes the first output: converting entry by
// entry would leave an output for the good one.
TEST(run_sources, a_source_without_located_data_is_refused_before_any_output) {
    const bytes four = {1, 2, 3, 4};
    // The chunkless files are otherwise well formed, so nothing but the missing data can cause the
    // refusal: RIFF states 28 = 4 for WAVE + 24 for fmt, and FORM states 30 = 4 for AIFF + 26 for
    // COMM. The infinite rate has all exponent bits set (7F FF) with a mantissa of 80 followed by
    // zeros, which is infinity in the 80-bit format.
    const bad_source_case cases[] = {
        {"raw bytes as WAV", container::wav, concat({test::wav_header({.data_bytes = 4}), four}), text("just some bytes"),
         error_kind::no_sample_data},
        {"WAV without a data chunk", container::wav, concat({test::wav_header({.data_bytes = 4}), four}),
         concat({text("RIFF"), le32(28), text("WAVE"), text("fmt "), le32(16), le16(1), le16(1),
                 le32(44100), le32(88200), le16(2), le16(16)}),
         error_kind::no_sample_data},
        {"AIFF without SSND", container::aiff, concat({test::aiff_header({.frames = 2, .data_bytes = 4}), four}),
         concat({text("FORM"), be32(30), text("AIFF"), text("COMM"), be32(18), be16(1), be32(2),
                 be16(16), rate_44100_be80}),
         error_kind::no_sample_data},
        {"WAV as AIFF", container::aiff, concat({test::aiff_header({.frames = 2, .data_bytes = 4}), four}), concat({test::wav_header({.data_bytes = 4}), four}),
         error_kind::no_sample_data},
        {"AIFF with an infinite rate", container::aiff, concat({test::aiff_header({.frames = 2, .data_bytes = 4}), four}),
         concat({test::aiff_header({.frames = 2, .rate = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, .data_bytes = 4}), four}),
         error_kind::invalid_rate},
    };
    for (const bad_source_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Separate directories for sources and outputs, so that the listing of out_dir shows
        // outputs alone.
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        test::write_file(src_dir.file("good"), c.good);
        test::write_file(src_dir.file("bad"), c.bad);
        test::write_file(src_dir.file("later"), c.good);
        // Stands at the path where the bad source's output would go. A run that opened or
        // truncated its outputs before checking the sources would destroy it.
        test::write_file(out_dir.file("bad.out"), text("kept as it was"));
        conversion_request request = test::raw_request();
        request.src_container = c.in;
        test::run_log log;
        const run_outcome outcome =
            run_of(request, {src_dir.file("good"), src_dir.file("bad"), src_dir.file("later")},
                   out_dir.path(), log);
        // Refused before anything was written, the good entry before it included.
        expect_refused(outcome, log, c.kind, src_dir.file("bad"));
        // bad.out is the file placed there beforehand; good.out and later.out must not exist.
        EXPECT_EQ(names_in(out_dir.path()), (std::set<std::string>{"bad.out"}));
        EXPECT_EQ(test::read_file(out_dir.file("bad.out")), text("kept as it was"));
    }
}

// Offsets past 2 GiB: the sample data of this sparse AIFF lie at
// 0x90000036, pointed to by the SSND offset field.
TEST(run_sources, data_beyond_two_gibibytes) {
    test::temp_dir dir;
    const std::string path = dir.file("far.aif");
    // 0x90000000 has its top bit set, so the offset field has to be read as unsigned; as a signed
    // 32-bit number it would be negative.
    test::write_file(path, test::aiff_header({.frames = 2, .data_bytes = 4, .ssnd_offset = 0x90000000}));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
    // The header takes 54 = 0x36 bytes and the data lie 0x90000000 further on. Writing past the
    // end of the file leaves a hole in between, so the file is over 2 GiB long while only its ends
    // are written.
    ASSERT_EQ(::pwrite(fd, data, sizeof data, 0x90000036), 4);
    ::close(fd);

    conversion_request request = test::raw_request();
    request.src_container = container::aiff;
    // Reversing the order of the output shows that the four bytes were taken as two 16-bit
    // samples: 11 22 and 33 44 become 22 11 and 44 33.
    request.dst_order = byte_order::little;
    test::run_log log;
    ASSERT_EQ(run_of(request, {path}, dir.path(), log).result, run_result::finished);
    EXPECT_EQ(test::read_file(dir.file("far.aif.out")), (bytes{0x22, 0x11, 0x44, 0x33}));
}

// A WAV data size of 0xFFFFFFFF means "to the end", also past 4 GiB.
TEST(run_sources, a_never_finalised_wav_runs_to_the_end_of_a_large_file) {
    test::temp_dir dir;
    const std::string path = dir.file("long.wav");
    test::write_file(path, test::wav_header({.data_bytes = 0xFFFFFFFF}));
    // The shift has to happen in a 64-bit type, since 5 x 2^30 does not fit an int. Growing the
    // file to this size adds zeros without writing them out.
    const std::uintmax_t file_bytes = std::uintmax_t{5} << 30;
    std::filesystem::resize_file(path, file_bytes);
    conversion_request request = test::raw_request();
    request.src_container = container::wav;
    test::run_log log;
    // One block is enough to see the lengths the run worked out; without the stop it would copy
    // all 5 GiB.
    log.stop_at_block = 1;
    ASSERT_EQ(run_of(request, {path}, dir.path(), log).result, run_result::stopped);
    EXPECT_EQ(log.of("transfer_started"), std::vector<std::string>{"0 5368709076"});
    // One block of 64800 bytes was delivered: 5368709076 - 64800 = 5368644276. The starting figure
    // is the file's 5368709120 bytes less the 44 of the header. The expectation depends on the
    // engine's block size, as do the stop cases further down.
    EXPECT_EQ(log.left, std::vector<std::int64_t>{5368644276});
}

// ---- headers tell the truth ------------------------------------------------------------

// How the run ended: "finished", "stopped", "source ended" when a source
// was cut short (the outputs keep what it delivered), else the error.
std::string run_end(const run_outcome& outcome) {
    // The result is looked at before the error, so the error's kind matters only for a run that
    // neither finished nor stopped.
    if (outcome.result == run_result::finished) return "finished";
    if (outcome.result == run_result::stopped) return "stopped";
    if (outcome.error && outcome.error->kind() == error_kind::source_ended) return "source ended";
    // For an unexpected failure the error's own message becomes the text, so a failed comparison
    // prints the cause and not just a mismatch.
    return outcome.error ? outcome.error->what() : "failed without an error";
}

struct truth_case {
    const char* label;
    container out;
    bool stop; // else the source shrinks to 100000 bytes during the first block
    bytes header;
};

// Ends runs early in two ways and expects the header to describe the bytes that reached the
// output, not the 200000 the run set out to copy. The sizes and, for AIFF, the frame count must be
// corrected after the data are written, since the final length is unknown before then.
TEST(run_headers, headers_are_rewritten_to_what_was_written) {
    // Mono 16-bit at 44100 Hz: 2 bytes a frame, hence a byte rate of 88200. None of this depends
    // on the length, so it must survive the rewrite unchanged.
    const bytes fmt_mono16 = concat(
        {text("fmt "), le32(16), le16(1), le16(1), le32(44100), le32(88200), le16(2), le16(16)});
    const bytes comm_mono16_prefix = concat({text("COMM"), be32(18), be16(1)}); // frames follow
    // A stopped run keeps one block of 64800 = 0xFD20 bytes. RIFF then states 36 + 64800 = 0xFD44,
    // FORM 46 + 64800 = 0xFD4E, SSND 8 + 64800 = 0xFD28, and COMM 32400 = 0x7E90 frames. A
    // shrunken source delivers 100000 = 0x186A0 bytes, giving 0x186C4, 0x186CE, 0x186A8 and 50000
    // = 0xC350 frames by the same sums.
    const truth_case cases[] = {
        {"WAV stopped after a block", container::wav, true,
         concat({text("RIFF"),
                 {0x44, 0xFD, 0x00, 0x00},
                 text("WAVE"),
                 fmt_mono16,
                 text("data"),
                 {0x20, 0xFD, 0x00, 0x00}})},
        {"WAV from a source that shrank", container::wav, false,
         concat({text("RIFF"),
                 {0xC4, 0x86, 0x01, 0x00},
                 text("WAVE"),
                 fmt_mono16,
                 text("data"),
                 {0xA0, 0x86, 0x01, 0x00}})},
        {"AIFF stopped after a block", container::aiff, true,
         concat({text("FORM"),
                 {0x00, 0x00, 0xFD, 0x4E},
                 text("AIFF"),
                 comm_mono16_prefix,
                 {0x00, 0x00, 0x7E, 0x90},
                 be16(16),
                 rate_44100_be80,
                 text("SSND"),
                 {0x00, 0x00, 0xFD, 0x28},
                 be32(0),
                 be32(0)})},
        {"AIFF from a source that shrank", container::aiff, false,
         concat({text("FORM"),
                 {0x00, 0x01, 0x86, 0xCE},
                 text("AIFF"),
                 comm_mono16_prefix,
                 {0x00, 0x00, 0xC3, 0x50},
                 be16(16),
                 rate_44100_be80,
                 text("SSND"),
                 {0x00, 0x01, 0x86, 0xA8},
                 be32(0),
                 be32(0)})},
    };
    for (const truth_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        const bytes source = test::counting_bytes(200000);
        test::write_file(dir.file("s.raw"), source);
        conversion_request request = test::raw_request();
        request.dst_container = c.out;
        request.rate_hz = 44100;
        test::run_log log;
        if (c.stop) log.stop_at_block = 1;
        // Cutting the file while the run is under way matters: a source already short at the start
        // would just be measured as such and finish normally. The new length lies beyond the first
        // 64800-byte block and below the 200000 announced.
        log.on_block = [&](std::size_t block) {
            if (!c.stop && block == 1) std::filesystem::resize_file(dir.file("s.raw"), 100000);
        };
        EXPECT_EQ(run_end(run_of(request, {dir.file("s.raw")}, dir.path(), log)),
                  c.stop ? "stopped" : "source ended");
        const bytes out = test::read_file(dir.file("s.raw.out"));
        // The prefix below is built from iterators into out, so a file shorter than the header has
        // to end the test first.
        ASSERT_GE(out.size(), c.header.size());
        EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.header.size())),
                  c.header);
        // A stop leaves exactly one block, and a shrunken source leaves everything up to its new
        // end.
        const std::size_t data_bytes = c.stop ? 64800 : 100000;
        EXPECT_EQ(out.size(), c.header.size() + data_bytes);
        // Besides the byte comparison, libsndfile must derive the same number of 2-byte mono
        // frames from the rewritten header.
        EXPECT_EQ(test::read_with_sndfile(dir.file("s.raw.out")).frames,
                  static_cast<std::int64_t>(data_bytes / 2));
    }
}

// ---- odd-sized data -----------------------------------------------------------------

// libsndfile remarks on every odd-sized WAV data chunk, padded or not; sox's
// own files get it too (checked below). Any other remark is a fault.
const std::vector<std::string> odd_wav_data_remark = {
    "*** 'data' chunk should be an even number of bytes in length."};

// Describes one run on 24-bit data and its one or two outputs. Three bytes a sample is what makes
// odd data sizes possible here: an odd number of mono frames gives an odd number of bytes.
struct pad_case {
    const char* label;
    container out;
    output_layout dst_layout;
    source_layout src_layout;
    bytes source;                            // 24-bit little-endian samples
    // The enum has no name of its own; its values are reached as pad_case::none, pad_case::stop
    // and pad_case::shrink.
    enum { none, stop, shrink } first_block; // what happens during the first block
    // Each output: its first bytes (the whole file where small), its size,
    // whether a pad byte ends it past the head, the frames libsndfile counts
    // and its remarks.
    struct output {
        const char* name;
        bytes head;
        // Header, data and pad byte together, so a pad that is missing or added without need
        // changes it.
        std::size_t file_bytes;
        // Set where head stops at the end of the header, so that the comparison of head cannot
        // reach the pad byte at the end of a long file.
        bool pad_past_head;
        std::int64_t frames;
        std::vector<std::string> remarks;
    };
    std::vector<output> outputs;
};

// WAV and AIFF chunks start at even offsets, so odd-sized data are followed by one zero byte. That
// byte counts towards the RIFF or FORM size but not towards the size of the data chunk or SSND.
// The early endings matter because the need for a pad has to be decided again from the bytes
// really written.
TEST(run_headers, odd_sized_data_end_in_a_pad_byte_the_container_size_counts) {
    // 0x123456, -0x123456, 8388607, -8388608, 1, -1
    const bytes six = {0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED, 0xFF, 0xFF, 0x7F,
                       0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    // The first three samples of six, 9 bytes: the smallest data here that are odd-sized yet hold
    // both signs.
    const bytes three(six.begin(), six.begin() + 9);
    const bytes fmt_mono24 = concat({text("fmt "), le32(16), le16(1) /*PCM*/, le16(1), le32(44100),
                                     le32(132300), le16(3), le16(24)});
    const bytes comm_mono24 = concat({text("COMM"), be32(18), be16(1)}); // frames follow
    // Longer than the few blocks read in one go, so it can end mid-run.
    const bytes counting = test::counting_bytes(300003); // 100001 frames
    // Three mono frames are 9 bytes. RIFF states 36 + 9 + 1 = 46 = 0x2E in a file of 44 + 9 + 1 =
    // 54 bytes, FORM 46 + 9 + 1 = 56 = 0x38 in one of 64. In the split case the 18 source bytes
    // are even, yet each half has 9 and needs its own pad. The shrunken source goes from one odd
    // size to another, 300003 to 99999, so the pad stays while the sizes change.
    const pad_case cases[] = {
        {"24-bit mono WAV of three frames",
         container::wav,
         output_layout::mono,
         source_layout::mono,
         three,
         pad_case::none,
         {{"s.raw.out",
           concat({text("RIFF"),
                   {0x2E, 0, 0, 0} /*36 + 9 + the pad byte*/,
                   text("WAVE"),
                   fmt_mono24,
                   text("data"),
                   {0x09, 0, 0, 0} /*the data alone*/,
                   three,
                   {0x00} /*pad*/}),
           54, false, 3, odd_wav_data_remark}}},
        {"24-bit mono AIFF of three frames",
         container::aiff,
         output_layout::mono,
         source_layout::mono,
         three,
         pad_case::none,
         {{"s.raw.out",
           concat({text("FORM"),
                   {0, 0, 0, 0x38} /*46 + 9 + the pad byte*/,
                   text("AIFF"),
                   comm_mono24,
                   be32(3),
                   be16(24),
                   rate_44100_be80,
                   text("SSND"),
                   {0, 0, 0, 0x11} /*8 + 9, no pad*/,
                   be32(0),
                   be32(0),
                   {0x12, 0x34, 0x56, 0xED, 0xCB, 0xAA, 0x7F, 0xFF, 0xFF},
                   {0x00} /*pad*/}),
           64,
           false,
           3,
           {}}}},
        {"24-bit stereo split into two WAV files of three frames",
         container::wav,
         output_layout::dual_mono,
         source_layout::stereo,
         six,
         pad_case::none,
         {{"s.raw_L.out",
           concat({text("RIFF"),
                   le32(46),
                   text("WAVE"),
                   fmt_mono24,
                   text("data"),
                   le32(9),
                   {0x56, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00},
                   {0x00}}),
           54, false, 3, odd_wav_data_remark},
          {"s.raw_R.out",
           concat({text("RIFF"),
                   le32(46),
                   text("WAVE"),
                   fmt_mono24,
                   text("data"),
                   le32(9),
                   {0xAA, 0xCB, 0xED, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF},
                   {0x00}}),
           54, false, 3, odd_wav_data_remark}}},
        // The header first stated 300003 bytes and a pad; the stop leaves an
        // even block and neither.
        {"WAV of odd-sized data stopped after an even block",
         container::wav,
         output_layout::mono,
         source_layout::mono,
         counting,
         pad_case::stop,
         {{"s.raw.out",
           concat({text("RIFF"),
                   {0x44, 0xFD, 0x00, 0x00} /*36 + 64800*/,
                   text("WAVE"),
                   fmt_mono24,
                   text("data"),
                   {0x20, 0xFD, 0x00, 0x00} /*64800*/}),
           44 + 64800,
           false,
           21600,
           {}}}},
        {"AIFF from a source that shrank to odd-sized data",
         container::aiff,
         output_layout::mono,
         source_layout::mono,
         counting,
         pad_case::shrink,
         {{"s.raw.out",
           concat({text("FORM"),
                   {0x00, 0x01, 0x86, 0xCE} /*46 + 99999 + 1*/,
                   text("AIFF"),
                   comm_mono24,
                   {0x00, 0x00, 0x82, 0x35} /*33333 frames*/,
                   be16(24),
                   rate_44100_be80,
                   text("SSND"),
                   {0x00, 0x01, 0x86, 0xA7} /*8 + 99999*/,
                   be32(0),
                   be32(0)}),
           54 + 99999 + 1,
           true,
           33333,
           {}}}},
    };
    for (const pad_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        test::write_file(dir.file("s.raw"), c.source);
        conversion_request request = test::raw_request();
        request.bits = 24;
        request.dst_container = c.out;
        request.dst_layout = c.dst_layout;
        request.src_layout = c.src_layout;
        request.src_order = byte_order::little;
        // Each container gets its customary byte order, little-endian for WAV and big-endian for
        // AIFF, so the AIFF cases swap all three bytes of a sample.
        request.dst_order = c.out == container::wav ? byte_order::little : byte_order::big;
        request.rate_hz = 44100;
        test::run_log log;
        if (c.first_block == pad_case::stop) log.stop_at_block = 1;
        // 99999 is odd and also a multiple of 3, so the source ends on a whole frame, the 33333rd,
        // and the pad byte is the only thing added.
        log.on_block = [&](std::size_t block) {
            if (c.first_block == pad_case::shrink && block == 1)
                std::filesystem::resize_file(dir.file("s.raw"), 99999);
        };
        EXPECT_EQ(run_end(run_of(request, {dir.file("s.raw")}, dir.path(), log)),
                  c.first_block == pad_case::stop     ? "stopped"
                  : c.first_block == pad_case::shrink ? "source ended"
                                                      : "finished");
        for (const auto& out : c.outputs) {
            SCOPED_TRACE(out.name);
            const std::string path = dir.file(out.name);
            const bytes written = test::read_file(path);
            // Both the slice for head and the look at the last byte below need a file of the right
            // size, hence the assertion.
            ASSERT_EQ(written.size(), out.file_bytes);
            EXPECT_EQ(bytes(written.begin(), written.begin() + static_cast<long>(out.head.size())),
                      out.head);
            if (out.pad_past_head) {
                EXPECT_EQ(written.back(), 0);
            }
            const test::sndfile_view view = test::read_with_sndfile(path);
            ASSERT_TRUE(view.opened) << view.error;
            // A pad byte mistaken for sound would not complete a 3-byte frame, so the frame count
            // alone cannot prove the padding; the byte and size checks above do that.
            EXPECT_EQ(view.frames, out.frames);
            // An empty list demands that libsndfile has nothing to say, which holds for AIFF with
            // odd data and for WAV once the stop has left an even size.
            EXPECT_EQ(test::sndfile_info_remarks(path), out.remarks);
        }
    }
}

// The one remark on our odd WAV data is libsndfile's on any: sox's file of
// the same three frames, padded as it should be, gets it too.
TEST(run_headers, libsndfile_remarks_on_odd_wav_data_from_sox_as_well) {
    // Ties the expected remark to libsndfile itself. If its wording changes, this test fails
    // together with the odd-sized WAV cases, which points to the library and not to the padding
    // written here.
    test::temp_dir dir;
    test::write_file(dir.file("s.raw"), {0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED, 0xFF, 0xFF, 0x7F});
    // The sox program must be installed for this to succeed. The switches describe the headerless
    // input: 24-bit signed mono, little-endian, the same 9 bytes as the three-frame cases.
    ASSERT_EQ(test::run_sox("-t raw -r 44100 -e signed-integer -b 24 -c 1 -L '" +
                            dir.file("s.raw") + "' '" + dir.file("sox.wav") + "'"),
              0);
    EXPECT_EQ(test::sndfile_info_remarks(dir.file("sox.wav")), odd_wav_data_remark);
}

// ---- sizes a header cannot state -------------------------------------------------------

TEST(run_headers, header_size_limits) {
    // One question to check_header_fits: whether a header for this format can state data_bytes.
    // The defaults give 16-bit mono at 44100 Hz, a byte rate of 88200, so in a case that leaves
    // them alone the data size decides.
    struct limit_case {
        container type;
        std::int64_t data_bytes;
        bool fits;
        std::int32_t rate_hz = 44100;
        std::uint16_t channels = 1;
        sample_format sample = {.bits = 16};
        // With by_size a WAV may move to RF64 when its sizes outgrow 32 bits, so the cases that
        // probe the RIFF limit have to set riff explicitly.
        wav_size_fields size_fields = wav_size_fields::by_size;
    };
    const sample_format float32 = {.bits = 32, .coding = sample_coding::ieee_float};
    const sample_format float64 = {.bits = 64, .coding = sample_coding::ieee_float};
    // The largest odd sizes would fit but for their pad byte; the byte rate
    // (rate x channels x bytes per sample) has 32 bits in a WAV header. A
    // WAV whose sizes are not yet chosen to be RIFF's goes to RF64.
    const limit_case cases[] = {
        {.type = container::wav, .data_bytes = 4294967258, .fits = true,
         .size_fields = wav_size_fields::riff},
        {.type = container::wav, .data_bytes = 4294967259, .fits = false,
         .size_fields = wav_size_fields::riff},
        {.type = container::wav, .data_bytes = 4294967260, .fits = false,
         .size_fields = wav_size_fields::riff},
        // 58-byte header: 50 bytes after the RIFF size.
        {.type = container::wav, .data_bytes = 4294967244, .fits = true, .sample = float32,
         .size_fields = wav_size_fields::riff},
        {.type = container::wav, .data_bytes = 4294967245, .fits = false, .sample = float32,
         .size_fields = wav_size_fields::riff},
        {.type = container::wav, .data_bytes = 4294967260, .fits = true},
        {.type = container::wav, .data_bytes = std::int64_t{1} << 50, .fits = true,
         .size_fields = wav_size_fields::rf64},
        {.type = container::aiff, .data_bytes = 2147483600, .fits = true},
        {.type = container::aiff, .data_bytes = 2147483601, .fits = false},
        {.type = container::aiff, .data_bytes = 2147483602, .fits = false},
        // AIFF-C 'fl32': a 92-byte header, 84 bytes after the FORM size.
        {.type = container::aiff, .data_bytes = 2147483562, .fits = true, .sample = float32},
        {.type = container::aiff, .data_bytes = 2147483563, .fits = false, .sample = float32},
        {.type = container::raw, .data_bytes = std::int64_t{1} << 40, .fits = true},
        {.type = container::wav, .data_bytes = 6, .fits = true, .rate_hz = 715827882,
         .channels = 2, .sample = {.bits = 24}}, // byte rate 4294967292
        {.type = container::wav, .data_bytes = 6, .fits = false, .rate_hz = 715827883,
         .channels = 2, .sample = {.bits = 24}}, // byte rate 4294967298
        {.type = container::wav, .data_bytes = 6, .fits = false, .rate_hz = 2147483647,
         .channels = 2, .sample = {.bits = 24}},
        {.type = container::wav, .data_bytes = 512, .fits = true, .rate_hz = 8388607,
         .channels = 64, .sample = float64}, // byte rate 4294966784
        {.type = container::wav, .data_bytes = 512, .fits = false, .rate_hz = 8388608,
         .channels = 64, .sample = float64}, // byte rate 2^32
        {.type = container::aiff, .data_bytes = 6, .fits = true, .rate_hz = 2147483647,
         .channels = 2, .sample = {.bits = 24}}, // AIFF states no byte rate
    };
    for (const limit_case& c : cases) {
        // These cases have no label, so the trace is put together from the values that tell them
        // apart. The container is cast because a scoped enum cannot be streamed.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " " << c.data_bytes << " "
                                        << c.rate_hz << " " << c.sample.bits);
        const output_format format{.type = c.type,
                                   .sample_rate_hz = c.rate_hz,
                                   .channels = c.channels,
                                   .sample = c.sample,
                                   .size_fields = c.size_fields};
        // The path serves only as an argument; the test creates no file there, and the verdict is
        // expected to follow from the format and the size.
        if (c.fits)
            EXPECT_NO_THROW(check_header_fits(format, c.data_bytes, "/out/x"));
        else
            EXPECT_THROW(check_header_fits(format, c.data_bytes, "/out/x"), sonmira_error);
    }
}

// Takes the AIFF size limit through a whole run, where the refusal has to come from the length of
// the source before the output is created, not from a write that fails gigabytes later.
TEST(run_headers, an_output_too_large_for_its_header_is_refused_before_it_exists) {
    struct refusal_case {
        container out;
        std::int64_t source_bytes;
    };
    // 46 + 2147483602 = 2147483648 is one more than an AIFF can state. The second size,
    // 4831838208, lies above 2^32: cut down to 32 bits it would become 536870912 and seem to fit,
    // so it catches a length narrowed too early.
    const refusal_case cases[] = {
        {container::aiff, 2147483602},
        {container::aiff, std::int64_t{9} << 29}, // 4.5 GiB
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.source_bytes);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        test::write_file(src_dir.file("big.raw"), {});
        // Extending the empty file gives it the length without writing gigabytes of data; the run
        // needs no more than the length to refuse.
        std::filesystem::resize_file(src_dir.file("big.raw"),
                                     static_cast<std::uintmax_t>(c.source_bytes));
        conversion_request request = test::raw_request();
        request.dst_container = c.out;
        request.rate_hz = 44100;
        test::run_log log;
        const run_outcome outcome = run_of(request, {src_dir.file("big.raw")}, out_dir.path(), log);
        // The error names the output and not the source, since the source is readable and it is
        // the output's header that cannot state the size.
        expect_refused(outcome, log, error_kind::header_too_large, out_dir.file("big.raw.out"));
        // The container that cannot hold it, for the front end to name.
        EXPECT_EQ(outcome.error->detail(), "AIFF");
        // The source lies in a directory of its own, so an empty out_dir means that no output was
        // created, not even one cut short.
        EXPECT_TRUE(names_in(out_dir.path()).empty());
    }
}

} // namespace
} // namespace sonmira
