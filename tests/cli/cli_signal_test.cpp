// sonmira-cli stopped by signals as a process: the stop leaves true headers
// and no temporary behind, a lost stdout costs only the status lines, and a
// stop during Guess writes nothing.

#include "cli_process.h"
#include "cli_test_support.h"
#include "preloaded_faults.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonmira::test {
namespace {

// 1 MiB of counting bytes, then a sparse tail up to size_bytes: far more
// than can be converted before a signal arrives, at no cost in disk space.
void write_long_source(const std::string& path, std::uintmax_t size_bytes) {
    write_file(path, counting_bytes(1 << 20));
    std::filesystem::resize_file(path, size_bytes);
}

const std::vector<std::string> raw_stereo_to_wav = {
    "--src-type",  "raw", "--bits", "16",  "--src-channels", "stereo",
    "--src-order", "big", "--type", "wav", "--rate",         "44100"};

struct stop_case {
    const char* name;
    int signal_number;
    int exit_code;
};

TEST(cli_signals, stop_after_a_block_with_a_true_header_and_nothing_hidden) {
    const stop_case cases[] = {
        {"Ctrl-C", SIGINT, 130},
        {"kill, timeout", SIGTERM, 143},
        {"a closed terminal", SIGHUP, 129},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string source = dir.file("big.raw");
        write_long_source(source, std::uintmax_t(2) << 30);

        std::vector<std::string> args = raw_stereo_to_wav;
        args.push_back(source);
        cli_process cli(args);
        // The source and the temporary output open (the temporary twice: its
        // lock has a descriptor of its own): the transfer of 2 GiB is under way.
        ASSERT_TRUE(wait_until(
            [&] { return open_files_under(cli.pid(), dir.path().string()).size() >= 2; }));
        cli.send_signal(c.signal_number);
        const cli_outcome got = cli.finish();

        EXPECT_EQ(got.exit_code, c.exit_code) << got.err;
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, "user interruption, 0 file(s) completely processed\n");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"big.raw", "big.raw.wav"}));
        const std::string output = dir.file("big.raw.wav");
        const bytes written = read_file(output);
        ASSERT_GT(written.size(), 44u);
        ASSERT_LT(written.size(), (std::size_t(2) << 30) + 44);
        // The header states what was written, not what the source held.
        EXPECT_EQ(le32_at(written, 4), written.size() - 8);   // RIFF size
        EXPECT_EQ(le32_at(written, 40), written.size() - 44); // data size
        const sndfile_view view = read_with_sndfile(output);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.channels, 2);
        EXPECT_EQ(view.sample_rate, 44100);
        EXPECT_EQ(view.frames, std::int64_t(written.size() - 44) / 4);
        // Big-endian counting bytes, swapped for WAV.
        EXPECT_EQ(bytes(written.begin() + 44, written.begin() + 50),
                  (bytes{0x01, 0x00, 0x03, 0x02, 0x05, 0x04}));
    }
}

TEST(cli_signals, a_reader_that_went_away_costs_the_lines_not_the_conversion) {
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(1000));
    // Large enough that the first line is written long before the end.
    const std::uintmax_t big_bytes = std::uintmax_t(64) << 20;
    write_long_source(dir.file("b.raw"), big_bytes);

    std::vector<std::string> args = raw_stereo_to_wav;
    args.push_back(dir.file("a.raw"));
    args.push_back(dir.file("b.raw"));
    cli_process cli(args);
    // `| head -0`: nobody reads what is printed.
    cli.close_stdout();
    const cli_outcome got = cli.finish();

    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"a.raw", "a.raw.wav", "b.raw", "b.raw.wav"}));
    EXPECT_EQ(std::filesystem::file_size(dir.file("a.raw.wav")), 1044u);
    const sndfile_view view = read_with_sndfile(dir.file("b.raw.wav"));
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.frames, std::int64_t(big_bytes / 4));
}

// A WAV whose chunk list breaks at once, so that Guess searches the file
// for a "fmt " tag, on a disk the fault shim makes slow: each read waits
// long enough for Guess to be caught at it.
void write_slow_to_guess(const std::string& path) {
    write_file(path, concat({text("RIFF"), le32(0xFFFFFFF0), text("WAVE"), text("junk"),
                             le32(0xFFFFFFF0)}));
    std::filesystem::resize_file(path, std::uintmax_t(4) << 30);
}

// True while the process holds path open.
bool holds_open(pid_t pid, const std::string& path) {
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
        std::error_code link_error;
        if (std::filesystem::read_symlink(fd.path(), link_error) == path) return true;
    }
    return false;
}

TEST(cli_signals, ctrl_c_during_guess_writes_nothing) {
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(1000));
    std::filesystem::create_directory(dir.file("slow"));
    const std::string slow = dir.file("slow/slow.wav");
    write_slow_to_guess(slow);

    const preloaded_faults faults({.slow_read_under = dir.file("slow") + "/"});
    cli_process cli(
        {"--type", "aiff", "--src-order", "big", "--rate", "44100", dir.file("a.raw"), slow});
    ASSERT_TRUE(wait_until([&] { return holds_open(cli.pid(), slow); }));
    cli.send_signal(SIGINT);
    const cli_outcome got = cli.finish();

    EXPECT_EQ(got.exit_code, 130) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.raw", "slow"}));
    EXPECT_EQ(names_in(dir.file("slow")), std::vector<std::string>{"slow.wav"});
}

} // namespace
} // namespace sonmira::test
