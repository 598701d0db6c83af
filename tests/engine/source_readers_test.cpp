// Every PCM source people have, made in the test by sox, ffmpeg and
// libsndfile's sndfile-convert: what the readers and Guess say of each.
// The sample bytes the readers locate are checked against ffmpeg's copy of
// the file's packets (or, where only libsndfile reads a file, against
// libsndfile's samples), so offset and length are tested independently.
#include "guess.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "source_reader.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira {
namespace {

using test::be16;
using test::bytes;
using test::le16;
using test::text;

// The tool that writes a case's file. make() switches on it, and the libsndfile rows also get a
// test of their own, since sndfile-convert may be absent. By whichever tool, a file holds the same
// 80 frames at 8000 Hz, so one length rule serves the whole table.
enum class maker {
    sox,     // sox -n -r 8000 <make> FILE synth 0.01 ...: 80 frames of tones
    ffmpeg,  // ffmpeg -i in.wav <make> FILE; in.wav: 80 stereo 16-bit frames
    sndfile, // sndfile-convert <make> in.wav FILE
};

// Bytes changed after the file was made: `value` written `offset` bytes
// after the first occurrence of `tag`.
struct patch {
    // A null tag means the file stays as the tool wrote it, which is the default for a case that
    // names no patch.
    const char* tag = nullptr;
    // Counted from the first byte of the tag itself, so in a WAV or AIFF chunk the 8 bytes of id
    // and size come before the fields. COMM's sampleSize lies 6 bytes into the chunk's body, after
    // 2 bytes of channels and 4 of frames, and its offset is therefore 8 + 6 = 14.
    std::size_t offset = 0;
    bytes value;
};

// What the located bytes are held against. ffmpeg's copy and sox's raw output are compared byte
// for byte, while libsndfile yields decoded values, so the located bytes have to be decoded first
// with as_sndfile_ints.
enum class reference {
    ffmpeg_copy,    // ffmpeg's packets, copied as they are in the file
    sndfile_values, // libsndfile's samples (integers), for files only it reads
    sox_integers,   // sox's integers of the same width and order, for files only it reads
};

// One file to make and what its header must be found to say. Designated initializers have to
// follow the order of these members, so a member moved here has to be moved in the rows of the
// table as well.
struct reader_case {
    const char* file;
    maker by;
    const char* make;
    patch changed = {};
    // Serves twice: it is handed to the reader as the container to read the file as, and it is the
    // container Guess has to find with nothing but the path.
    container in;
    sample_format format;
    std::uint16_t channels = 1;
    // Stays 0 where the row's header is expected to state no mask: the plain WAV headers, AIFF and
    // Sun audio.
    std::uint32_t channel_mask = 0;
    reference ref = reference::ffmpeg_copy;
};

// 0.01 seconds at 8000 Hz. The expected data length follows from it: a stereo 24-bit file holds 80
// * 2 * 3 = 480 bytes, a mono mu-law file 80 * 1 * 1 = 80.
constexpr std::int64_t frames = 80;
constexpr std::int64_t rate_hz = 8000;

using enum container;
using enum sample_coding;
using enum byte_order;

// The rows of one test share a directory, so each file name must be unique and must differ from
// in.wav, the common input. A nonzero channel_mask has one bit set for each channel of its row:
// 0x4 for one, 0x33 and 0x107 for four, 0x3F for six. A row with a patch states what the changed
// header says, not what the tool was asked to write.
const reader_case reader_cases[] = {
    // WAV
    {.file = "u8.wav", .by = maker::sox, .make = "-c 1 -e unsigned -b 8", .in = wav,
     .format = {.bits = 8, .coding = unsigned_int, .order = little}},
    {.file = "s16.wav", .by = maker::sox, .make = "-c 2 -b 16", .in = wav,
     .format = {.bits = 16, .coding = signed_int, .order = little}, .channels = 2},
    // sox writes WAVE_FORMAT_EXTENSIBLE past 16 bits and past two channels.
    {.file = "s24.wav", .by = maker::sox, .make = "-c 2 -b 24", .in = wav,
     .format = {.bits = 24, .coding = signed_int, .order = little}, .channels = 2,
     .channel_mask = 0x3},
    {.file = "s32.wav", .by = maker::sox, .make = "-c 1 -b 32", .in = wav,
     .format = {.bits = 32, .coding = signed_int, .order = little}, .channel_mask = 0x4},
    {.file = "f32.wav", .by = maker::sox, .make = "-c 2 -e floating-point -b 32", .in = wav,
     .format = {.bits = 32, .coding = ieee_float, .order = little}, .channels = 2},
    {.file = "f64.wav", .by = maker::sox, .make = "-c 1 -e floating-point -b 64", .in = wav,
     .format = {.bits = 64, .coding = ieee_float, .order = little}},
    {.file = "ulaw.wav", .by = maker::sox, .make = "-c 1 -e u-law", .in = wav,
     .format = {.bits = 8, .coding = mu_law, .order = little}},
    {.file = "alaw.wav", .by = maker::sox, .make = "-c 2 -e a-law", .in = wav,
     .format = {.bits = 8, .coding = a_law, .order = little}, .channels = 2},
    {.file = "quad.wav", .by = maker::sox, .make = "-c 4 -b 16", .in = wav,
     .format = {.bits = 16, .coding = signed_int, .order = little}, .channels = 4,
     .channel_mask = 0x33},
    // ffmpeg's extensible headers: the float SubFormat, and its own channel masks.
    {.file = "quad_f32.wav", .by = maker::ffmpeg, .make = "-ac 4 -c:a pcm_f32le", .in = wav,
     .format = {.bits = 32, .coding = ieee_float, .order = little}, .channels = 4,
     .channel_mask = 0x107},
    {.file = "six_s24.wav", .by = maker::ffmpeg, .make = "-ac 6 -c:a pcm_s24le", .in = wav,
     .format = {.bits = 24, .coding = signed_int, .order = little}, .channels = 6,
     .channel_mask = 0x3F},
    // wValidBitsPerSample (fmt chunk byte 26, after id and size) set to 20.
    {.file = "valid20.wav", .by = maker::sox, .make = "-c 2 -b 24",
     .changed = {.tag = "fmt ", .offset = 26, .value = le16(20)}, .in = wav,
     .format = {.bits = 24, .valid_bits = 20, .coding = signed_int, .order = little},
     .channels = 2, .channel_mask = 0x3},
    {.file = "rifx.wav", .by = maker::sox, .make = "-c 2 -b 16 -B", .in = wav,
     .format = {.bits = 16, .coding = signed_int, .order = big}, .channels = 2},
    // An extensible RIFX header, whose SubFormat sox writes in 16-bit fields.
    {.file = "rifx24.wav", .by = maker::sox, .make = "-c 2 -b 24 -B", .in = wav,
     .format = {.bits = 24, .coding = signed_int, .order = big}, .channels = 2,
     .channel_mask = 0x3, .ref = reference::sox_integers},
    {.file = "rf64.wav", .by = maker::ffmpeg, .make = "-rf64 always", .in = wav,
     .format = {.bits = 16, .coding = signed_int, .order = little}, .channels = 2},
    {.file = "bw64.wav", .by = maker::ffmpeg, .make = "-rf64 always",
     .changed = {.tag = "RF64", .offset = 0, .value = text("BW64")}, .in = wav,
     .format = {.bits = 16, .coding = signed_int, .order = little}, .channels = 2},
    // AIFF: signed integers, big-endian, 8-bit included.
    {.file = "s8.aiff", .by = maker::sox, .make = "-c 1 -b 8", .in = aiff,
     .format = {.bits = 8, .coding = signed_int, .order = big}},
    {.file = "s16.aiff", .by = maker::sox, .make = "-c 2 -b 16", .in = aiff,
     .format = {.bits = 16, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "s24.aiff", .by = maker::sox, .make = "-c 2 -b 24", .in = aiff,
     .format = {.bits = 24, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "s32.aiff", .by = maker::sox, .make = "-c 1 -b 32", .in = aiff,
     .format = {.bits = 32, .coding = signed_int, .order = big}},
    // COMM's sampleSize (byte 14 of the chunk) below the bytes each sample takes.
    {.file = "s20.aiff", .by = maker::sox, .make = "-c 2 -b 24",
     .changed = {.tag = "COMM", .offset = 14, .value = be16(20)}, .in = aiff,
     .format = {.bits = 24, .valid_bits = 20, .coding = signed_int, .order = big},
     .channels = 2},
    {.file = "s12.aiff", .by = maker::sox, .make = "-c 1 -b 16",
     .changed = {.tag = "COMM", .offset = 14, .value = be16(12)}, .in = aiff,
     .format = {.bits = 16, .valid_bits = 12, .coding = signed_int, .order = big}},
    // AIFF-C, every compression type of integers, floats and laws.
    {.file = "none.aifc", .by = maker::sox, .make = "-c 2 -b 16 -t aifc", .in = aiff,
     .format = {.bits = 16, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "twos.aifc", .by = maker::sox, .make = "-c 2 -b 16 -t aifc",
     .changed = {.tag = "NONE", .offset = 0, .value = text("twos")}, .in = aiff,
     .format = {.bits = 16, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "in24.aifc", .by = maker::sox, .make = "-c 2 -b 24 -t aifc",
     .changed = {.tag = "NONE", .offset = 0, .value = text("in24")}, .in = aiff,
     .format = {.bits = 24, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "in32.aifc", .by = maker::sox, .make = "-c 1 -b 32 -t aifc",
     .changed = {.tag = "NONE", .offset = 0, .value = text("in32")}, .in = aiff,
     .format = {.bits = 32, .coding = signed_int, .order = big}},
    {.file = "sowt.aifc", .by = maker::ffmpeg, .make = "-c:a pcm_s16le -f aiff", .in = aiff,
     .format = {.bits = 16, .coding = signed_int, .order = little}, .channels = 2},
    {.file = "fl32.aifc", .by = maker::ffmpeg, .make = "-c:a pcm_f32be -f aiff", .in = aiff,
     .format = {.bits = 32, .coding = ieee_float, .order = big}, .channels = 2},
    {.file = "fl64.aifc", .by = maker::ffmpeg, .make = "-c:a pcm_f64be -f aiff", .in = aiff,
     .format = {.bits = 64, .coding = ieee_float, .order = big}, .channels = 2},
    {.file = "ulaw.aifc", .by = maker::ffmpeg, .make = "-c:a pcm_mulaw -f aiff", .in = aiff,
     .format = {.bits = 8, .coding = mu_law, .order = big}, .channels = 2},
    {.file = "alaw.aifc", .by = maker::ffmpeg, .make = "-c:a pcm_alaw -f aiff", .in = aiff,
     .format = {.bits = 8, .coding = a_law, .order = big}, .channels = 2},
    // libsndfile's own: '42n1' and '23ni' for little-endian 24 and 32 bits,
    // 'FL32'/'FL64' for floats, 'ulaw'/'alaw' with a sample size of 8.
    {.file = "sf_le24.aifc", .by = maker::sndfile, .make = "-pcm24 -endian=little", .in = aiff,
     .format = {.bits = 24, .coding = signed_int, .order = little}, .channels = 2,
     .ref = reference::sndfile_values},
    {.file = "sf_le32.aifc", .by = maker::sndfile, .make = "-pcm32 -endian=little", .in = aiff,
     .format = {.bits = 32, .coding = signed_int, .order = little}, .channels = 2,
     .ref = reference::sndfile_values},
    {.file = "sf_f32.aifc", .by = maker::sndfile, .make = "-float32", .in = aiff,
     .format = {.bits = 32, .coding = ieee_float, .order = big}, .channels = 2},
    {.file = "sf_f64.aifc", .by = maker::sndfile, .make = "-float64", .in = aiff,
     .format = {.bits = 64, .coding = ieee_float, .order = big}, .channels = 2},
    {.file = "sf_ulaw.aifc", .by = maker::sndfile, .make = "-ulaw", .in = aiff,
     .format = {.bits = 8, .coding = mu_law, .order = big}, .channels = 2},
    {.file = "sf_alaw.aifc", .by = maker::sndfile, .make = "-alaw", .in = aiff,
     .format = {.bits = 8, .coding = a_law, .order = big}, .channels = 2},
    // Sun/NeXT audio: big-endian, signed integers.
    {.file = "s8.au", .by = maker::sox, .make = "-c 1 -e signed -b 8", .in = au,
     .format = {.bits = 8, .coding = signed_int, .order = big}},
    {.file = "s16.au", .by = maker::sox, .make = "-c 2 -b 16", .in = au,
     .format = {.bits = 16, .coding = signed_int, .order = big}, .channels = 2},
    // A data size never written (a pipe's): the samples run to the end.
    {.file = "open.au", .by = maker::sox, .make = "-c 2 -b 16",
     .changed = {.tag = ".snd", .offset = 8, .value = test::be32(0xFFFFFFFF)}, .in = au,
     .format = {.bits = 16, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "s24.au", .by = maker::sox, .make = "-c 1 -b 24", .in = au,
     .format = {.bits = 24, .coding = signed_int, .order = big}},
    {.file = "s32.snd", .by = maker::sox, .make = "-c 2 -b 32 -t au", .in = au,
     .format = {.bits = 32, .coding = signed_int, .order = big}, .channels = 2},
    {.file = "f32.au", .by = maker::sox, .make = "-c 1 -e floating-point -b 32", .in = au,
     .format = {.bits = 32, .coding = ieee_float, .order = big}},
    {.file = "f64.au", .by = maker::sox, .make = "-c 1 -e floating-point -b 64", .in = au,
     .format = {.bits = 64, .coding = ieee_float, .order = big}},
    {.file = "ulaw.au", .by = maker::sox, .make = "-c 1 -e u-law", .in = au,
     .format = {.bits = 8, .coding = mu_law, .order = big}},
    {.file = "alaw.au", .by = maker::sox, .make = "-c 2 -e a-law", .in = au,
     .format = {.bits = 8, .coding = a_law, .order = big}, .channels = 2},
};

// The command passes through the shell, which splits the options in a row's make string into
// separate arguments. The result is 0 when the command succeeds, which is what make() asserts.
int run(const std::string& command) { return std::system(command.c_str()); }

// The path is fixed when the tests are built. CMake leaves a value with NOTFOUND in it for a
// program it could not find; the second check covers a path that was right at build time but has
// no file behind it now.
bool have_sndfile_convert() {
    return std::string_view(SNDFILE_CONVERT_EXECUTABLE).find("NOTFOUND") == std::string_view::npos &&
           std::filesystem::exists(SNDFILE_CONVERT_EXECUTABLE);
}

// Writes the first `tag` of the file over with the patch's bytes.
void apply(const patch& change, const std::string& path) {
    // Cases without a patch leave here, before the file is read or written again.
    if (change.tag == nullptr) return;
    bytes content = test::read_file(path);
    const bytes needle = text(change.tag);
    // The first match is taken, and the search runs over the whole file, samples included. The
    // tags in use stand in the header, ahead of the samples, so the header's own field is the one
    // reached.
    const auto at = std::search(content.begin(), content.end(), needle.begin(), needle.end());
    // A tag that is absent fails the case here, before the end iterator could be used as a
    // position. ASSERT macros return without a value, which is why this function and make() return
    // void.
    ASSERT_NE(at, content.end()) << change.tag;
    // The bytes are overwritten in place, so the file keeps its length and each later offset stays
    // true. The copy checks no bounds: offset plus the size of value must fit between the tag and
    // the end of the file.
    std::copy(change.value.begin(), change.value.end(),
              at + static_cast<std::ptrdiff_t>(change.offset));
    test::write_file(path, content);
}

// Makes the case's file in dir.
void make(const reader_case& c, const test::temp_dir& dir) {
    const std::string out = dir.file(c.file);
    const std::string in = dir.file("in.wav");
    // The input is made once for each directory and then shared by the later cases. The ffmpeg and
    // sndfile branches below read it, so this has to come before the switch.
    if (!std::filesystem::exists(in)) {
        // Two 16-bit channels with a tone each. This is why the ffmpeg and sndfile rows without an
        // -ac option expect two channels.
        ASSERT_EQ(test::run_sox("-q -n -r 8000 -c 2 -b 16 " + in + " synth 0.01 sine 300 sine 500"), 0);
    }
    switch (c.by) {
    case maker::sox:
        // The row's options stand between the null input and the output name, so sox applies them
        // to the file it writes. Four tones are given because the widest sox row, quad.wav, has
        // four channels.
        ASSERT_EQ(test::run_sox("-q -n -r 8000 " + std::string(c.make) + " " + out +
                                " synth 0.01 sine 300 sine 500 sine 700 sine 900"),
                  0);
        break;
    case maker::ffmpeg:
        // Options placed after the input apply to the output. Where a row names no codec, as with
        // rf64.wav, ffmpeg's default for WAV applies, which is signed 16-bit little-endian.
        ASSERT_EQ(test::run_ffmpeg("-i " + in + " " + c.make + " " + out), 0);
        break;
    case maker::sndfile:
        ASSERT_EQ(run(std::string(SNDFILE_CONVERT_EXECUTABLE) + " " + c.make + " " + in + " " + out),
                  0);
        break;
    }
    // The patch goes in last, once the tool has closed the file and before anything reads it. The
    // tool used as reference afterwards therefore reads the same changed header as the readers do.
    apply(c.changed, out);
}

// Runs the two steps of a read, header first and then the samples' place, with the container given
// instead of detected. A refusal comes out as a sonmira_error, and the test of refused files
// relies on it passing through here.
source_data located(const std::string& path, container as) {
    file_stream source = file_stream::open_read(path);
    return locate_source_data(read_source(source, as), as, path);
}

bytes slice(const bytes& file, std::int64_t offset, std::int64_t length) {
    // A range outside the file gives an empty result instead of iterators past the end. A wrong
    // offset or length then shows up as a failed comparison with the reference and not as
    // undefined behaviour.
    if (offset < 0 || length < 0 || offset + length > static_cast<std::int64_t>(file.size()))
        return {};
    return bytes(file.begin() + offset, file.begin() + offset + length);
}

// The located samples as libsndfile's integers (scaled to 32 bits).
std::vector<int> as_sndfile_ints(const bytes& samples, const sample_format& format) {
    // The width must be 1 to 4 bytes: at 0 the loop would not advance, and above 4 the shift below
    // would be negative. The rows that come here have 24 and 32 bits.
    const int width = sample_bytes(format);
    std::vector<int> values;
    // The condition asks for a whole sample, so stray bytes at the end are left out instead of
    // being read past.
    for (std::size_t at = 0; at + static_cast<std::size_t>(width) <= samples.size(); at += width) {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            // Bytes are taken from the most significant down: first to last in big-endian order,
            // last to first in little-endian. The little-endian 24-bit sample 01 02 03 is read as
            // 03, 02, 01 and builds 0x030201.
            const int from = format.order == big ? i : width - 1 - i;
            value = value << 8 | samples[at + static_cast<std::size_t>(from)];
        }
        // Moves the sample to the top of 32 bits, as libsndfile does when it reads integers. With
        // 24 bits the shift is 8, so 0x030201 becomes 0x03020100. The sample's sign bit lands in
        // bit 31, so no separate sign extension is needed: FF FF FF becomes 0xFFFFFF00, which is
        // -256.
        values.push_back(static_cast<int>(value << (32 - 8 * width)));
    }
    return values;
}

// Makes the file, then checks it three ways: what the header is read to say, whether the located
// bytes are the samples another program finds, and whether Guess agrees. The middle step catches
// an offset that is wrong even though the length is right.
void expect_read_as_made(const reader_case& c, const test::temp_dir& dir) {
    make(c, dir);
    const std::string path = dir.file(c.file);

    const source_data data = located(path, c.in);
    EXPECT_TRUE(data.has_header);
    EXPECT_EQ(data.format, c.format);
    EXPECT_EQ(data.channels, c.channels);
    EXPECT_EQ(data.channel_mask, c.channel_mask);
    EXPECT_EQ(data.sample_rate_hz, rate_hz);
    // The length comes from the frames made and not from the header's size field. That matters for
    // open.au, whose size field says 0xFFFFFFFF: the reader must still arrive at 80 * 2 * 2 = 320
    // bytes.
    EXPECT_EQ(data.length, frames * c.channels * sample_bytes(c.format));

    const bytes samples = slice(test::read_file(path), data.offset, data.length);
    // With the codec set to copy, ffmpeg writes the packets unconverted. The name s16le picks a
    // raw output without a header and changes no sample, so the same command serves 24-bit, float,
    // law and big-endian rows.
    if (c.ref == reference::ffmpeg_copy) {
        const std::string copy = dir.file(std::string(c.file) + ".copy");
        ASSERT_EQ(test::run_ffmpeg("-i " + path + " -c:a copy -f s16le " + copy), 0);
        EXPECT_TRUE(samples == test::read_file(copy)) << "not the bytes ffmpeg finds";
    } else if (c.ref == reference::sox_integers) {
        // sox decodes and encodes again here, so width and byte order must be those of the row for
        // the bytes to come out equal. The order has to be spelled out, since raw output has no
        // header to state it.
        const std::string copy = dir.file(std::string(c.file) + ".raw");
        ASSERT_EQ(test::run_sox("-q " + path + " -t raw -e signed -b " +
                                std::to_string(c.format.bits) +
                                (c.format.order == big ? " -B " : " -L ") + copy),
                  0);
        EXPECT_TRUE(samples == test::read_file(copy)) << "not the samples sox reads";
    } else {
        // libsndfile gives values instead of bytes, so both sides are compared as integers scaled
        // to 32 bits. Its error text is shown when it cannot open the file, which tells that apart
        // from a wrong offset.
        const test::sndfile_view view = test::read_with_sndfile(path);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(as_sndfile_ints(samples, c.format), view.samples);
    }

    // Guess states the same.
    const guess_result guess = guess_source(path);
    EXPECT_EQ(guess.found, c.in);
    EXPECT_EQ(guess.src_container, c.in);
    // The guessed format is optional, and an empty optional equals no format, so this also fails
    // when Guess states none. The channel mask is compared for the reader above but not for Guess.
    EXPECT_EQ(guess.format, c.format);
    EXPECT_EQ(guess.channels, c.channels);
    EXPECT_EQ(guess.order, c.format.order);
    EXPECT_EQ(guess.rate_hz, rate_hz);
    EXPECT_TRUE(guess.unsupported_format.empty());
}

// The rows made by sndfile-convert are passed over here and taken by the next test, so a machine
// without that program still runs all the others.
TEST(source_readers, each_format_sox_and_ffmpeg_write_is_located_and_stated) {
    test::temp_dir dir;
    for (const reader_case& c : reader_cases) {
        if (c.by == maker::sndfile) continue;
        SCOPED_TRACE(c.file);
        expect_read_as_made(c, dir);
    }
}

// Skipping ends this test alone. Both tests use the same table and the same checks, so a new row
// joins the right one through its maker.
TEST(source_readers, each_format_libsndfile_writes_is_located_and_stated) {
    if (!have_sndfile_convert()) GTEST_SKIP() << "sndfile-convert is missing";
    test::temp_dir dir;
    for (const reader_case& c : reader_cases) {
        if (c.by != maker::sndfile) continue;
        SCOPED_TRACE(c.file);
        expect_read_as_made(c, dir);
    }
}

// ---- what no setting moves ---------------------------------------------------

struct refused_case {
    const char* file;
    maker by;
    const char* make;
    patch changed = {};
    container in;
    // The exact text of the error's detail, compared in full, so a change of wording in the
    // readers has to be made here too.
    const char* named; // the unsupported_format detail
    bool samples_movable = false; // refused for its channels alone
};

const refused_case refused_cases[] = {
    {.file = "ima.wav", .by = maker::sox, .make = "-c 1 -e ima-adpcm", .in = wav,
     .named = "IMA ADPCM"},
    {.file = "ms.wav", .by = maker::sox, .make = "-c 1 -e ms-adpcm", .in = wav,
     .named = "MS ADPCM"},
    {.file = "gsm.wav", .by = maker::sox, .make = "-c 1 -e gsm-full-rate", .in = wav,
     .named = "GSM 6.10"},
    {.file = "ima4.aifc", .by = maker::ffmpeg, .make = "-c:a adpcm_ima_qt -f aiff", .in = aiff,
     .named = "IMA ADPCM"},
    // An AIFF-C type nobody names: its four characters.
    {.file = "qdm2.aifc", .by = maker::sox, .make = "-c 1 -b 16 -t aifc",
     .changed = {.tag = "NONE", .offset = 0, .value = text("QDM2")}, .in = aiff,
     .named = "compression 'QDM2'"},
    // The encoding field (byte 12) of a Sun header: G.721, then one unknown.
    {.file = "g721.au", .by = maker::sox, .make = "-c 1 -e u-law",
     .changed = {.tag = ".snd", .offset = 12, .value = test::be32(23)}, .in = au,
     .named = "G.721 ADPCM"},
    {.file = "odd.au", .by = maker::sox, .make = "-c 1 -e u-law",
     .changed = {.tag = ".snd", .offset = 12, .value = test::be32(200)}, .in = au,
     .named = "Sun audio encoding 200"},
    // Widths no sample of the engine takes, and channel counts past its limit.
    {.file = "f16.wav", .by = maker::sox, .make = "-c 1 -e floating-point -b 32",
     .changed = {.tag = "fmt ", .offset = 22, .value = le16(16)}, .in = wav,
     .named = "16-bit float"},
    {.file = "ch65.wav", .by = maker::sox, .make = "-c 1 -b 16",
     .changed = {.tag = "fmt ", .offset = 10, .value = le16(65)}, .in = wav,
     .named = "65 channels", .samples_movable = true},
    {.file = "ch0.au", .by = maker::sox, .make = "-c 1 -b 16",
     .changed = {.tag = ".snd", .offset = 20, .value = test::be32(0)}, .in = au,
     .named = "0 channels", .samples_movable = true},
};

TEST(source_readers, codecs_and_what_the_engine_cannot_move_are_refused_by_name) {
    test::temp_dir dir;
    for (const refused_case& c : refused_cases) {
        SCOPED_TRACE(c.file);
        // Builds a reader_case with just the members make() reads. The format is left at its
        // default, as the file's samples are not compared in this test.
        make({.file = c.file, .by = c.by, .make = c.make, .changed = c.changed, .in = c.in}, dir);
        const std::string path = dir.file(c.file);
        try {
            located(path, c.in);
            // Reached when nothing was thrown. Without it a file that is wrongly accepted would
            // pass unnoticed, since the expectations on the error stand in the catch block.
            ADD_FAILURE() << "located";
        } catch (const sonmira_error& error) {
            EXPECT_EQ(error.kind(), error_kind::unsupported_format);
            EXPECT_EQ(error.detail(), c.named);
            EXPECT_EQ(error.path(), path);
        }
        const guess_result guess = guess_source(path);
        EXPECT_EQ(guess.found, c.in);
        // Guess returns a result where the reader throws. For a codec it gives no format and names
        // what is unsupported. For ch65.wav and ch0.au the samples themselves can be moved, so it
        // gives the format and leaves unsupported_format empty.
        EXPECT_EQ(guess.format.has_value(), c.samples_movable);
        EXPECT_EQ(guess.unsupported_format.empty(), c.samples_movable);
    }
}

// ---- a header against the conversion ----------------------------------------------

TEST(source_readers, a_header_is_checked_against_the_conversion_but_not_its_byte_order) {
    // The header is filled in by hand as four channels of unsigned 8-bit samples. Each case below
    // changes what the conversion expects and leaves this side alone, so one difference is tested
    // at a time.
    source_data data;
    data.has_header = true;
    data.format = {.bits = 8, .coding = unsigned_int, .order = little};
    data.channels = 4;
    struct match_case {
        const char* label;
        sample_format expected;
        std::optional<source_layout> layout;
        // 0 means that no count was chosen. The layout then decides, and with no layout either,
        // whatever count the header states is accepted. So a stereo layout with 0 is refused
        // against four channels, while the same layout with 4 matches.
        std::uint16_t src_channels;
        bool matches;
    };
    const match_case cases[] = {
        {"same", {.bits = 8, .coding = unsigned_int}, std::nullopt, 4, true},
        // Each container states its own byte order.
        {"the other byte order", {.bits = 8, .coding = unsigned_int, .order = big},
         std::nullopt, 4, true},
        {"channels not chosen", {.bits = 8, .coding = unsigned_int}, std::nullopt, 0, true},
        // Taken as signed, an 8-bit WAV would get no sign flip.
        {"signed where the header says unsigned", {.bits = 8, .coding = signed_int},
         std::nullopt, 4, false},
        {"other width", {.bits = 16, .coding = unsigned_int}, std::nullopt, 4, false},
        {"a law where integers are", {.bits = 8, .coding = mu_law}, std::nullopt, 4, false},
        {"other channel count", {.bits = 8, .coding = unsigned_int}, std::nullopt, 6, false},
        {"a stereo layout", {.bits = 8, .coding = unsigned_int}, source_layout::stereo, 0, false},
        // src_channels counts before a layout.
        {"src_channels before the layout", {.bits = 8, .coding = unsigned_int},
         source_layout::stereo, 4, true},
    };
    for (const match_case& c : cases) {
        SCOPED_TRACE(c.label);
        conversion how;
        how.src_format = c.expected;
        how.src_layout = c.layout;
        how.src_channels = c.src_channels;
        if (c.matches) {
            // A match is shown by the absence of an exception, and the case ends there; the block
            // below is for the cases that must be refused.
            EXPECT_NO_THROW(check_source_matches(data, how, "x.wav"));
            continue;
        }
        try {
            check_source_matches(data, how, "x.wav");
            ADD_FAILURE() << "matched";
        } catch (const sonmira_error& error) {
            EXPECT_EQ(error.kind(), error_kind::format_mismatch);
            EXPECT_EQ(error.path(), "x.wav");
        }
    }
    // Float and integers of one width are no match either way.
    data.format = {.bits = 32, .coding = ieee_float, .order = little};
    conversion integers;
    integers.src_format = {.bits = 32, .coding = signed_int};
    EXPECT_THROW(check_source_matches(data, integers, "x.wav"), sonmira_error);
}

// ---- one description, two views ---------------------------------------------------

struct description_case {
    const char* name;
    bytes file;
    container type;
    // When false, the format, rate, counts and offsets are not compared for the description, as
    // the header gave none to compare. The chunk list and the errors still are.
    bool format_found = true;
    sample_format format = {}; // where stated and movable
    // When this is filled, the description's format is not compared, since a codec has no movable
    // format to state.
    std::string unsupported = {};
    std::uint32_t channels = 1;
    std::int64_t rate_hz = 44100;
    std::int64_t data_offset = 0;
    std::int64_t data_length = 0;
    // This and ssnd_frames are set when the two chunks disagree and stay at -1 otherwise. The
    // 'sowt' row states 1 frame in COMM and its 6 bytes hold 6 / (2 * 3) = 1, so both remain -1.
    // In the row before, COMM says 10 and 8 bytes of mono 16-bit samples hold 4, so both are
    // reported.
    std::int64_t comm_frames = -1;
    std::int64_t ssnd_frames = -1;
    // Four-character ids in the order they stand in the file. Sun headers have no chunks, so their
    // rows leave the list empty.
    std::vector<std::string> chunks = {};
    std::optional<error_kind> format_error = {}; // Guess refuses for it
    std::optional<error_kind> refusal = {};      // the check refuses for it
    std::string refusal_detail = {};
};

// What a header says is made once; Guess and the check before a run each
// take their part, and refuse in their own order.
TEST(source_description, one_description_holds_what_guess_and_the_check_each_take) {
    using test::be32;
    using test::concat;
    using test::counting_bytes;
    using test::le32;
    // The numbers beside the pieces are byte offsets in the file. In the first row 36 bytes of
    // RIFF and fmt, 10 of bext and 8 of the data chunk's head put the samples at 54. The damaged
    // WAV shows the two views differing: Guess reports the damaged format, the check the absent
    // samples. The cut-off Sun header is refused by the check, while Guess returns a result
    // without a format.
    const description_case cases[] = {
        {.name = "a WAV with chunks before and after its data",
         .file = concat({test::wav_header({.channels = 2, .data_bytes = 4,
                                           .before_data = concat({text("bext"), le32(2),
                                                                  bytes{0, 0}})}), // 36
                         counting_bytes(4),                                        // 54
                         text("LIST"), le32(4), text("INFO")}),                    // 58
         .type = wav,
         .format = {.bits = 16, .coding = signed_int, .order = little},
         .channels = 2, .data_offset = 54, .data_length = 4,
         .chunks = {"fmt ", "bext", "data", "LIST"}},
        // The search finds "fmt " with a size no chunk can have, and no "data".
        {.name = "a WAV whose format is lost in damage and whose data are absent",
         .file = concat({text("RIFF"), le32(0), text("WAVE"), // 0
                         text("JUNK"), le32(1000),            // 12: past the end
                         text("fmt "), le32(5000),            // 20
                         bytes(8, 1)}),                       // 28
         .type = wav, .format_found = false, .chunks = {"JUNK"},
         .format_error = error_kind::damaged_header, .refusal = error_kind::no_sample_data},
        {.name = "an AIFF whose SSND holds fewer frames than COMM states",
         .file = concat({test::aiff_header({.frames = 10, .data_bytes = 8}), // SSND at 38
                         counting_bytes(8)}),                                 // 54
         .type = aiff,
         .format = {.bits = 16, .coding = signed_int, .order = big},
         .data_offset = 54, .data_length = 8, .comm_frames = 10, .ssnd_frames = 4,
         .chunks = {"COMM", "SSND"}},
        {.name = "an AIFF-C 'sowt' of 20-bit samples",
         .file = concat({test::aiff_header({.channels = 2, .frames = 1, .bits = 20,
                                            .data_bytes = 6, .compression = "sowt"}),
                         counting_bytes(6)}), // 72
         .type = aiff,
         .format = {.bits = 24, .valid_bits = 20, .coding = signed_int, .order = little},
         .channels = 2, .data_offset = 72, .data_length = 6,
         .chunks = {"FVER", "COMM", "SSND"}},
        {.name = "a Sun header naming G.721",
         .file = concat({text(".snd"), be32(24), be32(4), be32(23), be32(8000), be32(1),
                         counting_bytes(4)}),
         .type = au, .unsupported = "G.721 ADPCM", .rate_hz = 8000,
         .data_offset = 24, .data_length = 4,
         .refusal = error_kind::unsupported_format, .refusal_detail = "G.721 ADPCM"},
        {.name = "a Sun header of 65 channels",
         .file = concat({text(".snd"), be32(24), be32(4), be32(3), be32(8000), be32(65),
                         counting_bytes(4)}),
         .type = au,
         .format = {.bits = 16, .coding = signed_int, .order = big},
         .channels = 65, .rate_hz = 8000, .data_offset = 24, .data_length = 4,
         .refusal = error_kind::unsupported_format, .refusal_detail = "65 channels"},
        {.name = "a Sun header cut off",
         .file = concat({text(".snd"), be32(24)}),
         .type = au, .format_found = false, .refusal = error_kind::damaged_header},
    };
    test::temp_dir dir;
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is written over for each case and has no extension, so the container comes
        // from the row and not from the name.
        const std::string path = dir.file("source");
        test::write_file(path, c.file);
        file_stream source = file_stream::open_read(path);
        // The file is read once. The description, Guess and the check below all work from this one
        // reading, so a difference between them comes from how each takes it and not from a second
        // read.
        const source_reading reading = read_source(source, c.type);
        const source_description d = describe_source(reading.header, path);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.format_found, c.format_found);
        if (c.format_found) {
            if (c.unsupported.empty()) {
                EXPECT_EQ(d.format, c.format);
            }
            EXPECT_EQ(d.unsupported, c.unsupported);
            EXPECT_EQ(d.channels, c.channels);
            EXPECT_EQ(d.rate_hz, c.rate_hz);
            EXPECT_EQ(d.data_offset, c.data_offset);
            EXPECT_EQ(d.data_length, c.data_length);
            EXPECT_EQ(d.comm_frames, c.comm_frames);
            EXPECT_EQ(d.ssnd_frames, c.ssnd_frames);
        }
        std::vector<std::string> ids;
        // The id is taken as exactly four characters, which needs no terminator and keeps the
        // trailing space of "fmt ".
        for (const chunk_entry& chunk : d.chunks) ids.emplace_back(chunk.id, 4);
        EXPECT_EQ(ids, c.chunks);
        // Presence is compared first, and the kinds are compared only when both sides hold an
        // error, so an empty optional is not dereferenced.
        EXPECT_EQ(d.format_error.has_value(), c.format_error.has_value());
        if (d.format_error && c.format_error) {
            EXPECT_EQ(d.format_error->kind(), *c.format_error);
        }

        // Guess's view.
        try {
            const guess_result guess = guess_from_header(reading.header, path);
            // Guess returned, so the row must not expect an error from it. The reverse is asserted
            // in the catch block, before the expected kind is read from the optional.
            EXPECT_FALSE(c.format_error) << "guessed";
            EXPECT_EQ(guess.found, c.type);
            EXPECT_EQ(guess.no_format_description, !c.format_found);
            EXPECT_EQ(guess.unsupported_format, c.unsupported);
        } catch (const sonmira_error& error) {
            ASSERT_TRUE(c.format_error) << "refused";
            EXPECT_EQ(error.kind(), *c.format_error);
            EXPECT_EQ(error.path(), path);
        }
        // The check's view.
        try {
            const source_data data = locate_source_data(reading, c.type, path);
            // Rows with a refusal must not get this far. For those located, the values are held
            // against the same members of the row as the description was, so the two cannot drift
            // apart unnoticed.
            EXPECT_FALSE(c.refusal) << "located";
            EXPECT_EQ(data.format, c.format);
            EXPECT_EQ(data.channels, c.channels);
            EXPECT_EQ(data.offset, c.data_offset);
            EXPECT_EQ(data.length, c.data_length);
            EXPECT_EQ(data.comm_frames, c.comm_frames);
            EXPECT_EQ(data.ssnd_frames, c.ssnd_frames);
        } catch (const sonmira_error& error) {
            // A refusal the row does not expect ends the whole test here, because the lines below
            // dereference the expected kind.
            ASSERT_TRUE(c.refusal) << "refused";
            EXPECT_EQ(error.kind(), *c.refusal);
            EXPECT_EQ(error.detail(), c.refusal_detail);
            EXPECT_EQ(error.path(), path);
        }
    }
}

} // namespace
} // namespace sonmira
