// Sources past 2 GiB, where any 32-bit position, size or count would wrap.
// The sources are sparse: a few known bytes around the 2 GiB mark and at
// the end, holes elsewhere. Each output is written whole, checked at those
// places and removed straight away.

#include "conv_settings.h"
#include "doit_run.h"
#include "fake_window.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::fake_window;
using test::le16;
using test::le32;
using test::text;

// 2147483648, the first value a signed 32-bit integer cannot hold.
constexpr std::uint64_t two_gib = std::uint64_t{1} << 31;
// Sample data of 2 GiB, 1 MiB and 12 bytes: whole 4-byte frames, and
// enough past the 2 GiB mark that blocks also start beyond it.
constexpr std::uint64_t data_bytes = two_gib + (1 << 20) + 12;

// The file must already exist, as O_WRONLY alone creates nothing. A failed ASSERT leaves only this
// helper; the caller carries on, with the failure recorded.
void put_at(const std::string& path, std::uint64_t offset, const bytes& content) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, content.data(), content.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// A file that cannot be opened gives an empty result and a read cut off by the end of the file a
// shorter one, so either shows up as a mismatch in the caller's comparison.
bytes get_at(const std::string& path, std::uint64_t offset, std::size_t count) {
    bytes content(count);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, content.data(), count, static_cast<off_t>(offset));
    ::close(fd);
    content.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return content;
}

// The head, then data_bytes of sample data with three marked places: the
// start, across the 2 GiB mark of the data, and the end.
std::string sparse_reason(const std::string& path) {
    // Empty means the file is usable, otherwise the text is the reason to skip. st_size would
    // count the holes too, so allocation is judged by st_blocks, which is in units of 512 bytes.
    // More than 1 GiB allocated for these few marked bytes means the holes were filled.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot stat " + path;
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 > two_gib / 2)
        return "the file system holds no sparse files";
    return {};
}

std::string write_sparse_source(const std::string& path, const bytes& head) {
    test::write_file(path, head);
    // Growing the file leaves a hole after the head, and has to come before the marks, which are
    // written in place.
    std::filesystem::resize_file(path, head.size() + data_bytes);
    const std::uint64_t at = head.size();
    put_at(path, at, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    // Four bytes on each side of the mark, counted from the start of the data. Behind a 44-byte
    // head they begin at file offset 2147483688, so there the file's own 2 GiB mark lies a little
    // earlier.
    put_at(path, at + two_gib - 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
    put_at(path, at + data_bytes - 8, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});
    return sparse_reason(path);
}

// Empty means enough room. An output takes a little over 2 GiB, and 3 GiB leaves a margin.
// f_bavail counts blocks of f_frsize bytes that an unprivileged user may fill.
std::string room_reason(const std::string& dir) {
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) != 0) return "cannot stat " + dir;
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (free_bytes < two_gib + (two_gib / 2)) return "less than 3 GiB free in " + dir;
    return {};
}

// Both sizes are little-endian and above 2^31: the data size is 0x8010000C, which is data_bytes,
// and the RIFF size is 36 more, 0x80100030. The head serves as the source's in one case and as the
// expected output's in the other.
const bytes wav_head_44100_stereo16 = concat({text("RIFF"),
                                              {0x30, 0x00, 0x10, 0x80},
                                              text("WAVE"),
                                              text("fmt "),
                                              le32(16),
                                              le16(1),
                                              le16(2),
                                              le32(44100),
                                              le32(176400),
                                              le16(4),
                                              le16(16),
                                              text("data"),
                                              {0x0C, 0x00, 0x10, 0x80}});

// Type 0 is raw and 1 is WAV; byte order 1 is little-endian, as in WAV, and 0 big-endian. A raw
// side has an empty head, so its data starts at offset 0.
struct large_case {
    const char* label;
    bytes source_head;
    int src_type;
    int src_byteord;
    int dst_type;
    int dst_byteord;
    const char* output;
    bytes output_head;
};

TEST(large_sources, past_two_gibibytes_convert_whole) {
    // The two byte orders differ in each case, so every sample has to be changed and a plain copy
    // would fail the checks.
    const large_case cases[] = {
        {"a raw source into WAV", {}, 0, 0, 1, 1, "big.raw.wav", wav_head_44100_stereo16},
        {"a WAV source into raw", wav_head_44100_stereo16, 1, 1, 0, 0, "big.raw.pcm", {}},
    };
    for (const large_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        const std::string source = dir.file("big.raw");
        const std::string no_sparse = write_sparse_source(source, c.source_head);
        // GTEST_SKIP returns from the whole test, so the remaining cases are skipped as well.
        if (!no_sparse.empty()) GTEST_SKIP() << no_sparse;
        const std::string no_room = room_reason(dir.path().string());
        if (!no_room.empty()) GTEST_SKIP() << no_room;

        run_settings settings = test::raw_settings(dir.path().string(), {source});
        settings.src_type = c.src_type;
        settings.src_most = 2;
        settings.dst_most = 2;
        settings.src_byteord = c.src_byteord;
        settings.dst_type = c.dst_type;
        settings.dst_byteord = c.dst_byteord;
        settings.dst_srate = "44100";
        // The extension is appended to the full source name, big.raw, and has to agree with the
        // output name in the case table.
        settings.extension = c.dst_type == 1 ? ".wav" : ".pcm";
        fake_window window;
        ASSERT_EQ(run_conversion(settings, window), doit_result::finished);
        // This is data_bytes in decimal, without any head: 2147483648 + 1048576 + 12. Wrapped to a
        // signed 32-bit value it would read -2146435060.
        EXPECT_EQ(window.calls_of("max:"), std::vector<std::string>{"2148532236"});
        // The last but one of the recorded calls, so at least two are needed.
        EXPECT_EQ(window.calls_of("doit:").rbegin()[1], "1: 0");

        const std::string output = dir.file(c.output);
        const std::uint64_t at = c.output_head.size();
        EXPECT_EQ(std::filesystem::file_size(output), at + data_bytes);
        EXPECT_EQ(get_at(output, 0, at), c.output_head);
        // Each 16-bit sample byte-swapped, wherever it lies.
        EXPECT_EQ(get_at(output, at, 8), (bytes{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07}));
        // The offset is even, so the pairs line up with whole samples: A0 A1 becomes A1 A0.
        EXPECT_EQ(get_at(output, at + two_gib - 4, 8),
                  (bytes{0xA1, 0xA0, 0xA3, 0xA2, 0xA5, 0xA4, 0xA7, 0xA6}));
        EXPECT_EQ(get_at(output, at + data_bytes - 8, 8),
                  (bytes{0xB1, 0xB0, 0xB3, 0xB2, 0xB5, 0xB4, 0xB7, 0xB6}));
        // libsndfile serves as an independent reader of the header: 2148532236 bytes in 4-byte
        // frames make 537133059 frames.
        if (c.dst_type == 1) {
            SF_INFO info{};
            SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
            EXPECT_EQ(info.frames, static_cast<sf_count_t>(data_bytes / 4));
            EXPECT_EQ(info.channels, 2);
            sf_close(file);
        }
        std::filesystem::remove(output);
    }
}

// What a header could not state is refused before any output exists, also
// where the size only grows past the limit through the channel mode.
TEST(large_sources, outputs_too_large_for_their_header_are_refused_first) {
    // The join would hold 2 * 2148532236 = 4297064472 bytes, past even 2^32. Each half of the
    // split holds 2148532236, which an unsigned 32-bit size could still state, so that case
    // depends on the limit being the signed one.
    const struct {
        const char* label;
        int dst_type;
        int dst_most;
        int src_most;
        std::vector<std::string> entries;
        const char* message;
    } cases[] = {
        {"a join of two into AIFF",
         2,
         2,
         1,
         {"a.raw", "b.raw"},
         "output %s/b.raw.out would be too large for an AIFF header; a WAV output (RF64) can hold it"},
        {"a split into AIFF",
         2,
         1,
         2,
         {"a.raw"},
         "output %s/a.raw_L.out would be too large for an AIFF header; a WAV output (RF64) can hold it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Sources and outputs have separate directories, so that anything found in the output
        // directory was left by the run.
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        std::vector<std::string> files;
        for (const auto& name : c.entries) {
            files.push_back(src_dir.file(name));
            test::write_file(files.back(), {});
            // Join: twice this; split: half of it.
            std::filesystem::resize_file(files.back(),
                                         c.dst_most == 2 ? data_bytes : 2 * data_bytes);
        }
        run_settings settings = test::raw_settings(out_dir.path().string(), files);
        settings.dst_type = c.dst_type;
        settings.dst_most = c.dst_most;
        settings.src_most = c.src_most;
        settings.dst_srate = "44100";
        fake_window window;
        try {
            run_conversion(settings, window);
            // This records a failure without throwing or returning, so the checks below still run.
            ADD_FAILURE() << "no error";
        } catch (const sonmira_error& error) {
            EXPECT_EQ(window_error_text(error), test::format_message(c.message, out_dir.path().string()));
        }
        EXPECT_TRUE(test::names_in(out_dir.path()).empty());
        EXPECT_EQ(stop_requested, 0);
    }
}

} // namespace
} // namespace sonmira
