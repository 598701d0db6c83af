/*
 * Checks the WAV and AIFF headers that output_headers writes, from three sides: outside readers
 * must take a file back as it was meant, a real run must state its samples as it moved them, and
 * the header bytes must match tables written out by hand. The write tests follow one order: plan
 * the format for the data size, create the file, write the header, then samples and tail where the
 * test has them, then commit. The planned format, not the one asked for, goes to each writing
 * call, since it holds the choice between RIFF and RF64 on which the place of the first sample
 * depends.
 */
#include "output_file.h"
#include "output_headers.h"
#include "run_entries.h"
#include "run_events.h"
#include "sndfile_peer.h"
#include "source_reader.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::output_of;
using test::text;

// Wraps a path in single quotes so that the shell hands it to sox or ffmpeg as one word, spaces
// included. Nothing inside is escaped, so the path itself must hold no single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// One output as the run makes it: the header planned for the data, the
// samples, the pad byte, put in place.
void write_output(const std::string& path, const output_format& format, const bytes& data) {
    // The size is known before anything is written, so the plan, the header and the tail are all
    // given the same number. Were the tail given another count, the pad byte could disagree with
    // the size the header states.
    const output_format planned = planned_output_format(format, static_cast<std::int64_t>(data.size()));
    output_file out = output_file::create(path);
    write_output_header(out, planned, static_cast<std::int64_t>(data.size()));
    out.stream().write_all(data.data(), static_cast<std::int64_t>(data.size()));
    write_output_tail(out, planned, static_cast<std::int64_t>(data.size()));
    out.commit();
}

// Gives at most the first length bytes. A shorter file gives a shorter result and no error, so a
// caller that reaches into the result by offset must check its size first.
bytes header_of(const std::string& path, std::size_t length) {
    bytes all = test::read_file(path);
    all.resize(std::min(all.size(), length));
    return all;
}

// n bytes counting from start, skipping u-law's second zero (0x7F), which
// a decoder turns into the first.
bytes law_bytes(std::size_t n) {
    bytes out;
    // The step of 37 is odd, so the byte, wrapping at 256, goes through all 256 values before one
    // comes again. The loop counts bytes kept, not rounds, so a skipped 0x7F costs one more round
    // and not a byte of the result: n = 5 gives 0x10, 0x35, 0x5A, then 0x7F is passed over, then
    // 0xA4 and 0xC9.
    for (std::uint8_t b = 0x10; out.size() < n; b = static_cast<std::uint8_t>(b + 37))
        if (b != 0x7F) out.push_back(b);
    return out;
}

// Values every reader holds exactly, as little-endian IEEE floats.
template <typename real> bytes float_bytes(std::size_t samples) {
    // Each value is a short sum of powers of two, so float and double hold it without rounding,
    // and a reader that goes through another width gives back the same bits. The list repeats
    // after eight: five stereo frames are ten samples, and the last two are 0.5 and -0.25 again.
    // The bytes are copied as the machine holds them, so the result is little-endian on a
    // little-endian host.
    const real values[] = {0.5, -0.25, 0.125, -0.0625, 0.75, -0.5, 0.375, 0.0};
    bytes out;
    for (std::size_t i = 0; i < samples; ++i) {
        std::uint8_t raw[sizeof(real)];
        const real v = values[i % std::size(values)];
        std::memcpy(raw, &v, sizeof raw);
        out.insert(out.end(), raw, raw + sizeof raw);
    }
    return out;
}

// Counting bytes with the bits below the valid ones cleared, as a recorder
// of 20 bits in 24 leaves them.
bytes narrow_bytes(std::size_t n, int bytes_per_sample, int valid_bits) {
    bytes out = test::counting_bytes(n, 3);
    // For 20 bits in 24 this is 4, and the mask 0xFF << 4 keeps the upper half of a sample's first
    // byte, the lowest one in little-endian order. With all bits valid it is 0 and the mask
    // changes nothing. Only that first byte is masked, so a format may leave at most 8 bits
    // unused.
    const int unused = bytes_per_sample * 8 - valid_bits;
    for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(bytes_per_sample))
        out[i] = static_cast<std::uint8_t>(out[i] & (0xFF << unused));
    return out;
}

// Each sample's bytes reversed: little-endian data as AIFF holds them.
bytes big_endian_of(const bytes& little, int bytes_per_sample) {
    // Works on a copy, since the caller still compares the little-endian original with what the
    // readers decode. Samples of one byte come out unchanged, and bytes past the last whole sample
    // stay where they are.
    bytes out = little;
    for (std::size_t i = 0; i + static_cast<std::size_t>(bytes_per_sample) <= out.size();
         i += static_cast<std::size_t>(bytes_per_sample))
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i),
                     out.begin() + static_cast<std::ptrdiff_t>(i) + bytes_per_sample);
    return out;
}

// Two 8-bit formats, because WAV holds 8-bit samples unsigned and AIFF holds them signed. The
// tables below pair each with its own container.
constexpr sample_format int8 = {.bits = 8, .coding = sample_coding::unsigned_int};
constexpr sample_format int8_signed = {.bits = 8, .coding = sample_coding::signed_int};
constexpr sample_format int16 = {.bits = 16};
constexpr sample_format int24 = {.bits = 24};
// Fewer valid bits than the width. In WAV this alone calls for the extensible header, 80 bytes in
// place of 44, while AIFF keeps its 54 bytes and states the 20 in its sampleSize field.
constexpr sample_format int20_in_24 = {.bits = 24, .valid_bits = 20};
constexpr sample_format int12_in_16 = {.bits = 16, .valid_bits = 12};
constexpr sample_format int32 = {.bits = 32};
constexpr sample_format float32 = {.bits = 32, .coding = sample_coding::ieee_float};
constexpr sample_format float64 = {.bits = 64, .coding = sample_coding::ieee_float};
constexpr sample_format mu_law = {.bits = 8, .coding = sample_coding::mu_law};
constexpr sample_format a_law = {.bits = 8, .coding = sample_coding::a_law};

// Makes little-endian test data that survives decoding and encoding again, so that it can be
// compared byte for byte. The count is of samples over all channels, not of frames: a caller with
// 5 stereo frames passes 10.
bytes data_for(const sample_format& sample, std::size_t samples) {
    const std::size_t n = samples * static_cast<std::size_t>(sample_bytes(sample));
    switch (sample.coding) {
    case sample_coding::ieee_float:
        return sample.bits == 64 ? float_bytes<double>(samples) : float_bytes<float>(samples);
    case sample_coding::mu_law:
    case sample_coding::a_law:
        return law_bytes(n);
    default:
        // Signed and unsigned integers both come here. The bits below the valid ones must be zero
        // in the data, for a reader may drop them and the bytes read back would then differ.
        return narrow_bytes(n, sample_bytes(sample), valid_bits_of(sample));
    }
}

// ---- every sample format, read back by libsndfile, sox and ffmpeg -----------

struct read_back_case {
    const char* name;
    container type;
    std::uint16_t channels;
    sample_format sample;
    std::int64_t header_bytes; // before the first sample
    // What the readers say of it: libsndfile's container and subtype, sox's
    // file type, encoding and bits (no sox type: sox cannot read it).
    int sf_major;
    int sf_subtype;
    // The sox fields and the ffmpeg name take each other's place: where sox_type is null,
    // ffmpeg_format must be set, because the test then appends it to a command as a string.
    const char* sox_type = nullptr;
    const char* sox_encoding = nullptr;
    int sox_bits = 0;
    // Where sox reads nothing: ffmpeg's name of the samples, handed over as they are.
    const char* ffmpeg_format = nullptr;
};

// Writes each case to a file and asks four readers about it in turn: the project's own,
// libsndfile, and sox or ffmpeg. The fields they report are compared first, and last the decoded
// samples, which show that the data start where the header says and are read in the right byte
// order.
TEST(output_headers, every_sample_format_reads_back_in_libsndfile_sox_and_ffmpeg) {
    constexpr std::int32_t rate_hz = 22050;
    constexpr std::size_t frames = 5; // odd: 8-bit mono data end in a pad byte
    // The header sizes add up from the chunks. Plain WAV is 12 for RIFF, 24 for fmt and 8 for the
    // data chunk's head, 44 in all. A float or law WAV has 2 more in fmt and a fact chunk of 12,
    // so 58; the extensible one has an fmt of 48 and the fact chunk, so 80. AIFF is 12 + 26 + 16 =
    // 54. AIFF-C adds 12 for FVER and a compression type and name in COMM: 6 bytes for a law,
    // giving 72, and 26 for a float, giving 92.
    const read_back_case cases[] = {
        {"8-bit unsigned mono WAV", container::wav, 1, int8, 44, SF_FORMAT_WAV, SF_FORMAT_PCM_U8,
         "wav", "Unsigned Integer PCM", 8},
        {"16-bit stereo WAV", container::wav, 2, int16, 44, SF_FORMAT_WAV, SF_FORMAT_PCM_16, "wav",
         "Signed Integer PCM", 16},
        {"24-bit mono WAV", container::wav, 1, int24, 44, SF_FORMAT_WAV, SF_FORMAT_PCM_24, "wav",
         "Signed Integer PCM", 24},
        // sox reads no WAV of fewer valid bits than their width, and no law in
        // AIFF-C; ffmpeg hands over their bytes instead.
        {"20 bits in 24, stereo WAV", container::wav, 2, int20_in_24, 80, SF_FORMAT_WAVEX,
         SF_FORMAT_PCM_24, nullptr, nullptr, 0, "s24le"},
        {"32-bit integer stereo WAV", container::wav, 2, int32, 44, SF_FORMAT_WAV,
         SF_FORMAT_PCM_32, "wav", "Signed Integer PCM", 32},
        {"32-bit float mono WAV", container::wav, 1, float32, 58, SF_FORMAT_WAV, SF_FORMAT_FLOAT,
         "wav", "Floating Point PCM", 32},
        {"64-bit float stereo WAV", container::wav, 2, float64, 58, SF_FORMAT_WAV,
         SF_FORMAT_DOUBLE, "wav", "Floating Point PCM", 64},
        {"u-law mono WAV", container::wav, 1, mu_law, 58, SF_FORMAT_WAV, SF_FORMAT_ULAW, "wav",
         "u-law", 8},
        {"A-law stereo WAV", container::wav, 2, a_law, 58, SF_FORMAT_WAV, SF_FORMAT_ALAW, "wav",
         "A-law", 8},
        {"16-bit 4 channels WAV", container::wav, 4, int16, 80, SF_FORMAT_WAVEX, SF_FORMAT_PCM_16,
         "wav", "Signed Integer PCM", 16},
        {"32-bit float 4 channels WAV", container::wav, 4, float32, 80, SF_FORMAT_WAVEX,
         SF_FORMAT_FLOAT, "wav", "Floating Point PCM", 32},
        {"16-bit 64 channels WAV", container::wav, 64, int16, 80, SF_FORMAT_WAVEX,
         SF_FORMAT_PCM_16, "wav", "Signed Integer PCM", 16},
        {"8-bit signed mono AIFF", container::aiff, 1, int8_signed, 54, SF_FORMAT_AIFF,
         SF_FORMAT_PCM_S8, "aiff", "Signed Integer PCM", 8},
        {"16-bit stereo AIFF", container::aiff, 2, int16, 54, SF_FORMAT_AIFF, SF_FORMAT_PCM_16,
         "aiff", "Signed Integer PCM", 16},
        {"24-bit mono AIFF", container::aiff, 1, int24, 54, SF_FORMAT_AIFF, SF_FORMAT_PCM_24,
         "aiff", "Signed Integer PCM", 24},
        {"20 bits in 24, stereo AIFF", container::aiff, 2, int20_in_24, 54, SF_FORMAT_AIFF,
         SF_FORMAT_PCM_24, "aiff", "Signed Integer PCM", 24},
        {"32-bit integer stereo AIFF", container::aiff, 2, int32, 54, SF_FORMAT_AIFF,
         SF_FORMAT_PCM_32, "aiff", "Signed Integer PCM", 32},
        {"32-bit float mono AIFF-C", container::aiff, 1, float32, 92, SF_FORMAT_AIFF,
         SF_FORMAT_FLOAT, "aifc", "Floating Point PCM", 32},
        {"64-bit float stereo AIFF-C", container::aiff, 2, float64, 92, SF_FORMAT_AIFF,
         SF_FORMAT_DOUBLE, "aifc", "Floating Point PCM", 64},
        {"u-law mono AIFF-C", container::aiff, 1, mu_law, 72, SF_FORMAT_AIFF, SF_FORMAT_ULAW,
         nullptr, nullptr, 0, "mulaw"},
        {"A-law stereo AIFF-C", container::aiff, 2, a_law, 72, SF_FORMAT_AIFF, SF_FORMAT_ALAW,
         nullptr, nullptr, 0, "alaw"},
        {"16-bit 4 channels AIFF", container::aiff, 4, int16, 54, SF_FORMAT_AIFF,
         SF_FORMAT_PCM_16, "aiff", "Signed Integer PCM", 16},
        {"16-bit 64 channels AIFF", container::aiff, 64, int16, 54, SF_FORMAT_AIFF,
         SF_FORMAT_PCM_16, "aiff", "Signed Integer PCM", 16},
    };
    test::temp_dir dir;
    for (const read_back_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool aiff = c.type == container::aiff;
        // The same two names serve all the cases, so each commit has to replace the file that the
        // case before it left there.
        const std::string path = dir.file(aiff ? "out.aif" : "out.wav");
        // Kept little-endian for both containers. Only the copy written to an AIFF is reversed,
        // and every decoder is asked for little-endian samples, so this one array is what they
        // must all give back.
        const bytes data = data_for(c.sample, frames * c.channels);
        const output_format format{
            .type = c.type, .sample_rate_hz = rate_hz, .channels = c.channels, .sample = c.sample};
        write_output(path, format, aiff ? big_endian_of(data, sample_bytes(c.sample)) : data);
        // The last term is the pad byte, which the file holds but the data size does not count:
        // 8-bit mono WAV is 44 + 5 + 1 = 50 bytes, while 16-bit stereo is 44 + 20 with none.
        EXPECT_EQ(std::filesystem::file_size(path),
                  static_cast<std::uintmax_t>(c.header_bytes) + data.size() + (data.size() & 1));
        EXPECT_EQ(output_header_bytes(format, static_cast<std::int64_t>(data.size())),
                  c.header_bytes);

        // Our own reader takes back what our writer stated, through the
        // same table of codes.
        {
            // The inner block ends this stream's life before the other readers open the same path.
            file_stream written = file_stream::open_read(path);
            const source_description d = describe_source(read_source(written).header, path);
            // The formats in the table name no byte order, since the container settles it. It is
            // filled in here so that the whole format can be compared at once, valid bits
            // included.
            sample_format stated = c.sample;
            stated.order = aiff ? byte_order::big : byte_order::little;
            EXPECT_EQ(d.type, c.type);
            EXPECT_FALSE(d.refusal);
            EXPECT_EQ(d.format, stated);
            EXPECT_EQ(d.channels, c.channels);
            EXPECT_EQ(d.rate_hz, rate_hz);
        }

        const test::sndfile_view view = test::read_with_sndfile(path);
        // An ASSERT leaves the whole test and not just this case, so the cases after a file that
        // will not open are not run. The EXPECT lines below let the loop go on.
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, c.sf_major);
        EXPECT_EQ(view.subtype, c.sf_subtype);
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.sample_rate, rate_hz);
        EXPECT_EQ(view.frames, static_cast<std::int64_t>(frames));
        // The one remark libsndfile makes on any WAV of odd-sized data, sox's too.
        const bool odd_wav = !aiff && data.size() % 2 == 1;
        // Comparing the full list means that any other remark fails the case, even where
        // libsndfile opens the file and reads it well. The odd sizes here come from the mono cases
        // of one or three bytes a sample, with 5 or 15 bytes of data.
        EXPECT_EQ(test::sndfile_info_remarks(path),
                  odd_wav ? std::vector<std::string>{"*** 'data' chunk should be an even number "
                                                     "of bytes in length."}
                          : std::vector<std::string>{});

        const std::string raw = dir.file("decoded.raw");
        // The decoded file has one name for all cases. Without this, a decoder that wrote nothing
        // could be judged by the bytes of the case before.
        std::filesystem::remove(raw);
        if (c.sox_type != nullptr) {
            EXPECT_EQ(output_of("soxi -t " + quoted(path)), c.sox_type);
            EXPECT_EQ(output_of("soxi -e " + quoted(path)), c.sox_encoding);
            EXPECT_EQ(output_of("soxi -b " + quoted(path)), std::to_string(c.sox_bits));
            EXPECT_EQ(output_of("soxi -c " + quoted(path)), std::to_string(c.channels));
            EXPECT_EQ(output_of("soxi -r " + quoted(path)), std::to_string(rate_hz));
            EXPECT_EQ(output_of("soxi -s " + quoted(path)), std::to_string(frames));
            // Decoded and written again as the same little-endian samples.
            const char* encoding = c.sample.coding == sample_coding::ieee_float ? "floating-point"
                                   : c.sample.coding == sample_coding::mu_law   ? "u-law"
                                   : c.sample.coding == sample_coding::a_law    ? "a-law"
                                   : c.sample.coding == sample_coding::unsigned_int
                                       ? "unsigned-integer"
                                       : "signed-integer";
            // The encoding and width asked of sox are those of the file, so no sample is converted
            // to another kind. The -L makes an AIFF's samples come back little-endian, the order
            // in which data was made.
            ASSERT_EQ(test::run_sox(quoted(path) + " -t raw -e " + encoding + " -b " +
                                    std::to_string(c.sample.bits) + " -L " + quoted(raw)),
                      0);
        } else {
            // With copy, ffmpeg passes the stored bytes on undecoded and swaps nothing. That can
            // be compared with data because the cases that come here are a little-endian WAV or
            // hold one byte a sample, which has no order.
            ASSERT_EQ(test::run_ffmpeg("-i " + quoted(path) + " -c:a copy -f " + c.ffmpeg_format +
                                       " " + quoted(raw)),
                      0);
        }
        EXPECT_EQ(test::read_file(raw), data);
    }
}

// ---- the run's outputs ------------------------------------------------------------

// A raw source run into WAV or AIFF: the header the run writes states the
// samples as the run moved them (the 8-bit sign flip, the channel count),
// so libsndfile's values are the source's.
TEST(output_headers, the_run_states_its_outputs_samples) {
    // The source bytes go through a whole run and not just the header writer, so a header that is
    // right for the request but wrong for the samples as moved shows up in the values. valid_bits
    // stands last so that most rows can leave it out, and 0 then means that the row states none.
    struct run_case {
        const char* name;
        std::uint16_t bits;
        sample_coding coding;
        std::uint16_t channels;
        container dst;
        bytes source; // little-endian samples
        int sf_major;
        int sf_subtype;
        std::vector<int> values; // what libsndfile reads, scaled to 32 bits
        std::uint16_t valid_bits = 0;
    };
    // The values are worked out by hand. The source byte 0x01 is stored as 0x81 in a WAV, whose
    // zero is 0x80, and must still read as 1, which is 1 << 24 when scaled to 32 bits; 0x80 is
    // -128 and becomes INT32_MIN. In the 20-bit row F0 FF FF is -16 in 24 bits, and so -16 << 8 in
    // 32.
    const run_case cases[] = {
        {"8-bit signed to WAV, unsigned there", 8, sample_coding::signed_int, 1, container::wav,
         {0x01, 0xFF, 0x7F, 0x80, 0x00}, SF_FORMAT_WAV, SF_FORMAT_PCM_U8,
         {1 << 24, -(1 << 24), 0x7F << 24, INT32_MIN, 0}},
        {"8-bit signed to AIFF", 8, sample_coding::signed_int, 1, container::aiff,
         {0x01, 0xFF, 0x7F}, SF_FORMAT_AIFF, SF_FORMAT_PCM_S8, {1 << 24, -(1 << 24), 0x7F << 24}},
        {"20 bits in 24 to WAV", 24, sample_coding::signed_int, 1, container::wav,
         {0x10, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0x00, 0x00, 0x80}, SF_FORMAT_WAVEX,
         SF_FORMAT_PCM_24, {16 << 8, -16 << 8, INT32_MIN}, 20},
        {"16-bit 4 channels to WAV", 16, sample_coding::signed_int, 4, container::wav,
         concat({le16(1), le16(2), le16(3), le16(0xFFFF)}), SF_FORMAT_WAVEX, SF_FORMAT_PCM_16,
         {1 << 16, 2 << 16, 3 << 16, -(1 << 16)}},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the file names are the same every time.
        test::temp_dir dir;
        test::write_file(dir.file("s.raw"), c.source);
        conversion_request request;
        request.src_container = container::raw;
        request.bits = c.bits;
        request.coding = c.coding;
        request.valid_bits = c.valid_bits;
        // The rows have one channel or more than two. A row of exactly two would be run as mono
        // here, so adding one needs a branch of its own.
        if (c.channels > 2)
            request.src_channels = c.channels;
        else
            request.src_layout = source_layout::mono;
        request.src_order = byte_order::little;
        request.dst_container = c.dst;
        // Above two channels the request still names a stereo layout, yet the output is expected
        // to keep all the source's channels, as the channel count checked below shows.
        request.dst_layout = c.channels > 2 ? output_layout::stereo_lr : output_layout::mono;
        request.dst_order = c.dst == container::wav ? byte_order::little : byte_order::big;
        request.rate_hz = 8000;
        // Stops the test if the request is incomplete, before conversion_for is given it.
        ASSERT_FALSE(first_missing(request, 1).has_value());
        std::vector<run_entry> entries(1);
        entries[0].sources = {dir.file("s.raw")};
        entries[0].outputs = {dir.file("out")};
        entries[0].how = conversion_for(request);
        run_events quiet;
        const run_outcome outcome = run_entries(entries, quiet);
        // Checked before the result, so that a failed run prints the text of its error and not
        // only an unequal result.
        ASSERT_FALSE(outcome.error.has_value()) << outcome.error->what();
        ASSERT_EQ(outcome.result, run_result::finished);

        // The output's name has no extension, so the container has to be recognised from the
        // header alone.
        const test::sndfile_view view = test::read_with_sndfile(dir.file("out"));
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, c.sf_major);
        EXPECT_EQ(view.subtype, c.sf_subtype);
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.sample_rate, 8000);
        EXPECT_EQ(view.samples, c.values);
        if (c.valid_bits != 0) {
            // The extensible fmt's valid bits, 26 bytes into the chunk at 12.
            const bytes header = header_of(dir.file("out"), 40);
            // Must stop the test when the file is short, because the next line reaches 38 bytes
            // in. That offset is 12 for the RIFF head, 8 for the chunk's id and size, and 18 for
            // the fields up to and including cbSize.
            ASSERT_EQ(header.size(), 40u);
            EXPECT_EQ(bytes(header.begin() + 38, header.end()), le16(c.valid_bits));
        }
    }
}

// ---- the headers themselves, field by field ---------------------------------------

struct layout_case {
    const char* name;
    output_format format;
    // The size the header is to state. No such data are written, which is how a row can ask for 16
    // GiB, or for unknown_data_bytes, where the size fields are all ones.
    std::int64_t data_bytes;
    bytes header;
};

// 22050 as an 80-bit extended float: the exponent 0x400D is 16383 + 14, and the mantissa 0xAC44 is
// 44100 with its top bit standing for 1. So the value is 44100 / 32768 * 2^14 = 22050.
const bytes rate_22050_be80 = {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// Compares whole headers byte for byte, which catches fields that readers pass over. The two AIFF
// rows of 20 valid bits show a choice: readers round sampleSize up to whole bytes, so 20 may be
// stated for samples of 3 bytes, but for samples of 4 it would give the wrong width, and 32 is
// stated instead.
TEST(output_headers, headers_are_laid_out_as_the_readers_of_each_format_expect) {
    // The outer size counts everything after its own field, the pad byte too: 301 bytes of AIFF
    // data give 54 - 8 + 301 + 1 = 348. The SSND size adds its 8 bytes of offset and block size
    // but no pad, so 309. Frame counts take whole frames only: 301 / 3 is 100. In an RF64 the
    // 32-bit sizes are all ones and ds64 holds the true ones, low half first: 4.5 GiB is
    // 0x20000000 and 1. The fact count is all ones too once it reaches 2^32.
    const layout_case cases[] = {
        // The classic headers, byte for byte as they have always been.
        {"16-bit stereo WAV",
         {.type = container::wav, .sample_rate_hz = 44100, .channels = 2, .sample = int16},
         400,
         concat({text("RIFF"), le32(436), text("WAVE"), text("fmt "), le32(16), le16(1), le16(2),
                 le32(44100), le32(176400), le16(4), le16(16), text("data"), le32(400)})},
        {"24-bit mono AIFF",
         {.type = container::aiff, .sample_rate_hz = 44100, .channels = 1, .sample = int24},
         301,
         concat({text("FORM"), be32(348), text("AIFF"), text("COMM"), be32(18), be16(1),
                 be32(100), be16(24), test::rate_44100_be80, text("SSND"), be32(309), be32(0),
                 be32(0)})},
        {"32-bit float mono WAV",
         {.type = container::wav, .sample_rate_hz = 22050, .channels = 1, .sample = float32},
         40,
         concat({text("RIFF"), le32(90), text("WAVE"),
                 text("fmt "), le32(18), le16(3), le16(1), le32(22050), le32(88200), le16(4),
                 le16(32), le16(0),                     // cbSize 0
                 text("fact"), le32(4), le32(10),       // sample frames
                 text("data"), le32(40)})},
        {"u-law stereo WAV",
         {.type = container::wav, .sample_rate_hz = 22050, .channels = 2, .sample = mu_law},
         7, // 3.5 frames: the count is of whole ones
         concat({text("RIFF"), le32(58), text("WAVE"),
                 text("fmt "), le32(18), le16(7), le16(2), le32(22050), le32(44100), le16(2),
                 le16(8), le16(0), text("fact"), le32(4), le32(3), text("data"), le32(7)})},
        {"20 bits in 24, 6 channels WAV",
         {.type = container::wav, .sample_rate_hz = 48000, .channels = 6, .sample = int20_in_24},
         36,
         concat({text("RIFF"), le32(108), text("WAVE"),
                 text("fmt "), le32(40), le16(0xFFFE), le16(6), le32(48000), le32(864000),
                 le16(18), le16(24), le16(22), // cbSize
                 le16(20),                     // valid bits
                 le32(0x3F),                   // FL FR FC LFE BL BR
                 // KSDATAFORMAT_SUBTYPE_PCM
                 le16(1), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                           0x9B, 0x71},
                 text("fact"), le32(4), le32(2), // as sox and libsndfile write it
                 text("data"), le32(36)})},
        {"12 bits in 16, mono WAV",
         {.type = container::wav, .sample_rate_hz = 8000, .channels = 1, .sample = int12_in_16},
         2,
         concat({text("RIFF"), le32(74), text("WAVE"), text("fmt "), le32(40), le16(0xFFFE),
                 le16(1), le32(8000), le32(16000), le16(2), le16(16), le16(22), le16(12),
                 le32(0x1), le16(1),
                 {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                  0x71},
                 text("fact"), le32(4), le32(1), text("data"), le32(2)})},
        {"A-law 20 channels WAV: no speaker positions past 18",
         {.type = container::wav, .sample_rate_hz = 8000, .channels = 20, .sample = a_law},
         20,
         concat({text("RIFF"), le32(92), text("WAVE"), text("fmt "), le32(40), le16(0xFFFE),
                 le16(20), le32(8000), le32(160000), le16(20), le16(8), le16(22), le16(8),
                 le32(0), le16(6),
                 {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                  0x71},
                 text("fact"), le32(4), le32(1), text("data"), le32(20)})},
        {"32-bit float stereo AIFF-C",
         {.type = container::aiff, .sample_rate_hz = 22050, .channels = 2, .sample = float32},
         16,
         concat({text("FORM"), be32(100), text("AIFC"),
                 text("FVER"), be32(4), be32(0xA2805140),
                 text("COMM"), be32(44), be16(2), be32(2), be16(32), rate_22050_be80,
                 text("fl32"), {21}, text("32-bit floating point"), // even: no pad
                 text("SSND"), be32(24), be32(0), be32(0)})},
        {"64-bit float mono AIFF-C",
         {.type = container::aiff, .sample_rate_hz = 22050, .channels = 1, .sample = float64},
         8,
         concat({text("FORM"), be32(92), text("AIFC"), text("FVER"), be32(4), be32(0xA2805140),
                 text("COMM"), be32(44), be16(1), be32(1), be16(64), rate_22050_be80,
                 text("fl64"), {21}, text("64-bit floating point"), text("SSND"), be32(16),
                 be32(0), be32(0)})},
        {"A-law mono AIFF-C, odd data",
         {.type = container::aiff, .sample_rate_hz = 22050, .channels = 1, .sample = a_law},
         3,
         concat({text("FORM"), be32(68), text("AIFC"), text("FVER"), be32(4), be32(0xA2805140),
                 text("COMM"), be32(24), be16(1), be32(3), be16(8), rate_22050_be80,
                 text("alaw"), {0, 0}, // empty name, padded
                 text("SSND"), be32(11), be32(0), be32(0)})},
        {"20 bits in 24 AIFF: sampleSize the valid bits",
         {.type = container::aiff, .sample_rate_hz = 22050, .channels = 2,
          .sample = int20_in_24},
         6,
         concat({text("FORM"), be32(52), text("AIFF"), text("COMM"), be32(18), be16(2), be32(1),
                 be16(20), rate_22050_be80, text("SSND"), be32(14), be32(0), be32(0)})},
        {"20 bits in 32: AIFF states the width",
         {.type = container::aiff, .sample_rate_hz = 22050, .channels = 1,
          .sample = {.bits = 32, .valid_bits = 20}},
         4,
         concat({text("FORM"), be32(50), text("AIFF"), text("COMM"), be32(18), be16(1), be32(1),
                 be16(32), rate_22050_be80, text("SSND"), be32(12), be32(0), be32(0)})},
        {"8-bit stereo WAV to a stream of unknown length",
         {.type = container::wav, .sample_rate_hz = 8000, .channels = 2, .sample = int8},
         unknown_data_bytes,
         concat({text("RIFF"), le32(0xFFFFFFFF), text("WAVE"), text("fmt "), le32(16), le16(1),
                 le16(2), le32(8000), le32(16000), le16(2), le16(8), text("data"),
                 le32(0xFFFFFFFF)})},
        {"float WAV to a stream of unknown length",
         {.type = container::wav, .sample_rate_hz = 8000, .channels = 1, .sample = float32},
         unknown_data_bytes,
         concat({text("RIFF"), le32(0xFFFFFFFF), text("WAVE"), text("fmt "), le32(18), le16(3),
                 le16(1), le32(8000), le32(32000), le16(4), le16(32), le16(0), text("fact"),
                 le32(4), le32(0xFFFFFFFF), text("data"), le32(0xFFFFFFFF)})},
        {"16-bit stereo WAV of 4.5 GiB: RF64",
         {.type = container::wav, .sample_rate_hz = 44100, .channels = 2, .sample = int16},
         std::int64_t{9} << 29,
         concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"),
                 text("ds64"), le32(28),
                 le32(0x20000048), le32(1),    // RIFF size 4.5 GiB + 72
                 le32(0x20000000), le32(1),    // data size 4.5 GiB
                 le32(0x48000000), le32(0),    // 1207959552 frames
                 le32(0),                      // no table
                 text("fmt "), le32(16), le16(1), le16(2), le32(44100), le32(176400), le16(4),
                 le16(16), text("data"), le32(0xFFFFFFFF)})},
        {"32-bit float mono WAV of 16 GiB: RF64, fact past 32 bits",
         {.type = container::wav, .sample_rate_hz = 44100, .channels = 1, .sample = float32},
         std::int64_t{1} << 34,
         concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), text("ds64"), le32(28),
                 le32(0x56), le32(4),          // RIFF size 16 GiB + 86
                 le32(0), le32(4),             // data size 16 GiB
                 le32(0), le32(1),             // 2^32 frames
                 le32(0), text("fmt "), le32(18), le16(3), le16(1), le32(44100),
                 le32(176400), le16(4), le16(32), le16(0), text("fact"), le32(4),
                 le32(0xFFFFFFFF), text("data"), le32(0xFFFFFFFF)})},
    };
    test::temp_dir dir;
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("out");
        const output_format planned = planned_output_format(c.format, c.data_bytes);
        output_file out = output_file::create(path);
        write_output_header(out, planned, c.data_bytes);
        // Writing the header must leave the stream at the first sample, because write_output goes
        // straight on with the data from there.
        EXPECT_EQ(out.stream().position(), static_cast<std::int64_t>(c.header.size()));
        out.commit();
        EXPECT_EQ(test::read_file(path), c.header);
        // The size worked out without writing has to agree with the bytes really written, in the
        // plain, extensible and RF64 forms alike.
        EXPECT_EQ(output_header_bytes(planned, c.data_bytes),
                  static_cast<std::int64_t>(c.header.size()));
    }
}

// ---- WAV past 4 GiB -----------------------------------------------------------------------

// The data region is left sparse: nothing is written but the header.
void write_sparse_wav(const std::string& path, const output_format& format,
                      std::int64_t planned_bytes, std::int64_t true_bytes) {
    output_file out = output_file::create(path);
    // The format must already be planned, for it is not planned here: planned_bytes is only the
    // size that the first header states.
    write_output_header(out, format, planned_bytes);
    const std::int64_t header = out.stream().position();
    // Sets the file's length without writing, so gigabytes of data cost almost no disk where the
    // file system keeps holes. A failed ASSERT returns from this helper only, before the commit;
    // the caller goes on and fails when it looks for the file.
    ASSERT_TRUE(out.stream().truncate(header + true_bytes));
    // What the run does after a stop: the truth into the header it planned.
    if (true_bytes != planned_bytes) write_output_header(out, format, true_bytes);
    out.commit();
}

// Checks the choice of RF64 first, then the file itself in two readers. Both must find the frame
// count in the 64-bit fields, since the 32-bit data size is all ones.
TEST(output_headers, wav_past_4_gib_is_rf64_that_sox_ffmpeg_and_libsndfile_read) {
    const output_format format{
        .type = container::wav, .sample_rate_hz = 44100, .channels = 2, .sample = int16};
    // 9 times 512 MiB is 4831838208 bytes, past the 4294967295 that a 32-bit field can hold. The
    // shift is done in 64 bits because the result does not fit an int.
    constexpr std::int64_t gib_4_5 = std::int64_t{9} << 29;
    const output_format planned = planned_output_format(format, gib_4_5);
    EXPECT_EQ(planned.size_fields, wav_size_fields::rf64);
    // Below the limit, and for a stream of unknown length, the plain header.
    EXPECT_EQ(planned_output_format(format, 1000).size_fields, wav_size_fields::riff);
    EXPECT_EQ(planned_output_format(format, unknown_data_bytes).size_fields,
              wav_size_fields::riff);

    test::temp_dir dir;
    const std::string path = dir.file("long.wav");
    write_sparse_wav(path, planned, gib_4_5, gib_4_5);
    // An RF64 header is the plain 44 bytes and a ds64 chunk of 8 + 28.
    EXPECT_EQ(std::filesystem::file_size(path), 80 + static_cast<std::uintmax_t>(gib_4_5));
    const std::string frames = std::to_string(gib_4_5 / 4);
    // sox 14.4.2 reads the frame count right, but only after reading 4 GiB
    // of the data; it reads the stopped RF64 file of the next test.
    EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 " +
                        quoted(path)),
              frames);
    // libsndfile wants the format field zero when it opens a file for reading, so the struct is
    // cleared first.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, gib_4_5 / 4);
    // The format field holds the container and the subtype together, and the mask leaves the
    // container.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    sf_close(file);
}

// A run that stops early writes its header a second time over the first. The new one must be just
// as long, or it would run into the samples or leave a gap before them. So the format planned for
// 5 GiB is kept, although 3000 bytes would fit a 44-byte RIFF header.
TEST(output_headers, a_stop_before_4_gib_keeps_the_rf64_header_it_planned) {
    const output_format planned = planned_output_format(
        {.type = container::wav, .sample_rate_hz = 48000, .channels = 1, .sample = int24},
        std::int64_t{5} << 30);
    test::temp_dir dir;
    const std::string path = dir.file("stopped.wav");
    // The header first states 5 GiB and is then written again with 3000 bytes, which at 3 bytes a
    // frame are the 1000 frames that both readers must report.
    write_sparse_wav(path, planned, std::int64_t{5} << 30, 3000);
    // The samples start where the header first said: 80 bytes in.
    EXPECT_EQ(std::filesystem::file_size(path), 3080u);
    EXPECT_EQ(header_of(path, 4), text("RF64"));
    const test::sndfile_view view = test::read_with_sndfile(path);
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.frames, 1000);
    EXPECT_EQ(output_of("soxi -s " + quoted(path)), "1000");
}

// ---- chunks carried from a source ---------------------------------------------

// Odd data and an odd chunk on each side: every pad byte, and sizes that
// count the chunks after the data, where readers that check them find them.
TEST(output_headers, chunks_carried_before_and_after_the_data_are_counted_by_every_size) {
    const sample_format uint8 = {.bits = 8, .coding = sample_coding::unsigned_int};
    // Carried bytes are whole chunks, with id, size and any pad byte already in place, and go into
    // the file as they are. The size 3 leaves out the zero that follows the three bytes, as RIFF's
    // rule for odd chunks has it.
    const carried_bytes carried{
        .before = concat({text("abcd"), le32(3), bytes{1, 2, 3, 0}}),
        .after = concat({text("wxyz"), le32(2), bytes{9, 9}})};
    // libsndfile 1.2 reads no odd chunk before an RF64's data, nor sox 14.4
    // before an AIFF's (neither skips the pad byte there), though both
    // containers' rules have one; the WAV case shows the pad.
    const carried_bytes carried_even{
        .before = concat({text("abcd"), le32(4), bytes{1, 2, 3, 4}}),
        .after = concat({text("wxyz"), le32(2), bytes{9, 9}})};
    // The same chunks for AIFF, whose sizes are big-endian.
    const carried_bytes carried_be{
        .before = concat({text("abcd"), be32(4), bytes{1, 2, 3, 4}}),
        .after = concat({text("wxyz"), be32(2), bytes{9, 9}})};
    // Three samples of one byte: an odd size, so the tail owes a pad byte before the chunk that
    // follows, and no byte order to mind, so all three containers hold the same bytes.
    const bytes data = {0x10, 0x80, 0xF0};
    struct carry_case {
        const char* name;
        output_format format;
        const carried_bytes& carried;
        bytes expected; // the whole file
    };
    // In the WAV row the RIFF size is 36 for the rest of the plain header, 12 for the chunk before
    // the data, 3 + 1 for the data and their pad, and 10 for the chunk after: 62. The RF64 row is
    // 72 + 12 + 4 + 10 = 98, held in ds64, and the AIFF row 46 + 12 + 4 + 10 = 72. The data size
    // itself stays 3 in each, as neither the pad nor the chunks belong to it.
    const carry_case cases[] = {
        {"WAV",
         {.type = container::wav, .sample_rate_hz = 8000, .channels = 1, .sample = uint8},
         carried,
         concat({text("RIFF"), le32(62), text("WAVE"), text("fmt "), le32(16), le16(1), le16(1),
                 le32(8000), le32(8000), le16(1), le16(8), text("abcd"), le32(3),
                 bytes{1, 2, 3, 0}, text("data"), le32(3), data, bytes{0}, text("wxyz"), le32(2),
                 bytes{9, 9}})},
        {"RF64",
         {.type = container::wav,
          .sample_rate_hz = 8000,
          .channels = 1,
          .sample = uint8,
          .size_fields = wav_size_fields::rf64},
         carried_even,
         concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), text("ds64"), le32(28),
                 le32(98), le32(0), le32(3), le32(0), le32(3), le32(0), le32(0), text("fmt "),
                 le32(16), le16(1), le16(1), le32(8000), le32(8000), le16(1), le16(8),
                 text("abcd"), le32(4), bytes{1, 2, 3, 4}, text("data"), le32(0xFFFFFFFF), data,
                 bytes{0}, text("wxyz"), le32(2), bytes{9, 9}})},
        {"AIFF",
         {.type = container::aiff,
          .sample_rate_hz = 44100,
          .channels = 1,
          .sample = {.bits = 8, .coding = sample_coding::signed_int}},
         carried_be,
         concat({text("FORM"), be32(72), text("AIFF"), text("COMM"), be32(18), be16(1), be32(3),
                 be16(8), test::rate_44100_be80, text("abcd"), be32(4), bytes{1, 2, 3, 4},
                 text("SSND"), be32(11), be32(0), be32(0), data, bytes{0}, text("wxyz"), be32(2),
                 bytes{9, 9}})},
    };
    test::temp_dir dir;
    for (const carry_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + (c.format.type == container::aiff ? ".aif" : ".wav"));
        const std::int64_t n = static_cast<std::int64_t>(data.size());
        // The RF64 row asks for that form itself, since three bytes would not bring it about, and
        // the plan must keep it. The carried chunks go to the plan, the header and the tail alike,
        // because they count in the sizes as well as being written.
        const output_format planned = planned_output_format(c.format, n, c.carried);
        output_file out = output_file::create(path);
        write_output_header(out, planned, n, c.carried);
        out.stream().write_all(data.data(), n);
        // Must come after the samples: it writes the pad byte and then the chunks that follow the
        // data, at the place where the stream now stands.
        write_output_tail(out, planned, n, c.carried);
        out.commit();
        EXPECT_EQ(test::read_file(path), c.expected);
        const test::sndfile_view view = test::read_with_sndfile(path);
        ASSERT_TRUE(view.opened) << view.error;
        // Three frames and no more: the pad byte and the chunk after the data must not be taken
        // for samples.
        EXPECT_EQ(view.frames, 3);
        EXPECT_EQ(output_of("soxi -s " + quoted(path)), "3");
    }
}

} // namespace
} // namespace sonmira
