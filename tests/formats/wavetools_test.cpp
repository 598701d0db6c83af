#include "file_stream.h"
#include "sonmira_error.h"
#include "test_files.h"
#include "wavetools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::counting_bytes;
using test::le16;
using test::le32;
using test::text;

// What the records hold before a reader runs; every byte differs, so a field
// a reader should leave alone, or fill only in part, shows.
const wave_format stale_format = {{'s', 't', 'a', 'l'}, 0x01020304, 0x0506, 0x0708,
                                  0x090A0B0C,          0x0D0E0F10, 0x1112, 0x1314};
const wave_data stale_data = {0x123456789, {'s', 't', 'a', 'l'}, 0xAABBCCDD};

wave_format format_marker() {
    wave_format f = stale_format;
    f.bits = 0;
    return f;
}
wave_data data_marker() {
    wave_data d = stale_data;
    d.data_offset = 0;
    return d;
}

void expect_format(const wave_format& got, const wave_format& want) {
    EXPECT_EQ(std::string(got.chunk_id, 4), std::string(want.chunk_id, 4));
    EXPECT_EQ(got.chunk_size, want.chunk_size);
    EXPECT_EQ(got.format_tag, want.format_tag);
    EXPECT_EQ(got.channels, want.channels);
    EXPECT_EQ(got.sample_rate, want.sample_rate);
    EXPECT_EQ(got.byte_rate, want.byte_rate);
    EXPECT_EQ(got.block_align, want.block_align);
    EXPECT_EQ(got.bits, want.bits);
}

void expect_data(const wave_data& got, const wave_data& want) {
    EXPECT_EQ(got.data_offset, want.data_offset);
    EXPECT_EQ(std::string(got.chunk_id, 4), std::string(want.chunk_id, 4));
    EXPECT_EQ(got.chunk_size, want.chunk_size);
}

// The 16-byte PCM fmt chunk of 16-bit stereo at 44100 Hz, at offset 12.
bytes fmt_16_bit_stereo_44100() {
    return concat({text("fmt "), le32(16), // id, size
                   le16(1),                // PCM
                   le16(2),                // channels
                   le32(44100),            // sample rate
                   le32(176400),           // byte rate
                   le16(4),                // block align
                   le16(16)});             // bits
}
const wave_format format_16_bit_stereo_44100 = {{'f', 'm', 't', ' '}, 16, 1, 2, 44100, 176400,
                                                4, 16};

struct reader_case {
    const char* name;
    bytes file;
    wave_format format; // what read_wave_format leaves in a stale record
    wave_data data;     // what read_wave_data leaves in a stale record
};

class wave_reader_test : public ::testing::Test {
protected:
    void expect_case(const reader_case& c) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("source.wav");
        test::write_file(path, c.file);
        file_stream stream = file_stream::open_read(path);
        wave_format format = stale_format;
        read_wave_format(stream, format);
        expect_format(format, c.format);
        wave_data data = stale_data;
        read_wave_data(stream, data);
        expect_data(data, c.data);
    }
    test::temp_dir dir;
};

TEST_F(wave_reader_test, files_whose_chunk_list_is_whole) {
    const reader_case cases[] = {
        {"canonical 44-byte header",
         concat({text("RIFF"), le32(44), text("WAVE"), // 0: RIFF, 36 + 8, form type
                 fmt_16_bit_stereo_44100(),            // 12
                 text("data"), le32(8),                // 36: data chunk, 8 bytes
                 counting_bytes(8)}),                  // 44: samples
         format_16_bit_stereo_44100,
         {44, {'d', 'a', 't', 'a'}, 8}},
        {"LIST chunk holding both tags before the real chunks",
         concat({text("RIFF"), le32(64), text("WAVE"), // 0
                 text("LIST"), le32(20),               // 12: LIST, 20 bytes
                 text("INFO"),                         // 20: list type
                 text("ICMT"), le32(8),                // 24: comment, 8 bytes
                 text("fmt data"),                     // 32: comment text
                 text("fmt "), le32(16),               // 40: fmt chunk
                 le16(1), le16(1), le32(22050),        // 48: PCM, mono, 22050 Hz
                 le32(44100), le16(2), le16(16),       // 56: byte rate, block align, bits
                 text("data"), le32(4),                // 64: data chunk, 4 bytes
                 counting_bytes(4)}),                  // 72: samples
         {{'f', 'm', 't', ' '}, 16, 1, 1, 22050, 44100, 2, 16},
         {72, {'d', 'a', 't', 'a'}, 4}},
        {"odd-sized chunks with pad bytes, holding the tags",
         concat({text("RIFF"), le32(72), text("WAVE"), // 0
                 text("junk"), le32(7),                // 12: 7 bytes
                 text("fmt xyz"), bytes{0},            // 20: contents, pad byte at 27
                 text("fmt "), le32(16),               // 28: fmt chunk
                 le16(1), le16(2), le32(48000),        // 36: PCM, stereo, 48000 Hz
                 le32(288000), le16(6), le16(24),      // 44: byte rate, block align, bits
                 text("note"), le32(5),                // 52: 5 bytes
                 text("data!"), bytes{0},              // 60: contents, pad byte at 65
                 text("data"), le32(6),                // 66: data chunk, 6 bytes
                 counting_bytes(6)}),                  // 74: samples
         {{'f', 'm', 't', ' '}, 16, 1, 2, 48000, 288000, 6, 24},
         {74, {'d', 'a', 't', 'a'}, 6}},
        {"18-byte fmt chunk of floating-point samples",
         concat({text("RIFF"), le32(46), text("WAVE"), // 0
                 text("fmt "), le32(18),               // 12: fmt chunk, 18 bytes
                 le16(3), le16(1), le32(96000),        // 20: float, mono, 96000 Hz
                 le32(384000), le16(4), le16(32),      // 28: byte rate, block align, bits
                 le16(0),                              // 36: extension size
                 text("data"), le32(8),                // 38: data chunk, 8 bytes
                 counting_bytes(8)}),                  // 46: samples
         {{'f', 'm', 't', ' '}, 18, 3, 1, 96000, 384000, 4, 32},
         {46, {'d', 'a', 't', 'a'}, 8}},
        {"40-byte extensible fmt chunk",
         concat({text("RIFF"), le32(72), text("WAVE"),     // 0
                 text("fmt "), le32(40),                   // 12: fmt chunk, 40 bytes
                 le16(0xFFFE), le16(2), le32(44100),       // 20: extensible, stereo
                 le32(264600), le16(6), le16(24),          // 28: byte rate, align, bits
                 le16(22), le16(24), le32(3),              // 36: ext size, valid bits, mask
                 bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, // 44: PCM sub-format
                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71},
                 text("data"), le32(12),                   // 60: data chunk, 12 bytes
                 counting_bytes(12)}),                     // 68: samples
         {{'f', 'm', 't', ' '}, 40, 0xFFFE, 2, 44100, 264600, 6, 24},
         {68, {'d', 'a', 't', 'a'}, 12}},
        {"data size 0xFFFFFFFF of an unfinished recording",
         concat({text("RIFF"), le32(0xFFFFFFFF), text("WAVE"), // 0: size never written
                 fmt_16_bit_stereo_44100(),                    // 12
                 text("data"), le32(0xFFFFFFFF),               // 36: "to the end"
                 counting_bytes(16)}),                         // 44: samples
         format_16_bit_stereo_44100,
         {44, {'d', 'a', 't', 'a'}, 0xFFFFFFFF}},
        {"data size 0 of an unfinished recording",
         concat({text("RIFF"), le32(0), text("WAVE"), // 0
                 fmt_16_bit_stereo_44100(),           // 12
                 text("data"), le32(0),               // 36: size never written
                 text("LISTdata"), le32(4)}),         // 44: samples, of any look
         format_16_bit_stereo_44100,
         {44, {'d', 'a', 't', 'a'}, 0}},
        {"tags only inside a LIST text: no chunks",
         concat({text("RIFF"), le32(24), text("WAVE"), // 0
                 text("LIST"), le32(12),               // 12: LIST, 12 bytes
                 text("INFO"), text("fmt data")}),     // 20: list type, text
         format_marker(), data_marker()},
        {"fmt chunk but no data chunk",
         concat({text("RIFF"), le32(36), text("WAVE"), fmt_16_bit_stereo_44100()}),
         format_16_bit_stereo_44100, data_marker()},
        {"RIFF header only", concat({text("RIFF"), le32(4), text("WAVE")}), format_marker(),
         data_marker()},
    };
    for (const auto& c : cases) expect_case(c);
}

// What the readers add for the run's checks: the format code behind an
// extensible header, big-endian RIFX fields, RF64's 64-bit data size, and
// sizes a recorder never wrote.
TEST_F(wave_reader_test, encodings_byte_orders_and_real_data_sizes) {
    const bytes pcm_guid_tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const auto extensible = [&](std::uint16_t code, const bytes& tail) {
        return concat({text("RIFF"), le32(72), text("WAVE"),       // 0
                       text("fmt "), le32(40),                     // 12: fmt chunk, 40 bytes
                       le16(0xFFFE), le16(1), le32(44100),         // 20: extensible, mono
                       le32(176400), le16(4), le16(32),            // 28: byte rate, align, bits
                       le16(22), le16(32), le32(4),                // 36: ext size, valid, mask
                       le16(code), tail,                           // 44: SubFormat GUID
                       text("data"), le32(4), counting_bytes(4)}); // 60: data, samples at 68
    };
    // The same mono 32-bit header in a RIFX file, its SubFormat GUID as given.
    const auto rifx_extensible = [&](const bytes& guid) {
        return concat({text("RIFX"), test::be32(72), text("WAVE"),                 // 0
                       text("fmt "), test::be32(40),                               // 12
                       test::be16(0xFFFE), test::be16(1), test::be32(44100),       // 20
                       test::be32(176400), test::be16(4), test::be16(32),          // 28
                       test::be16(22), test::be16(32), test::be32(4),              // 36
                       guid,                                                       // 44
                       text("data"), test::be32(4), counting_bytes(4)});           // 60
    };
    // Bytes 2..15 of the Ambisonic B-format GUIDs {0000000x-0721-11D3-8644-C8C1CA000000}.
    const bytes b_format_tail = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    struct size_case {
        const char* name;
        bytes file;
        std::uint16_t code; // effective_format_tag
        std::uint16_t channels;
        std::uint32_t rate;
        std::int64_t data_size;
        bool open_ended;
    };
    const size_case cases[] = {
        {"extensible float", extensible(3, pcm_guid_tail), 3, 1, 44100, 4, false},
        {"extensible with a foreign GUID", extensible(1, bytes(14, 0x55)), 0, 1, 44100, 4, false},
        {"extensible Ambisonic B-format PCM", extensible(1, b_format_tail), 1, 1, 44100, 4, false},
        {"extensible Ambisonic B-format float", extensible(3, b_format_tail), 3, 1, 44100, 4,
         false},
        // Data4 of the B-format family, Data2 and Data3 of the other: no GUID at all.
        {"extensible GUID of two families", extensible(1, concat({bytes{0x00, 0x00, 0x00, 0x00,
                                                                        0x10, 0x00},
                                                                  bytes(b_format_tail.begin() + 6,
                                                                        b_format_tail.end())})),
         0, 1, 44100, 4, false},
        // RIFX: libsndfile and SciPy swap the GUID's first three fields.
        {"RIFX extensible float, GUID fields big-endian",
         rifx_extensible({0x00, 0x00, 0x00, 0x03,                           // Data1
                          0x00, 0x00, 0x00, 0x10,                           // Data2, Data3
                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}), // Data4
         3, 1, 44100, 4, false},
        // sox swaps only the format code, the GUID's first 16 bits.
        {"RIFX extensible PCM, format code big-endian",
         rifx_extensible({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}),
         1, 1, 44100, 4, false},
        {"RIFX extensible B-format PCM, GUID fields big-endian",
         rifx_extensible({0x00, 0x00, 0x00, 0x01, 0x07, 0x21, 0x11, 0xD3,
                          0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00}),
         1, 1, 44100, 4, false},
        {"RIFX: every field big-endian",
         concat({text("RIFX"), test::be32(40), text("WAVE"),            // 0
                 text("fmt "), test::be32(16),                          // 12
                 test::be16(1), test::be16(2), test::be32(48000),       // 20: PCM, stereo
                 test::be32(192000), test::be16(4), test::be16(16),     // 28
                 text("data"), test::be32(4), counting_bytes(4)}),      // 36: data, 4 bytes
         1, 2, 48000, 4, false},
        {"RF64: the data size comes from ds64",
         concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"),          // 0
                 text("ds64"), le32(28),                                // 12: ds64, 28 bytes
                 le32(76), le32(0), le32(6), le32(0),                   // 20: riff, data size 6
                 le32(3), le32(0), le32(0),                             // 36: frames, table
                 fmt_16_bit_stereo_44100(),                             // 48
                 text("data"), le32(0xFFFFFFFF), counting_bytes(10)}),  // 72: data at 80
         1, 2, 44100, 6, false},
        {"data size 0, samples after it: never written",
         concat({text("RIFF"), le32(0), text("WAVE"), fmt_16_bit_stereo_44100(),
                 text("data"), le32(0), counting_bytes(8)}),
         1, 2, 44100, 0, true},
        {"data size 0, a chunk after it: empty",
         concat({text("RIFF"), le32(48), text("WAVE"), fmt_16_bit_stereo_44100(),
                 text("data"), le32(0), text("LIST"), le32(4), text("INFO")}),
         1, 2, 44100, 0, false},
        {"data size 0xFFFFFFFF without ds64: to the end",
         concat({text("RIFF"), le32(0xFFFFFFFF), text("WAVE"), fmt_16_bit_stereo_44100(),
                 text("data"), le32(0xFFFFFFFF), counting_bytes(8)}),
         1, 2, 44100, 0xFFFFFFFF, true},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("source.wav");
        test::write_file(path, c.file);
        file_stream stream = file_stream::open_read(path);
        wave_format format;
        read_wave_format(stream, format);
        EXPECT_EQ(effective_format_tag(format), c.code);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.sample_rate, c.rate);
        wave_data data;
        read_wave_data(stream, data);
        EXPECT_EQ(data.data_size, c.data_size);
        EXPECT_EQ(data.size_open_ended, c.open_ended);
    }
}

// When the list cannot be walked to the wanted chunk, the byte search takes
// the first place where the tag's bytes can be a chunk: not inside one taken,
// with a size that fits the file.
TEST_F(wave_reader_test, damaged_and_short_files) {
    const reader_case cases[] = {
        {"chunk size past the end before the data chunk",
         concat({text("RIFF"), le32(60), text("WAVE"), // 0
                 fmt_16_bit_stereo_44100(),            // 12
                 text("LIST"), le32(1000),             // 36: claims 1000 bytes
                 text("INFO"),                         // 44
                 text("data"), le32(4),                // 48: data chunk, 4 bytes
                 counting_bytes(4)}),                  // 56: samples
         format_16_bit_stereo_44100,
         {56, {'d', 'a', 't', 'a'}, 4}},
        {"chunk size past the end, its text holding the tag",
         concat({text("RIFF"), le32(60), text("WAVE"), // 0
                 fmt_16_bit_stereo_44100(),            // 12
                 text("LIST"), le32(1000),             // 36: claims 1000 bytes
                 text("data"),                         // 44: text, its "size" past the end
                 text("data"), le32(4),                // 48: the real data chunk
                 counting_bytes(4)}),                  // 56: samples
         format_16_bit_stereo_44100,
         {56, {'d', 'a', 't', 'a'}, 4}},
        {"file ending inside the fmt chunk",
         concat({text("RIFF"), le32(36), text("WAVE"), // 0
                 text("fmt "), le32(16),               // 12: fmt chunk, cut off
                 le16(1), le16(2),                     // 20: PCM, stereo
                 bytes{0x44, 0xAC}}),                  // 24: half the sample rate
         // What the file does not hold reads as zero.
         {{'f', 'm', 't', ' '}, 16, 1, 2, 0x0000AC44, 0, 0, 0},
         data_marker()},
        {"file ending inside the data chunk header",
         concat({text("RIFF"), le32(36), text("WAVE"), // 0
                 fmt_16_bit_stereo_44100(),            // 12
                 text("data"), bytes{0x08, 0x00}}),    // 36: half the size
         format_16_bit_stereo_44100,
         data_marker()}, // no whole chunk header, no chunk
        {"11 bytes", concat({text("RIFF"), le32(4), text("WAV")}), format_marker(),
         data_marker()},
        {"empty file", {}, format_marker(), data_marker()},
    };
    for (const auto& c : cases) expect_case(c);
}

TEST(wavetools, containers_named_by_the_first_bytes) {
    struct is_case {
        const char* name;
        bytes file;
        bool wave;
    };
    const is_case cases[] = {
        {"RIFF/WAVE", concat({text("RIFF"), le32(4), text("WAVE")}), true},
        {"RIFF size not looked at", concat({text("RIFF"), le32(0xFFFFFFFF), text("WAVE")}), true},
        {"11 bytes", concat({text("RIFF"), le32(3), text("WAV")}), false},
        {"big-endian RIFX", concat({text("RIFX"), test::be32(4), text("WAVE")}), true},
        {"RF64", concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE")}), true},
        {"BW64", concat({text("BW64"), le32(0xFFFFFFFF), text("WAVE")}), true},
        {"RIFX with another form type", concat({text("RIFX"), test::be32(4), text("AVI ")}), false},
        {"lower-case form type", concat({text("RIFF"), le32(4), text("wave")}), false},
        {"other form type", concat({text("RIFF"), le32(4), text("AVI ")}), false},
        {"AIFF", concat({text("FORM"), test::be32(4), text("AIFF")}), false},
        {"empty", {}, false},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir.file("x.wav"), c.file);
        file_stream stream = file_stream::open_read(dir.file("x.wav"));
        EXPECT_EQ(wave_container_of(stream) != wave_container::none, c.wave);
    }
}

struct writer_case {
    const char* name;
    std::uint32_t data_length;
    std::int32_t sample_rate;
    std::uint16_t channels;
    std::uint16_t bits;
    bytes header;
};

wave_header_fields pcm_fields(const writer_case& c) {
    return {.channels = c.channels,
            .sample_rate = static_cast<std::uint32_t>(c.sample_rate),
            .bits = c.bits,
            .valid_bits = c.bits,
            .data_bytes = c.data_length};
}

bytes bytes_of(const header_bytes& out) { return bytes(out.data(), out.data() + out.size()); }

// What the pieces lay out is what the writer puts in the file, in one write.
void expect_header(const std::string& path, const wave_header_fields& fields,
                   const bytes& header) {
    {
        file_stream out = file_stream::create(path);
        EXPECT_NO_THROW(write_wave_header(out, fields));
        EXPECT_EQ(out.position(), static_cast<std::int64_t>(header.size()));
    }
    EXPECT_EQ(test::read_file(path), header);
    EXPECT_EQ(wave_header_length(fields), static_cast<std::int64_t>(header.size()));
}

TEST(wavetools, writers_produce_the_44_byte_header) {
    const writer_case cases[] = {
        {"16-bit stereo 44100 Hz, 400 bytes", 400, 44100, 2, 16,
         {0x52, 0x49, 0x46, 0x46, 0xB4, 0x01, 0x00, 0x00, // "RIFF", 436
          0x57, 0x41, 0x56, 0x45,                         // "WAVE"
          0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, // "fmt ", 16
          0x01, 0x00, 0x02, 0x00,                         // PCM, 2 channels
          0x44, 0xAC, 0x00, 0x00,                         // 44100
          0x10, 0xB1, 0x02, 0x00,                         // byte rate 176400
          0x04, 0x00, 0x10, 0x00,                         // block align 4, 16 bits
          0x64, 0x61, 0x74, 0x61, 0x90, 0x01, 0x00, 0x00}}, // "data", 400
        {"24-bit stereo 48000 Hz, no data", 0, 48000, 2, 24,
         concat({text("RIFF"), le32(36), text("WAVE"), text("fmt "), le32(16), le16(1), le16(2),
                 le32(48000), le32(288000), le16(6), le16(24), text("data"), le32(0)})},
        {"24-bit mono 44100 Hz, 300 bytes", 300, 44100, 1, 24,
         concat({text("RIFF"), le32(336), text("WAVE"), text("fmt "), le32(16), le16(1),
                 le16(1), le32(44100), le32(132300), le16(3), le16(24), text("data"),
                 le32(300)})},
        // 20 bits take 3 whole bytes: byte rate 44101 x 3, block align 3, in
        // integers (not 2.5 bytes worked out in floating point and truncated).
        {"20-bit mono 44101 Hz", 12, 44101, 1, 20,
         concat({text("RIFF"), le32(48), text("WAVE"), text("fmt "), le32(16), le16(1), le16(1),
                 le32(44101), le32(132303), le16(3), le16(20), text("data"), le32(12)})},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wave_header_fields fields = pcm_fields(c);
        header_bytes out;
        EXPECT_NO_THROW(write_riff_header(out, fields));
        EXPECT_NO_THROW(write_fmt_chunk(out, fields));
        EXPECT_NO_THROW(write_data_header(out, fields));
        EXPECT_EQ(bytes_of(out), c.header);
        expect_header(dir.file("out.wav"), fields, c.header);
        // The length the writers state is the one they write.
        EXPECT_EQ(static_cast<std::int64_t>(c.header.size()), wav_header_bytes);
    }
}

// Bytes 2..15 of every KSDATAFORMAT_SUBTYPE GUID.
const bytes subtype_tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Layouts the run's own header tests leave out: every chunk at once.
TEST(wavetools, writer_lays_out_ds64_the_extensible_fmt_and_fact_together) {
    struct layout_case {
        const char* name;
        wave_header_fields fields;
        bytes header;
    };
    const layout_case cases[] = {
        {"RF64, extensible 24-bit 6 channels, 5 GiB: the largest header",
         {.extensible = true, .channels = 6, .sample_rate = 48000, .bits = 24, .valid_bits = 24,
          .channel_mask = 0x3F, .rf64 = true, .data_bytes = std::int64_t{5} << 30},
         concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), // 0
                 text("ds64"), le32(28),                       // 12
                 le32(0x4000006C), le32(1),                    // 20: RIFF size 5 GiB + 108
                 le32(0x40000000), le32(1),                    // 28: data size 5 GiB
                 le32(298261617), le32(0),                     // 36: whole frames of 18 bytes
                 le32(0),                                      // 44: no table
                 text("fmt "), le32(40), le16(0xFFFE), le16(6), // 48
                 le32(48000), le32(864000), le16(18), le16(24), // 60: rate, byte rate, align, bits
                 le16(22), le16(24), le32(0x3F),               // 72: cbSize, valid bits, mask
                 le16(1), subtype_tail,                        // 80: SUBTYPE_PCM
                 text("fact"), le32(4), le32(298261617),       // 96
                 text("data"), le32(0xFFFFFFFF)})},            // 108, samples at 116
        {"extensible float 3 channels to a stream of unknown length",
         {.format_code = 3, .extensible = true, .channels = 3, .sample_rate = 8000, .bits = 32,
          .valid_bits = 32, .channel_mask = 0x7, .open_ended = true},
         concat({text("RIFF"), le32(0xFFFFFFFF), text("WAVE"),  // 0
                 text("fmt "), le32(40), le16(0xFFFE), le16(3),  // 12
                 le32(8000), le32(96000), le16(12), le16(32),    // 24
                 le16(22), le16(32), le32(0x7),                  // 36
                 le16(3), subtype_tail,                          // 44: SUBTYPE_IEEE_FLOAT
                 text("fact"), le32(4), le32(0xFFFFFFFF),        // 60
                 text("data"), le32(0xFFFFFFFF)})},              // 72
    };
    test::temp_dir dir;
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_header(dir.file("out.wav"), c.fields, c.header);
    }
}

TEST(wavetools, writers_report_a_full_disk) {
    file_stream full = file_stream::create("/dev/full");
    const auto expect_write_error = [](auto&& write) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const sonmira_error& e) {
            EXPECT_EQ(e.kind(), error_kind::cannot_write);
        }
    };
    expect_write_error([&] { write_wave_header(full, {.sample_rate = 44100, .data_bytes = 0}); });
    expect_write_error([&] {
        write_wave_header(full, {.format_code = 3, .extensible = true, .channels = 4,
                                 .sample_rate = 44100, .bits = 32, .rf64 = true,
                                 .data_bytes = std::int64_t{1} << 33});
    });
}

} // namespace
} // namespace sonmira
