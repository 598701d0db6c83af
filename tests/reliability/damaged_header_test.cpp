// Damaged chunk lists met by Guess, the run and sonmira-cli as a process:
// each answers (a wait is caught by a watchdog), names the file, writes
// nothing; and a source's header is read once per call, counted by the
// fault shim.

#include "child.h"
#include "chunk_table.h"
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

// 64 MiB: fmt, then a chunk claiming more than the file holds, zeros
// (written out: no holes to pass over), and the data chunk at the very end,
// which the search of the rest of the file finds. Guess, the check and the
// run of one call share that search: the file is read about once, not once
// for each, and that once is the first and the last damaged_search_bytes.
TEST(damaged_header, one_call_reads_a_source_header_once) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir.file("src"));
    const std::string source = dir.file("src/long.wav");
    constexpr std::uint64_t size_bytes = std::uint64_t{64} << 20;
    const bytes samples = {0x11, 0x12, 0x21, 0x22};
    const bytes data = concat({text("data"), le32(4), samples});
    const bytes head = concat({text("RIFF"), le32(0), text("WAVE"), text("fmt "), le32(16),
                               le16(1), le16(1), le32(44100), le32(88200), le16(2), le16(16),
                               text("JUNK"), le32(0xFFFFFF00)});
    test::write_file(source, concat({head, bytes(size_bytes - head.size() - data.size(), 0), data}));
    constexpr long long one_search = 2 * damaged_search_bytes;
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
        EXPECT_GE(bytes_read, one_search - (1 << 20));
        EXPECT_LT(bytes_read, one_search + (1 << 20));
    }
}

// A damaged header is decided from a bounded part of the file, whatever
// its size: holes of a sparse file are passed over, and the search of a
// damaged list reads no more than its first and last damaged_search_bytes,
// after a walk of a million chunks at most.
// Counted by the fault shim, each call reads a sliver of the terabyte (a
// scan would take ten minutes, which the watchdog would not wait for).
TEST(damaged_header, a_damaged_header_is_decided_from_a_bounded_read_whatever_the_size) {
    const bytes fmt = concat({text("fmt "), le32(16), le16(1), le16(1), le32(44100), le32(88200),
                              le16(2), le16(16)});
    const bytes samples = {0x11, 0x12, 0x21, 0x22};
    struct huge_case {
        const char* label;
        bytes head;
        bytes tail; // the file's last bytes
        std::uint64_t size_bytes;
        bool sparse;
        bool empty_chunks = false; // written out as "JUNK" chunks of size 0, else counting bytes
        std::vector<std::string> args; // the source after them
        int exit_code;
        std::string err; // @ for the source's path
        bytes output;    // of a conversion
    };
    constexpr std::uint64_t one_tib = std::uint64_t{1} << 40;
    const huge_case cases[] = {
        {.label = "1 TiB: a chunk past the end, the data chunk at the very end",
         .head = concat({text("RIFF"), le32(0), text("WAVE"), fmt, text("JUNK"), le32(0xFFFFFF00)}),
         .tail = concat({text("data"), le32(4), samples}),
         .size_bytes = one_tib, .sparse = true,
         .args = {"--type", "raw", "--order", "little"},
         .exit_code = 0, .err = "", .output = samples},
        {.label = "1 TiB: RF64 with the placeholder data size and no ds64",
         .head = concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), fmt, text("data"),
                         le32(0xFFFFFFFF)}),
         .size_bytes = one_tib, .sparse = true,
         .args = {"-n", "-q", "--type", "raw"},
         .exit_code = 0, .err = ""},
        {.label = "1 TiB: RIFF of zeros after its header",
         .head = concat({text("RIFF"), le32(0xFFFFFFF0), text("WAVE")}),
         .size_bytes = one_tib, .sparse = true,
         .args = {"--type", "raw"},
         .exit_code = 1, .err = "sonmira-cli: '@': no sample data found\n"},
        {.label = "1 TiB: FORM AIFF of zeros after its header",
         .head = concat({text("FORM"), test::be32(0x7FFFFFF0), text("AIFF")}),
         .size_bytes = one_tib, .sparse = true,
         .args = {"--type", "raw"},
         .exit_code = 1, .err = "sonmira-cli: '@': no sample data found\n"},
        // No holes: only the bounds keep the walk and the search short.
        {.label = "128 MiB of empty chunks written out, the data chunk at the very end",
         .head = concat({text("RIFF"), le32(0), text("WAVE"), fmt}),
         .tail = concat({text("data"), le32(4), samples}),
         .size_bytes = std::uint64_t{128} << 20, .sparse = false, .empty_chunks = true,
         .args = {"--type", "raw", "--order", "little"},
         .exit_code = 0, .err = "", .output = samples},
        {.label = "160 MiB written out: a chunk past the end, no data chunk",
         .head = concat({text("RIFF"), le32(0), text("WAVE"), fmt, text("JUNK"), le32(0xFFFFFF00)}),
         .size_bytes = std::uint64_t{160} << 20, .sparse = false,
         .args = {"--type", "raw"},
         .exit_code = 1, .err = "sonmira-cli: '@': no sample data found\n"},
    };
    for (const huge_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        std::filesystem::create_directory(dir.file("src"));
        const std::string source = dir.file("src/huge.wav");
        if (c.sparse) {
            test::write_file(source, c.head);
            try {
                std::filesystem::resize_file(source, c.size_bytes - c.tail.size());
            } catch (const std::filesystem::filesystem_error& error) {
                GTEST_SKIP() << "no sparse file of 1 TiB here: " << error.what();
            }
            std::ofstream out(source, std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(c.tail.data()),
                      static_cast<std::streamsize>(c.tail.size()));
        } else {
            const std::size_t between = c.size_bytes - c.head.size() - c.tail.size();
            bytes filler = test::counting_bytes(between);
            if (c.empty_chunks) {
                const bytes junk = concat({text("JUNK"), le32(0)});
                for (std::size_t at = 0; at < between; ++at) filler[at] = junk[at % junk.size()];
            }
            test::write_file(source, concat({c.head, filler, c.tail}));
        }
        const std::string counted = dir.file("bytes-read");
        const std::string output = dir.file("out.raw");
        test::preloaded_faults faults(
            {.count_reads_under = dir.file("src") + "/", .count_reads_to = counted});
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", output, source});
        test::cli_process cli(args);
        const test::cli_outcome outcome = finish_in_time(cli);
        EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
        std::string err = c.err;
        if (const auto at = err.find('@'); at != std::string::npos) err.replace(at, 1, source);
        EXPECT_EQ(outcome.err, err);
        if (!c.output.empty()) {
            EXPECT_EQ(test::read_file(output), c.output);
        }
        std::ifstream in(counted);
        long long bytes_read = -1;
        in >> bytes_read;
        // The walk's million chunks (8 MiB), then the search's first and last.
        EXPECT_GE(bytes_read, 0);
        EXPECT_LE(bytes_read, 3 * damaged_search_bytes);
    }
}

} // namespace
} // namespace sonmira
