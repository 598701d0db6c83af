// Outputs that cannot be written: a disk that fills up (a file size limit
// in a child process) and an output directory that takes no new files.
// After the failure the same process must be able to run again.

#include "child.h"
#include "cli_run.h"
#include "conv_settings.h"
#include "doit_run.h"
#include "fake_window.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::fake_window;

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// One line per fact the parent checks: the error, whether "finished" ever
// showed, whether the window was made ready again.
std::string describe_failed_run(const run_settings& settings, fake_window& window) {
    std::string report;
    try {
        const doit_result result = run_conversion(settings, window);
        report = "no error, result " + std::to_string(static_cast<int>(result)) + "\n";
    } catch (const sonmira_error& error) {
        report = "error: " + window_error_text(error) + "\n";
    }
    for (const auto& status : window.calls_of("status:"))
        if (status.rfind("finished", 0) == 0) report += "finished shown\n";
    const bool ready = window.last_calls(4) ==
                       std::vector<std::string>{"reset", "controls:on", "bye:Bye", "doit:Do it"};
    report += ready && stop_requested == 0 ? "ready\n" : "not ready\n";
    return report;
}

// ---- a full disk ----------------------------------------------------------------------

struct full_disk_case {
    const char* label;
    int dst_type;
    int dst_most;
    std::size_t limit_bytes;
    const char* failing;                              // the output the error names
    std::vector<std::pair<const char*, bytes>> heads; // second run: each output's first bytes
    std::size_t output_bytes;                         // second run: each output's size
    std::size_t source_bytes = 200000;
};

TEST(full_disk, the_run_names_the_output_and_the_next_run_in_the_process_succeeds) {
    const full_disk_case cases[] = {
        {"sample data of a raw output",
         0,
         0,
         100000,
         "s.raw.out",
         {{"s.raw.out", {0x00, 0x01, 0x02, 0x03}}},
         200000},
        // The fmt chunk crosses the limit: 12 bytes of RIFF header fit, 24 do not.
        {"a WAV header",
         1,
         0,
         20,
         "s.raw.out",
         {{"s.raw.out", {'R', 'I', 'F', 'F', 0x64, 0x0D, 0x03, 0x00}}},
         200044},
        {"an AIFF header",
         2,
         0,
         20,
         "s.raw.out",
         {{"s.raw.out", {'F', 'O', 'R', 'M', 0x00, 0x03, 0x0D, 0x6E}}},
         200054},
        // Each half is 100000 bytes; the second block of "_L" crosses 60000.
        {"sample data of a split",
         0,
         1,
         60000,
         "s.raw_L.out",
         {{"s.raw_L.out", {0x00, 0x01, 0x04, 0x05}}, {"s.raw_R.out", {0x02, 0x03, 0x06, 0x07}}},
         100000},
        // Long data: the disk fills while strides are read ahead of the
        // writes, the reads waiting for the writes to free their buffers.
        {"sample data read ahead",
         0,
         0,
         6000000,
         "s.raw.out",
         {{"s.raw.out", {0x00, 0x01, 0x02, 0x03}}},
         8000000,
         8000000},
    };
    for (const full_disk_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        test::write_file(src_dir.file("s.raw"), test::counting_bytes(c.source_bytes));
        run_settings settings =
            test::raw_settings(out_dir.path().string(), {src_dir.file("s.raw")});
        settings.dst_type = c.dst_type;
        settings.dst_most = c.dst_most;
        settings.dst_srate = "44100";

        const std::string report = test::report_from_child({c.limit_bytes, false}, [&] {
            fake_window failing;
            std::string text = describe_failed_run(settings, failing);
            text += "left behind: " + joined(test::names_in(out_dir.path())) + "\n";
            test::lift_file_size_limit();
            fake_window second;
            const doit_result result = run_conversion(settings, second);
            text += result == doit_result::finished ? "second run: " + second.status + "\n"
                                                   : "second run did not finish\n";
            return text;
        });
        EXPECT_EQ(report,
                  "error: Stream-Write-Fehler: " + out_dir.file(c.failing) +
                      "\nready\nleft behind: \nsecond run: finished: 1 file(s) processed\n");
        std::set<std::string> expected_names;
        for (const auto& [name, head] : c.heads) {
            expected_names.insert(name);
            const bytes written = test::read_file(out_dir.file(name));
            EXPECT_EQ(written.size(), c.output_bytes) << name;
            ASSERT_GE(written.size(), head.size());
            EXPECT_EQ(bytes(written.begin(), written.begin() + static_cast<long>(head.size())),
                      head)
                << name;
        }
        EXPECT_EQ(test::names_in(out_dir.path()), expected_names);
    }
}

// The terminal front end in process: exit status 1 with the message, then
// a clean second run.
TEST(full_disk, the_cli_reports_it_and_runs_again) {
    const struct {
        const char* label;
        std::size_t limit_bytes;
    } cases[] = {{"in the header", 20}, {"in the sample data", 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        const std::string source = dir.file("s.raw");
        test::write_file(source, test::counting_bytes(200000));
        const std::vector<std::string> args = {
            "--src-type", "raw",    "--bits", "16",     "--src-channels", "mono", "--src-order",
            "big",        "--type", "wav",    "--rate", "44100",          source};

        const std::string report = test::report_from_child({c.limit_bytes, false}, [&] {
            std::ostringstream out1, err1, out2, err2;
            const int first = run_cli(args, out1, err1, false);
            const bool finished_shown = out1.str().find("finished") != std::string::npos;
            const std::string left = joined(test::names_in(dir.path()));
            test::lift_file_size_limit();
            const int second = run_cli(args, out2, err2, false);
            return std::to_string(first) + " " + err1.str() + (finished_shown ? "finished\n" : "") +
                   left + "\n" + std::to_string(second) + " " + err2.str() + out2.str();
        });
        EXPECT_EQ(report, "1 sonmira-cli: error writing '" + dir.file("s.raw.wav") +
                              "': File too large\ns.raw\n"
                              "0 " + source + " -> " + dir.file("s.raw.wav") + ": 16-bit signed, mono\n"
                              "finished: 1 file(s) processed\n");
        EXPECT_EQ(std::filesystem::file_size(dir.file("s.raw.wav")), 200044u);
    }
}

// ---- a directory that takes no new files --------------------------------------------------

struct closed_directory_case {
    const char* label;
    bool read_only_directory; // else a regular file stands where the directory should be
};

TEST(closed_output_directory, the_create_error_names_the_final_file) {
    const closed_directory_case cases[] = {
        {"a regular file in place of the directory", false},
        // Root writes through permission bits, so the run then happens as nobody.
        {"a directory without write permission", true},
    };
    for (const closed_directory_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        test::write_file(src_dir.file("s.raw"), test::counting_bytes(1000));
        std::string dest;
        if (c.read_only_directory) {
            dest = out_dir.path().string();
            ::chmod(src_dir.path().c_str(), 0755);
            ::chmod(out_dir.path().c_str(), 0555);
        } else {
            dest = out_dir.file("plain");
            test::write_file(dest, test::text("not a directory"));
        }
        const run_settings settings = test::raw_settings(dest, {src_dir.file("s.raw")});
        const std::vector<std::string> args = {
            "--src-type", "raw",         "--bits", "16",     "--src-channels",
            "mono",       "--src-order", "big",    "--type", "raw",
            "--ext",      ".out",        "--out",  dest,     src_dir.file("s.raw")};

        const std::string report = test::report_from_child({0, c.read_only_directory}, [&] {
            fake_window window;
            std::string text = describe_failed_run(settings, window);
            std::ostringstream out, err;
            const int status = run_cli(args, out, err, false);
            text += std::to_string(status) + " " + err.str();
            return text;
        });
        const std::string final_name = dest + "/s.raw.out";
        const std::string reason = c.read_only_directory ? "Permission denied" : "Not a directory";
        EXPECT_EQ(report, "error: Datei " + final_name + " kann nicht erstellt werden\nready\n" +
                              "1 sonmira-cli: cannot create '" + final_name + "': " + reason +
                              "\n");
        EXPECT_EQ(test::names_in(src_dir.path()), std::set<std::string>{"s.raw"});
        if (c.read_only_directory) {
            EXPECT_TRUE(test::names_in(out_dir.path()).empty());
            ::chmod(out_dir.path().c_str(), 0700);
        } else {
            EXPECT_EQ(test::names_in(out_dir.path()), std::set<std::string>{"plain"});
            EXPECT_EQ(test::read_file(dest), test::text("not a directory"));
        }
    }
}

// ---- an existing output the user may not write ---------------------------------------------

// The output is put in place by a rename, which the directory's permission
// allows; the file's own permission must still refuse it as a plain create
// would. Root may write any file, so the refusals happen as nobody.
TEST(write_protected_output, is_refused_as_a_plain_create_would_be) {
    const struct {
        const char* label;
        mode_t mode;
        bool unprivileged;
        bool refused;
    } cases[] = {
        {"mode 444, as nobody", 0444, true, true},
        {"another user's mode 644, as nobody", 0644, true, true},
        {"another user's mode 666, as nobody", 0666, true, false},
        {"mode 444, as root", 0444, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        ::chmod(dir.path().c_str(), 0777);
        const std::string source = dir.file("s.raw");
        const std::string output = dir.file("s.raw.out");
        test::write_file(source, test::counting_bytes(1000));
        test::write_file(output, test::text("kept as it was"));
        ::chmod(source.c_str(), 0644);
        ::chmod(output.c_str(), c.mode);
        const std::vector<std::string> args = {
            "--src-type", "raw",    "--bits", "16",    "--src-channels", "mono", "--src-order",
            "big",        "--type", "raw",    "--ext", ".out",           source};

        const std::string report = test::report_from_child({0, c.unprivileged}, [&] {
            std::ostringstream out, err;
            const int status = run_cli(args, out, err, false);
            return std::to_string(status) + " " + err.str();
        });
        if (c.refused) {
            EXPECT_EQ(report, "1 sonmira-cli: cannot create '" + output + "': Permission denied\n");
            EXPECT_EQ(test::read_file(output), test::text("kept as it was"));
        } else {
            EXPECT_EQ(report, "0 ");
            EXPECT_EQ(test::read_file(output), test::counting_bytes(1000));
        }
        EXPECT_EQ(test::names_in(dir.path()), (std::set<std::string>{"s.raw", "s.raw.out"}));
    }
}

} // namespace
} // namespace sonmira
