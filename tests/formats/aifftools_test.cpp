/*
 * Builds AIFF and AIFF-C files byte by byte and checks what the reader, the format probe and the
 * header writers make of them. The reader tests run from a table: the bytes go to a temporary
 * file, read_aiff_info fills a record that starts with recognisable stale values, and the whole
 * record is compared, so a field that was wrongly written or wrongly left alone shows up. The
 * writer tests go the other way, comparing the bytes produced in memory and on disk with a header
 * spelled out by hand. Failures are expected as sonmira_error, and the tests also check what was
 * stored or written before the throw.
 */
#include "aifftools.h"
#include "file_stream.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::counting_bytes;
using test::text;

// 80-bit extended sample rates, most significant byte first.
const bytes rate_22050 = {0x40, 0x0D, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The first two bytes hold the sign and an exponent biased by 0x3FFF, the other eight a mantissa
// whose top bit is the leading 1. Here 0x400E - 0x3FFF = 15, so the top 16 mantissa bits read
// directly as the integer 0xAC44 = 44100. The 22050 entry has the same mantissa with an exponent
// one lower, which halves it.
const bytes rate_44100 = {0x40, 0x0E, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const bytes rate_48000 = {0x40, 0x0E, 0xBB, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The exponent is 0x4005 - 0x3FFF = 6, so the top mantissa bits 0xC980 = 51584 are divided by 2^9,
// giving 100.75. The reader is expected to drop the fraction and report 100.
const bytes rate_100_75 = {0x40, 0x05, 0xC9, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// What the record holds before the reader runs; a field the reader should
// leave alone shows.
const aiff_info stale_info = {0x0102, 0x0304, 0x05060708, 0x090A0B0C0D, 0x0E0F101112, "stal"};

// Gives the expected record for a file with no usable sound: bits set to 0 and the other fields
// exactly as they were. Channels, rate or offset must stay stale even if the reader came across
// valid values for them on the way.
aiff_info info_marker() {
    aiff_info info = stale_info;
    info.bits = 0;
    return info;
}

// Compares field by field with non-fatal checks, so one failing case reports each field that
// differs instead of stopping at the first.
void expect_info(const aiff_info& got, const aiff_info& want) {
    EXPECT_EQ(got.channels, want.channels);
    EXPECT_EQ(got.bits, want.bits);
    EXPECT_EQ(got.sample_rate, want.sample_rate);
    EXPECT_EQ(got.data_length, want.data_length);
    EXPECT_EQ(got.data_offset, want.data_offset);
    EXPECT_EQ(got.compression, want.compression);
}

// COMM of 16-bit stereo at 44100 Hz, 26 bytes.
bytes comm_16_bit_stereo_44100(std::uint32_t frames) {
    // A frame is 2 channels of 2 bytes, so callers expect a data length of 4 * frames. Placed at
    // offset 12, right after the FORM header, the chunk ends at 38, where the next chunk header
    // starts.
    return concat({text("COMM"), be32(18), // id, size
                   be16(2),                // numChannels
                   be32(frames),           // numSampleFrames
                   be16(16),               // sampleSize
                   rate_44100});           // sampleRate
}

// One reader test: a complete file image and the record expected after reading it.
struct reader_case {
    const char* name;
    bytes file;
    aiff_info info; // what read_aiff_info leaves in a stale record
};

// googletest builds a new fixture for each TEST_F, so each test gets its own directory, while the
// cases inside one test share it and reuse the same file name.
class aiff_reader_test : public ::testing::Test {
protected:
    // Writes the case's bytes out, opens them as a new stream and reads into a stale record. The
    // stream is local, so it is gone before the next case rewrites the file.
    void expect_case(const reader_case& c) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("source.aif");
        test::write_file(path, c.file);
        file_stream stream = file_stream::open_read(path);
        // Starting from stale values instead of zeros separates a field the reader set to 0 from
        // one it did not touch.
        aiff_info info = stale_info;
        read_aiff_info(stream, info);
        expect_info(info, c.info);
    }
    test::temp_dir dir;
};

// Here each chunk header leads to the next one, so the reader must find COMM and SSND by walking.
// Tag bytes that occur inside another chunk's text must not be taken for a chunk, whether the real
// chunk follows later or does not exist.
TEST_F(aiff_reader_test, files_whose_chunk_list_is_whole) {
    // The data offset is the SSND position plus its 16 header bytes plus its offset field: 38 + 16
    // + 4 = 58 in the third case. The data length comes from COMM, as frames * channels * bytes
    // per sample with the sample size rounded up to whole bytes, so 4 mono frames of 12 bits make
    // 8. The case with 2^32 - 1 frames needs 64-bit arithmetic for both: 4294967295 * 4 =
    // 17179869180, and 54 + 2^31 = 2147483702, although the file itself ends at byte 54.
    const reader_case cases[] = {
        {"canonical 54-byte header",
         concat({text("FORM"), be32(54), text("AIFF"),         // 0: FORM, 46 + 8, form type
                 comm_16_bit_stereo_44100(2),                  // 12: 2 frames
                 text("SSND"), be32(16), be32(0), be32(0),     // 38: size, offset, blockSize
                 counting_bytes(8)}),                          // 54: samples
         {2, 16, 44100, 8, 54, "NONE"}},
        {"SSND before COMM",
         concat({text("FORM"), be32(46), text("AIFF"),         // 0
                 text("SSND"), be32(12), be32(0), be32(0),     // 12: size, offset, blockSize
                 counting_bytes(4),                            // 28: samples
                 text("COMM"), be32(18),                       // 32: COMM
                 be16(1), be32(2), be16(16), rate_48000}),     // 40: mono, 2 frames, 16 bits
         {1, 16, 48000, 4, 28, "NONE"}},
        {"SSND offset field of 4",
         concat({text("FORM"), be32(58), text("AIFF"),         // 0
                 comm_16_bit_stereo_44100(1),                  // 12: 1 frame
                 text("SSND"), be32(16), be32(4), be32(0),     // 38: offset 4
                 bytes{0, 0, 0, 0},                            // 54: skipped by the offset
                 counting_bytes(4)}),                          // 58: samples
         {2, 16, 44100, 4, 58, "NONE"}},
        {"odd-sized ANNO holding both tags before the real chunks",
         concat({text("FORM"), be32(70), text("AIFF"),         // 0
                 text("ANNO"), be32(9),                        // 12: 9 bytes
                 text("COMM SSND"), bytes{0},                  // 20: text, pad byte at 29
                 text("COMM"), be32(18),                       // 30: COMM
                 be16(1), be32(3), be16(16), rate_22050,       // 38: mono, 3 frames, 16 bits
                 text("SSND"), be32(14), be32(0), be32(0),     // 56: SSND
                 counting_bytes(6)}),                          // 72: samples
         {1, 16, 22050, 6, 72, "NONE"}},
        {"AIFF-C, little-endian 'sowt'",
         concat({text("FORM"), be32(72), text("AIFC"),         // 0
                 text("FVER"), be32(4), be32(0xA2805140),      // 12: format version
                 text("COMM"), be32(24),                       // 24: COMM, 24 bytes
                 be16(2), be32(2), be16(16), rate_44100,       // 32: common fields
                 text("sowt"), bytes{0, 0},                    // 50: type, empty name + pad
                 text("SSND"), be32(16), be32(0), be32(0),     // 56: SSND
                 counting_bytes(8)}),                          // 72: samples
         {2, 16, 44100, 8, 72, "sowt"}},
        {"AIFF-C whose COMM is too short for the compression type",
         concat({text("FORM"), be32(54), text("AIFC"),         // 0
                 comm_16_bit_stereo_44100(2),                  // 12: 18 bytes only
                 text("SSND"), be32(16), be32(0), be32(0),     // 38
                 counting_bytes(8)}),                          // 54: samples
         {2, 16, 44100, 8, 54, "NONE"}},
        {"plain AIFF with bytes after the common COMM fields",
         concat({text("FORM"), be32(60), text("AIFF"),         // 0
                 text("COMM"), be32(22),                       // 12: COMM, 22 bytes
                 be16(2), be32(2), be16(16), rate_44100,       // 20: common fields
                 text("sowt"),                                 // 38: no meaning in AIFF
                 text("SSND"), be32(16), be32(0), be32(0),     // 42
                 counting_bytes(8)}),                          // 58: samples
         {2, 16, 44100, 8, 58, "NONE"}},
        {"frame count and offset field above 2^31",
         concat({text("FORM"), be32(46), text("AIFF"),         // 0
                 comm_16_bit_stereo_44100(0xFFFFFFFF),         // 12: 2^32 - 1 frames
                 text("SSND"), be32(8), be32(0x80000000), be32(0)}), // 38: offset 2^31
         {2, 16, 44100, 17179869180, 2147483702, "NONE"}},
        {"sample rate with a fraction, 24 bits",
         concat({text("FORM"), be32(55), text("AIFF"),         // 0
                 text("COMM"), be32(18),                       // 12: COMM
                 be16(1), be32(3), be16(24), rate_100_75,      // 20: mono, 3 frames, 100.75 Hz
                 text("SSND"), be32(17), be32(0), be32(0),     // 38
                 counting_bytes(9)}),                          // 54: samples
         {1, 24, 100, 9, 54, "NONE"}},
        {"12-bit samples take two bytes each",
         concat({text("FORM"), be32(54), text("AIFF"),         // 0
                 text("COMM"), be32(18),                       // 12: COMM
                 be16(1), be32(4), be16(12), rate_44100,       // 20: mono, 4 frames, 12 bits
                 text("SSND"), be32(16), be32(0), be32(0),     // 38
                 counting_bytes(8)}),                          // 54: samples
         {1, 12, 44100, 8, 54, "NONE"}},
        {"COMM and an ANNO holding SSND, no SSND chunk",
         concat({text("FORM"), be32(48), text("AIFF"),         // 0
                 comm_16_bit_stereo_44100(2),                  // 12
                 text("ANNO"), be32(4), text("SSND")}),        // 38: text only
         info_marker()},
        {"no COMM chunk",
         concat({text("FORM"), be32(20), text("AIFF"),         // 0
                 text("SSND"), be32(8), be32(0), be32(0)}),    // 12
         info_marker()},
        {"FORM header only", concat({text("FORM"), be32(4), text("AIFF")}), info_marker()},
    };
    for (const auto& c : cases) expect_case(c);
}

// When the list cannot be walked to the wanted chunk, the byte scan takes
// the first place the tag's bytes occur.
TEST_F(aiff_reader_test, damaged_and_short_files) {
    // In the first case APPL claims 1000 bytes, so the walk cannot reach SSND; the scan finds the
    // tag at 50 and the samples start at 50 + 16 = 66. A COMM cut short leaves even the channel
    // count unstored, although its two bytes are present. An SSND cut inside its offset field
    // still counts, with an offset of 0: 38 + 16 = 54, and the length of 8 comes from the 2 frames
    // in COMM.
    const reader_case cases[] = {
        {"chunk size past the end before SSND",
         concat({text("FORM"), be32(62), text("AIFF"),         // 0
                 comm_16_bit_stereo_44100(1),                  // 12
                 text("APPL"), be32(1000), text("appl"),       // 38: claims 1000 bytes
                 text("SSND"), be32(12), be32(0), be32(0),     // 50
                 counting_bytes(4)}),                          // 66: samples
         {2, 16, 44100, 4, 66, "NONE"}},
        {"file ending inside COMM",
         concat({text("FORM"), be32(54), text("AIFF"),         // 0
                 text("COMM"), be32(18), be16(2)}),            // 12: cut after numChannels
         info_marker()},
        {"file ending inside the SSND offset field",
         concat({text("FORM"), be32(54), text("AIFF"),         // 0
                 comm_16_bit_stereo_44100(2),                  // 12
                 text("SSND"), be32(16), bytes{0, 0}}),        // 38: half the offset field
         {2, 16, 44100, 8, 54, "NONE"}},
        {"11 bytes", concat({text("FORM"), be32(4), text("AIF")}), info_marker()},
        {"empty file", {}, info_marker()},
    };
    for (const auto& c : cases) expect_case(c);
}

// The reader must throw invalid_rate when the rate is not finite, too large or negative, instead
// of converting it to some integer.
TEST(aifftools, rates_no_signed_32_bit_number_holds_are_refused) {
    struct rate_case {
        const char* name;
        bytes rate;
    };
    // For the third entry 0x401E - 0x3FFF = 31 with only the leading mantissa bit set, which is
    // 2^31, one more than the largest signed 32-bit value. The last entry is the 44100 pattern
    // with the sign bit added, turning 0x40 into 0xC0.
    const rate_case cases[] = {
        {"infinity", {0x7F, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"NaN", {0x7F, 0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"2^31", {0x40, 0x1E, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"-44100", {0xC0, 0x0E, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Apart from the rate the file matches the canonical 54-byte layout, which the reader
        // accepts, so the rate alone accounts for the error.
        test::write_file(dir.file("bad.aif"),
                         concat({text("FORM"), be32(54), text("AIFF"),     // 0
                                 text("COMM"), be32(18),                   // 12
                                 be16(2), be32(2), be16(16), c.rate,       // 20: the rate
                                 text("SSND"), be32(16), be32(0), be32(0), // 38
                                 counting_bytes(8)}));                     // 54
        file_stream stream = file_stream::open_read(dir.file("bad.aif"));
        aiff_info info = stale_info;
        try {
            read_aiff_info(stream, info);
            // Reached only if the reader returns normally; without it a rate accepted by mistake
            // would go unnoticed by this block.
            ADD_FAILURE() << "no error";
        } catch (const sonmira_error& e) {
            EXPECT_EQ(e.kind(), error_kind::invalid_rate);
        }
        // Channels and bits come before the rate; nothing after it is stored.
        expect_info(info, {2, 16, 0x05060708, 0x090A0B0C0D, 0x0E0F101112, "stal"});
    }
}

// The probe needs the 12 bytes of the FORM header and looks at the two tags, FORM and then AIFF or
// AIFC, matching case exactly.
TEST(aifftools, is_aiff) {
    struct is_case {
        const char* name;
        bytes file;
        bool aiff;
    };
    // The 11-byte case is one byte short of a form type, and it and the empty file must give
    // false, not an exception. The RIFF case has the same shape as an AIFF header but differs in
    // both tags.
    const is_case cases[] = {
        {"FORM/AIFF", concat({text("FORM"), be32(4), text("AIFF")}), true},
        {"FORM/AIFC", concat({text("FORM"), be32(4), text("AIFC")}), true},
        {"FORM size not looked at", concat({text("FORM"), be32(0xFFFFFFFF), text("AIFF")}), true},
        {"11 bytes", concat({text("FORM"), be32(3), text("AIF")}), false},
        {"lower-case form type", concat({text("FORM"), be32(4), text("aiff")}), false},
        {"other form type", concat({text("FORM"), be32(4), text("8SVX")}), false},
        {"RIFF/WAVE", concat({text("RIFF"), test::le32(4), text("WAVE")}), false},
        {"empty", {}, false},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir.file("x.aif"), c.file);
        file_stream stream = file_stream::open_read(dir.file("x.aif"));
        EXPECT_EQ(is_aiff(stream), c.aiff);
    }
}

// One writer test: the values handed to the writer and the exact header bytes they must produce.
// The samples themselves are not part of it, since the writers emit only what precedes them.
struct writer_case {
    const char* name;
    std::uint32_t data_length;
    std::int32_t sample_rate;
    std::uint16_t channels;
    std::uint16_t bits;
    bytes header;
};

// Builds the fields for uncompressed samples and leaves compression at its default, for which the
// tests expect a plain AIFF header. The division truncates: 24 bits give 3 bytes, while 4 bits
// give 0, which the error test below relies on.
aiff_header_fields pcm_fields(std::uint32_t data_length, std::int32_t sample_rate,
                              std::uint16_t channels, std::uint16_t bits) {
    return {.channels = channels,
            .sample_rate = sample_rate,
            .bytes_per_sample = static_cast<std::uint16_t>(bits / 8),
            .sample_size = bits,
            .data_bytes = data_length};
}

// Copies the buffer into a plain byte vector, so that it can be compared with the expected header
// directly.
bytes bytes_of(const header_bytes& out) { return bytes(out.data(), out.data() + out.size()); }

// What the pieces lay out is what the writer puts in the file, in one write.
void expect_header(const std::string& path, const aiff_header_fields& fields,
                   const bytes& header) {
    {
        // The inner scope destroys the stream before the file is read back, so the comparison sees
        // the finished file.
        file_stream out = file_stream::create(path);
        EXPECT_NO_THROW(write_aiff_header(out, fields));
        // The stream must be left right after the header, where the samples go next.
        EXPECT_EQ(out.position(), static_cast<std::int64_t>(header.size()));
    }
    EXPECT_EQ(test::read_file(path), header);
    // The computed length has to match the bytes written, because code that relies on it to place
    // the samples would otherwise be off.
    EXPECT_EQ(aiff_header_length(fields), static_cast<std::int64_t>(header.size()));
}

// Each case is checked twice: once through the three piece writers into a buffer, and once through
// write_aiff_header into a file. Both must give the same 54 bytes.
TEST(aifftools, writers_produce_the_54_byte_header) {
    // The sizes follow from the data length. For 400 bytes, FORM is 46 + 400 = 446, since its size
    // leaves out its own first 8 bytes; SSND is 8 + 400 = 408, for the offset and blockSize
    // fields; and there are 400 / (2 * 2) = 100 frames. With 401 bytes FORM becomes 46 + 401 + 1 =
    // 448. A rate of 0 is written as ten zero bytes. The writer also encodes a negative rate,
    // which the reader refuses.
    const writer_case cases[] = {
        {"16-bit stereo 44100 Hz, 400 bytes", 400, 44100, 2, 16,
         {0x46, 0x4F, 0x52, 0x4D, 0x00, 0x00, 0x01, 0xBE, // "FORM", 446
          0x41, 0x49, 0x46, 0x46,                         // "AIFF"
          0x43, 0x4F, 0x4D, 0x4D, 0x00, 0x00, 0x00, 0x12, // "COMM", 18
          0x00, 0x02,                                     // 2 channels
          0x00, 0x00, 0x00, 0x64,                         // 100 frames
          0x00, 0x10,                                     // 16 bits
          0x40, 0x0E, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 44100
          0x53, 0x53, 0x4E, 0x44, 0x00, 0x00, 0x01, 0x98, // "SSND", 408
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, // offset 0, blockSize 0
        {"24-bit mono 48000 Hz, 300 bytes", 300, 48000, 1, 24,
         concat({text("FORM"), be32(346), text("AIFF"), text("COMM"), be32(18), be16(1),
                 be32(100), be16(24), rate_48000, text("SSND"), be32(308), be32(0), be32(0)})},
        {"24-bit stereo 48000 Hz, no data", 0, 48000, 2, 24,
         concat({text("FORM"), be32(46), text("AIFF"), text("COMM"), be32(18), be16(2),
                 be32(0), be16(24), rate_48000, text("SSND"), be32(8), be32(0), be32(0)})},
        // Frames are whole: 401 bytes of 16-bit stereo hold 100 of them. The
        // FORM size counts the pad byte after them; SSND's does not.
        {"16-bit stereo 22050 Hz, 401 bytes", 401, 22050, 2, 16,
         concat({text("FORM"), be32(448), text("AIFF"), text("COMM"), be32(18), be16(2),
                 be32(100), be16(16), rate_22050, text("SSND"), be32(409), be32(0), be32(0)})},
        {"rate 0", 6, 0, 1, 24,
         concat({text("FORM"), be32(52), text("AIFF"), text("COMM"), be32(18), be16(1), be32(2),
                 be16(24), bytes(10, 0x00), text("SSND"), be32(14), be32(0), be32(0)})},
        {"a negative rate keeps its sign bit", 4, -44100, 1, 16,
         concat({text("FORM"), be32(50), text("AIFF"), text("COMM"), be32(18), be16(1), be32(2),
                 be16(16), {0xC0, 0x0E, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 text("SSND"), be32(12), be32(0), be32(0)})},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const aiff_header_fields fields =
            pcm_fields(c.data_length, c.sample_rate, c.channels, c.bits);
        header_bytes out;
        // The pieces are appended to the same buffer, so they must be called in file order: FORM,
        // COMM, SSND.
        EXPECT_NO_THROW(write_form_header(out, fields));
        EXPECT_NO_THROW(write_comm_chunk(out, fields));
        EXPECT_NO_THROW(write_ssnd_header(out, fields));
        EXPECT_EQ(bytes_of(out), c.header);
        expect_header(dir.file("out.aif"), fields, c.header);
        // The length the writers state is the one they write.
        EXPECT_EQ(static_cast<std::int64_t>(c.header.size()), aiff_header_bytes);
    }
}

// The AIFF-C layout the run's own header tests leave out: u-law, whose name
// is empty as libsndfile writes it, with odd-sized data.
TEST(aifftools, writer_lays_out_aifc_u_law) {
    // One frame is 2 channels of 1 byte, so 5 data bytes hold 2 whole frames and one byte left
    // over. The SSND size is still 8 + 5 = 13, counting that byte but not the pad. Setting a
    // compression type is what selects the AIFF-C form.
    const aiff_header_fields fields = {.channels = 2,
                                       .sample_rate = 8000,
                                       .bytes_per_sample = 1,
                                       .sample_size = 8,
                                       .compression = ulaw_MARKER,
                                       .data_bytes = 5};
    test::temp_dir dir;
    // The header grows from 54 to 72 bytes: FVER adds 12, and COMM grows by 6 for the four-byte
    // type and the empty name with its pad. FORM is then 72 - 8 + 5 + 1 = 70. The rate has
    // exponent 0x400B - 0x3FFF = 12, so 0xFA00 = 64000 is divided by 2^3 to give 8000.
    expect_header(dir.file("out.aifc"), fields,
                  concat({text("FORM"), be32(70), text("AIFC"),              // 0: 64 + 5 + pad
                          text("FVER"), be32(4), be32(0xA2805140),           // 12
                          text("COMM"), be32(24), be16(2), be32(2), be16(8), // 24: 2 whole frames
                          {0x40, 0x0B, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // 8000
                          text("ulaw"), {0, 0},                              // 50: empty name
                          text("SSND"), be32(13), be32(0), be32(0)}));       // 56
}

TEST(aifftools, writers_report_a_full_disk_and_impossible_sample_formats) {
    // Runs the callable and requires a sonmira_error with the given message. An exception of
    // another type is not caught here, so it escapes and googletest fails the test.
    const auto expect_error = [](const std::string& message, auto&& write) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const sonmira_error& e) {
            // A failed write is the one error with no text of its own.
            EXPECT_EQ(e.kind() == error_kind::cannot_write ? "write error" : e.detail(), message);
        }
    };
    // On Linux, writes to this device fail as if the disk were full. The error must come out of
    // write_aiff_header itself; if it were noticed only when the stream is closed, these checks
    // would fail.
    file_stream full = file_stream::create("/dev/full");
    expect_error("write error", [&] { write_aiff_header(full, pcm_fields(0, 44100, 2, 16)); });
    // The same check with 32-bit float samples, which take the AIFF-C layout.
    expect_error("write error", [&] {
        write_aiff_header(full, {.sample_rate = 44100, .bytes_per_sample = 4, .sample_size = 32,
                                 .compression = fl32_MARKER, .data_bytes = 8});
    });

    test::temp_dir dir;
    const std::string impossible =
        "cannot write a header for samples of fewer than 8 bits or no channels";
    header_bytes out;
    // Both calls describe a frame of zero bytes, by which the data length cannot be divided to get
    // a frame count: 4 / 8 gives 0 bytes per sample here, and 0 channels * 2 bytes is 0 in the
    // next call.
    expect_error(impossible, [&] { write_comm_chunk(out, pcm_fields(400, 44100, 2, 4)); });
    expect_error(impossible, [&] { write_comm_chunk(out, pcm_fields(400, 44100, 0, 16)); });
    // The writer refuses them before anything reaches the file.
    const std::string path = dir.file("out.aif");
    {
        file_stream file = file_stream::create(path);
        expect_error(impossible, [&] { write_aiff_header(file, pcm_fields(400, 44100, 2, 4)); });
    }
    // Creating the file leaves it empty, and it must still be empty after the refusal; a FORM
    // header written before the sample format was checked would show up here.
    EXPECT_EQ(test::read_file(path), bytes{});
}

} // namespace
} // namespace sonmira
