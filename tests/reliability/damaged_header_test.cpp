// Damaged chunk lists met by Guess, the run and sonmira-cli as a process:
// each answers (a wait is caught by a watchdog), names the file, writes
// nothing; and a source's header is read once per call, counted by the
// fault shim.

#include "child.h"
#include "cli_process.h"
#include "doit_run.h"
#include "error_texts.h"
#include "fake_window.h"
#include "guess.h"
#include "preloaded_faults.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::text;

constexpr unsigned watchdog_seconds = 10;

test::cli_outcome finish_in_time(test::cli_process& cli) {
    if (!test::wait_until([&] { return test::has_ended(cli.pid()); }, watchdog_seconds))
        cli.send_signal(SIGKILL);
    return cli.finish();
}

// 96 bytes: RF64 whose ds64 states 2^63 - 16 data bytes for a data chunk
// of 16 bytes stating 0xFFFFFFFF, its fmt chunk behind the data. A sum of
// offset and size past 2^63 once sent the walk back into the file for ever.
bytes rf64_stating_2_63() {
    return concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"),          // 0
                   text("ds64"), le32(28), le32(0), le32(0),               // 12: riffSize
                   le32(0xFFFFFFF0), le32(0x7FFFFFFF),                     // 28: dataSize
                   le32(0), le32(0), le32(0),                              // 36: sampleCount, table
                   text("data"), le32(0xFFFFFFFF), test::counting_bytes(16), // 48
                   text("fmt "), le32(16), le16(1), le16(2), le32(44100),  // 72
                   le32(176400), le16(4), le16(16)});
}

TEST(damaged_header, the_96_byte_rf64_file_is_refused_by_guess_the_run_and_the_cli) {
    test::temp_dir dir;
    const std::string source = dir.file("rf64.wav");
    const bytes file = rf64_stating_2_63();
    ASSERT_EQ(file.size(), 96u);
    test::write_file(source, file);

    const std::string report = test::report_from_child({}, [&] {
        ::alarm(watchdog_seconds); // a walk that never ends ends the child abnormally
        std::string text;
        try {
            guess_source(source);
            text += "guess: no error\n";
        } catch (const sonmira_error& error) {
            text += "guess: " + window_error_text(error) + "\n";
        }
        run_settings settings = test::raw_settings(dir.path().string(), {source});
        settings.src_type = 1;
        settings.src_most = 2;
        settings.dst_most = 2;
        test::fake_window window;
        try {
            run_conversion(settings, window);
            text += "run: no error\n";
        } catch (const sonmira_error& error) {
            text += "run: " + window_error_text(error) + "\n";
        }
        return text;
    });
    EXPECT_EQ(report, "guess: damaged header in file " + source + "\nrun: damaged header in file " +
                          source + "\n");

    const struct {
        const char* label;
        std::vector<std::string> args;
    } calls[] = {
        {"dry run", {"-n", "--type", "raw", source}},
        {"run", {"--type", "raw", source}},
        {"run with the source settings given",
         {"--src-type", "wav", "--bits", "16", "--src-channels", "stereo", "--src-order", "little",
          "--type", "raw", source}},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.label);
        test::cli_process cli(c.args);
        const test::cli_outcome outcome = finish_in_time(cli);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(outcome.err, "sonmira-cli: damaged header in file '" + source + "'\n");
        EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"rf64.wav"});
    }
}

// 64 MiB: fmt, then a chunk claiming more than the file holds, zeros, and
// the data chunk at the very end, which only a search of the whole rest of
// the file finds. Guess, the check and the run of one call share that
// search: the file is read about once, not once for each.
TEST(damaged_header, one_call_reads_a_source_header_once) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir.file("src"));
    const std::string source = dir.file("src/long.wav");
    constexpr std::uint64_t size_bytes = std::uint64_t{64} << 20;
    const bytes samples = {0x11, 0x12, 0x21, 0x22};
    const bytes data = concat({text("data"), le32(4), samples});
    test::write_file(source, concat({text("RIFF"), le32(0), text("WAVE"), text("fmt "), le32(16),
                                     le16(1), le16(1), le32(44100), le32(88200), le16(2),
                                     le16(16), text("JUNK"), le32(0xFFFFFF00)}));
    std::filesystem::resize_file(source, size_bytes - data.size());
    {
        std::ofstream out(source, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    const struct {
        const char* label;
        std::vector<std::string> settings;
    } calls[] = {
        {"source settings from Guess", {}},
        {"source settings given", {"--src-type", "wav", "--bits", "16", "--src-channels", "mono",
                                   "--src-order", "little"}},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.label);
        const std::string counted = dir.file("bytes-read");
        const std::string output = dir.file("long.raw");
        std::filesystem::remove(output);
        test::preloaded_faults faults(
            {.count_reads_under = dir.file("src") + "/", .count_reads_to = counted});
        std::vector<std::string> args = c.settings;
        args.insert(args.end(), {"--type", "raw", "--order", "little", "-o", output, source});
        test::cli_process cli(args);
        const test::cli_outcome outcome = finish_in_time(cli);
        ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(test::read_file(output), samples);
        std::ifstream in(counted);
        long long bytes_read = -1;
        in >> bytes_read;
        EXPECT_GE(bytes_read, static_cast<long long>(size_bytes) - (1 << 20));
        EXPECT_LT(bytes_read, static_cast<long long>(size_bytes) + (1 << 20));
    }
}

} // namespace
} // namespace sonmira
