// Sources that fail part way, met by sonmira-cli as a process through the
// shim. A read that fails (a bad sector) must end the run with the read
// error naming the source and leave no output behind, whether the data
// were read ahead of the writes on a thread of their own (long data) or as
// they were written. A kernel copy that fails while reads still work must
// leave the rest to the program's own reads and writes, the output whole.
// A source another program cuts short mid-run must end the run as a
// failure naming it, the output keeping what it delivered under a header
// that states it.

#include "cli_process.h"
#include "preloaded_faults.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <sched.h>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

namespace fs = std::filesystem;

TEST(failing_read, ends_the_run_naming_the_source_with_nothing_written) {
    const struct {
        const char* label;
        std::size_t source_bytes;
        long long fail_from;
        const char* channels; // the output's layout; "join": two mono sources into stereo
    } cases[] = {
        {"swap, read ahead, deep in the data", 8'000'000, 6'000'000, "stereo"},
        {"swap, read ahead, in the second stride", 8'000'000, 100'000, "stereo"},
        {"swap, read as written", 200'000, 100'000, "stereo"},
        {"split, read ahead", 8'000'000, 6'000'000, "dualmono"},
        {"join, read ahead, the second source failing", 8'000'000, 6'000'000, "join"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        for (const char* folder : {"src", "bad", "out"})
            fs::create_directory(dir.file(folder));
        const bool join = std::string(c.channels) == "join";
        // The failing source lies under bad/.
        const std::string failing = dir.file("bad/s.raw");
        write_file(failing, counting_bytes(c.source_bytes));
        std::vector<std::string> args = {"--src-type",  "raw", "--bits",  "16",
                                         "--src-order", "big", "--order", "little",
                                         "--type",      "raw", "--out",   dir.file("out")};
        if (join) {
            write_file(dir.file("src/first.raw"), counting_bytes(c.source_bytes));
            args.insert(args.end(),
                        {"--src-channels", "dualmono", dir.file("src/first.raw"), failing});
        } else {
            args.insert(args.end(),
                        {"--src-channels", "stereo", "--channels", c.channels, failing});
        }
        preloaded_faults faults(
            {.fail_read_under = dir.file("bad") + "/", .fail_read_from = c.fail_from});

        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "sonmira-cli: cannot read '" + failing + "': Input/output error\n");
        EXPECT_EQ(got.out.find("finished"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(dir.file("out")));
    }
}

TEST(failing_kernel_copy, the_program_copies_the_rest) {
    temp_dir dir;
    // Two minutes of noise from sox: a WAV whose data the kernel copies
    // (nothing reordered, the data at byte 44 in source and output), in
    // strides of up to 128 blocks by the time the copies fail.
    const std::string source = dir.file("noise.wav");
    ASSERT_EQ(
        run_sox("-n -r 44100 -b 16 -c 2 -e signed-integer " + source + " synth 120 whitenoise"), 0);
    fs::create_directory(dir.file("out"));
    preloaded_faults faults({.fail_copy_from = 12'000'000});

    const cli_outcome got =
        run_cli_process({"--type", "wav", "--rate", "48000", "--out", dir.file("out"), source});
    EXPECT_EQ(got.exit_code, 0) << got.err;
    const bytes in = read_file(source);
    const bytes out = read_file(dir.file("out/noise.wav.wav"));
    ASSERT_EQ(in.size(), out.size());
    EXPECT_TRUE(std::equal(in.begin() + 44, in.end(), out.begin() + 44));
}

// ---- a source cut short by another program -----------------------------------------------

std::uint32_t le32_at(const bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

constexpr std::size_t counting_part_bytes = 1 << 20;

// 1 MiB of counting bytes after the header, then a sparse tail to size_bytes:
// far more than is converted before the test cuts it, at no cost in disk space.
void write_long_source(const std::string& path, const bytes& header, std::int64_t size_bytes) {
    write_file(path, concat({header, counting_bytes(counting_part_bytes)}));
    fs::resize_file(path, static_cast<std::uintmax_t>(size_bytes));
}

// The file is a WAV whose sizes state the file and whose data libsndfile
// reads as data_bytes of 16-bit samples in channels channels.
void expect_true_wav(const std::string& path, std::int64_t data_bytes, int channels) {
    SCOPED_TRACE(path);
    const bytes file = read_file(path);
    ASSERT_EQ(static_cast<std::int64_t>(file.size()), 44 + data_bytes + data_bytes % 2);
    EXPECT_EQ(le32_at(file, 4), file.size() - 8);
    EXPECT_EQ(le32_at(file, 40), data_bytes);
    const sndfile_view view = read_with_sndfile(path);
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.channels, channels);
    EXPECT_EQ(view.frames, data_bytes / (2 * channels));
    EXPECT_TRUE(sndfile_info_remarks(path).empty());
}

// Pins the processes started while it lives to one processor, where the
// program reads as it writes instead of ahead on a thread of its own.
class one_processor {
public:
    one_processor() {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &before_)) continue;
            CPU_SET(cpu, &one);
            break;
        }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~one_processor() { ::sched_setaffinity(0, sizeof before_, &before_); }
    one_processor(const one_processor&) = delete;
    one_processor& operator=(const one_processor&) = delete;

private:
    cpu_set_t before_{};
};

// The run is paused as soon as its output is open, the source (a join:
// the second) cut to 3 MB, and the run resumed. However far it had come,
// it ends where the source now ends, short of the data it began with.
TEST(shrinking_source, ends_the_run_naming_it_with_what_it_delivered_kept) {
    constexpr std::int64_t cut_bytes = 3'000'000;
    constexpr std::int64_t gib = std::int64_t{1} << 30;
    enum class layout { stereo, split, join };
    const struct {
        const char* label;
        layout channels;
        bool wav_source; // a WAV into a WAV: the kernel copies the data
        bool serial;     // one processor: no reading ahead
    } cases[] = {
        {"swapped, read ahead", layout::stereo, false, false},
        {"swapped, read as written", layout::stereo, false, true},
        {"copied by the kernel", layout::stereo, true, false},
        {"split, read ahead", layout::split, false, false},
        {"join, the second source cut", layout::join, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        fs::create_directory(dir.file("src"));
        fs::create_directory(dir.file("out"));
        const std::string cut = dir.file(c.wav_source ? "src/s.wav" : "src/s.raw");
        const std::int64_t header_bytes = c.wav_source ? 44 : 0;
        // A join's output is twice as long, and must fit a WAV header too.
        const std::int64_t source_bytes = c.channels == layout::join ? gib : 2 * gib;
        // A 16-bit stereo WAV header states the data of the whole file.
        const bytes header = c.wav_source ? wav_header({.channels = 2,
                                                        .data_bytes = static_cast<std::uint32_t>(
                                                            source_bytes - header_bytes)})
                                          : bytes{};
        write_long_source(cut, header, source_bytes);
        std::vector<std::string> args = {"--type", "wav",   "--rate",
                                         "44100",  "--out", dir.file("out")};
        if (!c.wav_source)
            args.insert(args.end(), {"--src-type", "raw", "--bits", "16", "--src-order", "big"});
        if (c.channels == layout::split) args.insert(args.end(), {"--channels", "dualmono"});
        if (c.channels == layout::join) {
            write_long_source(dir.file("src/a.raw"), {}, source_bytes);
            args.insert(args.end(), {"--src-channels", "dualmono", dir.file("src/a.raw")});
        } else if (!c.wav_source) {
            args.insert(args.end(), {"--src-channels", "stereo"});
        }
        args.push_back(cut);

        std::optional<one_processor> pinned;
        if (c.serial) pinned.emplace();
        cli_process cli(args);
        pinned.reset();
        ASSERT_TRUE(wait_for_open_file_under(cli.pid(), dir.file("out")));
        cli.send_signal(SIGSTOP);
        fs::resize_file(cut, static_cast<std::uintmax_t>(cut_bytes));
        cli.send_signal(SIGCONT);
        const cli_outcome got = cli.finish();

        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.out.find("finished"), std::string::npos);
        std::smatch said;
        const std::string err = got.err;
        ASSERT_TRUE(std::regex_match(
            err, said, std::regex("sonmira-cli: '(.*)' ended after ([0-9]+) of ([0-9]+) bytes\n")))
            << err;
        EXPECT_EQ(said[1], cut);
        const std::int64_t delivered = std::stoll(said[2]);
        EXPECT_EQ(std::stoll(said[3]), source_bytes - header_bytes);
        EXPECT_GE(delivered, cut_bytes - header_bytes);
        EXPECT_LT(delivered, source_bytes - header_bytes);

        const std::string base = dir.file("out/") + fs::path(cut).filename().string();
        if (c.channels == layout::split) {
            expect_true_wav(base + "_L.wav", delivered / 2, 1);
            expect_true_wav(base + "_R.wav", delivered / 2, 1);
        } else {
            expect_true_wav(base + ".wav", c.channels == layout::join ? 2 * delivered : delivered,
                            2);
        }
    }
}

} // namespace
} // namespace sonmira::test
