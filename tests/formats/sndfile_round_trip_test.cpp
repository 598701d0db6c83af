/*
 * Checks this program's WAV and AIFF code against libsndfile in both directions, so that a mistake
 * shared by our writer and our reader can't hide. One test writes a header and samples with our
 * code and compares what libsndfile then reports; the other lets libsndfile write the file and
 * compares what our readers report. Both walk a table of cases, and each case goes through a file
 * in a temporary directory whose writer has finished before the reader opens it. The second test
 * also goes back to the raw bytes, since a plausible offset in a record proves nothing until the
 * samples are found there.
 */
#include "aifftools.h"
#include "file_stream.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "wavetools.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;

// Our headers with sample data behind them, read by libsndfile.
struct written_case {
    const char* name;
    bool aiff;
    std::uint16_t channels;
    std::uint16_t bits;
    std::int32_t rate_hz;
    bytes samples;          // in the container's byte order
    int subtype;            // what libsndfile must see
    // Size of samples divided by channels times bytes per sample: 400 / (2 * 2), 300 / (1 * 3) and
    // 600 / (2 * 3) all give 100.
    std::int64_t frames;
    std::vector<int> first; // the first samples as libsndfile scales them
};

TEST(sndfile_round_trip, libsndfile_reads_our_headers) {
    // libsndfile puts the sample in the top bits of a 32-bit int. The bytes 01 02 are 0x0201 in a
    // WAV file and come back as 0x02010000; in an AIFF file they are 0x0102 and come back as
    // 0x01020000. A wrong byte order therefore shows in the first value.
    const written_case cases[] = {
        {"WAV 16-bit stereo 44100 Hz", false, 2, 16, 44100, test::counting_bytes(400, 1),
         SF_FORMAT_PCM_16, 100, {0x02010000, 0x04030000}},
        {"WAV 24-bit mono 48000 Hz", false, 1, 24, 48000, test::counting_bytes(300, 1),
         SF_FORMAT_PCM_24, 100, {0x03020100, 0x06050400}},
        {"WAV with no data", false, 2, 16, 22050, {}, SF_FORMAT_PCM_16, 0, {}},
        {"AIFF 16-bit stereo 44100 Hz", true, 2, 16, 44100, test::counting_bytes(400, 1),
         SF_FORMAT_PCM_16, 100, {0x01020000, 0x03040000}},
        {"AIFF 24-bit stereo 96000 Hz", true, 2, 24, 96000, test::counting_bytes(600, 1),
         SF_FORMAT_PCM_24, 100, {0x01020300, 0x04050600}},
        {"AIFF with no data", true, 1, 16, 8000, {}, SF_FORMAT_PCM_16, 0, {}},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.aiff ? "ours.aif" : "ours.wav");
        {
            // The inner block destroys the stream before libsndfile opens the same path.
            file_stream out = file_stream::create(path);
            // One length serves both the header and the write below, so the size the header states
            // is the size that follows it; with no samples both are 0.
            const auto length = static_cast<std::uint32_t>(c.samples.size());
            if (c.aiff)
                write_aiff_header(out, {.channels = c.channels,
                                        .sample_rate = c.rate_hz,
                                        .bytes_per_sample = static_cast<std::uint16_t>(c.bits / 8),
                                        .sample_size = c.bits,
                                        .data_bytes = length});
            else
                write_wave_header(out, {.channels = c.channels,
                                        .sample_rate = static_cast<std::uint32_t>(c.rate_hz),
                                        .bits = c.bits,
                                        .valid_bits = c.bits,
                                        .data_bytes = length});
            out.write_all(c.samples.data(), length);
        }
        const test::sndfile_view view = test::read_with_sndfile(path);
        // A failed ASSERT leaves the whole test, skipping the remaining cases; the EXPECTs below
        // let a case report every mismatch.
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, c.aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV);
        EXPECT_EQ(view.subtype, c.subtype);
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.sample_rate, c.rate_hz);
        EXPECT_EQ(view.frames, c.frames);
        // Guards the indexing in the loop. The cases without data have an empty first, so they
        // pass here and compare nothing.
        ASSERT_GE(view.samples.size(), c.first.size());
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(view.samples[i], c.first[i]);
    }
}

// Files libsndfile writes, read by our readers. Their comment text holds
// every tag we look for, in a chunk before the sample data.
struct peer_case {
    const char* name;
    int format;
    int channels;
    int bits;
    int rate_hz;
    // The WAV cases leave it empty and it isn't compared for them.
    std::string compression; // AIFF only
    bytes first_sample_bytes; // the first frame as stored
};

// No byte value repeats within either list, so swapped or shifted bytes can't match by chance.
const std::vector<int> peer_samples = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
const std::vector<int> peer_samples_24 = {0x010203, 0x040506, 0x070809, 0x0A0B0C};
const std::string tag_words = "fmt data COMM SSND";

TEST(sndfile_round_trip, our_readers_read_libsndfile_files) {
    const peer_case cases[] = {
        {"WAV 16-bit stereo with a LIST chunk", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16, 44100,
         "", {0x02, 0x01, 0x04, 0x03}},
        {"WAV 24-bit mono with a LIST chunk", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 24, 48000, "",
         {0x03, 0x02, 0x01}},
        {"AIFF 16-bit stereo with an ANNO chunk", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 16, 22050,
         "NONE", {0x01, 0x02, 0x03, 0x04}},
        {"AIFF 24-bit mono with an ANNO chunk", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 24, 96000,
         "NONE", {0x01, 0x02, 0x03}},
        {"AIFF-C 'sowt' 16-bit stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 2,
         16, 44100, "sowt", {0x02, 0x01, 0x04, 0x03}},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The format also carries the subtype and, for 'sowt', the byte order, so only the masked
        // container type can be compared.
        const bool aiff = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
        const std::string path = dir.file(aiff ? "peer.aif" : "peer.wav");
        const auto& samples = c.bits == 24 ? peer_samples_24 : peer_samples;
        test::write_with_sndfile(path, c.format, c.channels, c.rate_hz, samples, c.bits,
                                 {{SF_STR_COMMENT, tag_words}});
        // Both lists come to 12 bytes: 6 samples of 2 bytes or 4 of 3. That is even, so no pad
        // byte follows the samples.
        const std::int64_t length_bytes =
            static_cast<std::int64_t>(samples.size()) * (c.bits / 8);

        file_stream stream = file_stream::open_read(path);
        std::int64_t offset = 0;
        if (aiff) {
            ASSERT_TRUE(is_aiff(stream));
            aiff_info info;
            read_aiff_info(stream, info);
            EXPECT_EQ(info.channels, c.channels);
            EXPECT_EQ(info.bits, c.bits);
            EXPECT_EQ(info.sample_rate, c.rate_hz);
            EXPECT_EQ(info.data_length, length_bytes);
            EXPECT_EQ(info.compression, c.compression);
            offset = info.data_offset;
        } else {
            ASSERT_NE(wave_container_of(stream), wave_container::none);
            wave_format format;
            read_wave_format(stream, format);
            // 1 is the plain PCM code, expected for 24 bits as well as 16.
            EXPECT_EQ(format.format_tag, 1);
            EXPECT_EQ(format.channels, c.channels);
            EXPECT_EQ(format.bits, c.bits);
            EXPECT_EQ(format.sample_rate, static_cast<std::uint32_t>(c.rate_hz));
            wave_data data;
            read_wave_data(stream, data);
            EXPECT_EQ(data.chunk_size, length_bytes);
            offset = data.data_offset;
        }
        // The offset must lead to the samples, and they must end the file.
        const bytes file = test::read_file(path);
        // Catches a reader that found no sample data and left the offset at zero.
        ASSERT_GT(offset, 0);
        EXPECT_EQ(offset + length_bytes, static_cast<std::int64_t>(file.size()));
        // Keeps the iterators below inside the file's bytes; going past the end would be undefined
        // behaviour.
        ASSERT_LE(offset + static_cast<std::int64_t>(c.first_sample_bytes.size()),
                  static_cast<std::int64_t>(file.size()));
        EXPECT_EQ(bytes(file.begin() + offset,
                        file.begin() + offset +
                            static_cast<std::int64_t>(c.first_sample_bytes.size())),
                  c.first_sample_bytes);
    }
}

} // namespace
} // namespace sonmira
