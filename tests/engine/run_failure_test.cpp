/*
 * Provokes errors in whole conversion runs and checks what each run leaves behind. The message
 * returned by run_expecting_error must name the right file, the fake window must have been made
 * ready again, and no partial or temporary output may remain. Failures come from a file size
 * limit, a swapped descriptor, missing paths, a directory in the way and outputs that would
 * overwrite a source. The on_events hook of the window is how a test interferes while a run is
 * under way.
 */
#include "conv_settings.h"
#include "doit_run.h"
#include "fake_window.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::fake_window;
using test::run_expecting_error;

// The directory iterator's own descriptor is counted as well. It is there in every call, so
// compare two results with each other and don't read one as an absolute number.
std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The four calls must be the very last ones and in this order, so anything sent to the window
// after them fails the check. The global stop flag must be back at zero too, or it would carry
// over into the next run.
bool ready_after_error(const fake_window& window) {
    return window.last_calls(4) ==
               std::vector<std::string>{"reset", "controls:on", "bye:Bye", "doit:Do it"} &&
           stop_requested == 0;
}

// ---- writes that fail ------------------------------------------------------------------

struct write_failure_case {
    const char* label;
    int dst_type;
    // In bytes, for any file the child writes. The source has 200000 bytes, so 100000 cuts the
    // single output short; the split shares the data between two files, hence the lower 50000.
    rlim_t file_size_limit;
    bool split = false; // into two files, each written from its parts of a stride
    // The name the error must give, which for the split is the left file.
    const char* output = "s.raw.out";
};

// The run happens in a child whose file size limit makes a write come up
// short; the child reports the error, whether "finished" was ever shown and
// whether the window was made ready again.
TEST(run_write_failure, a_failed_write_ends_the_run_naming_the_output) {
    const write_failure_case cases[] = {
        {"sample data", 0, 100000},
        {"header", 1, 20},
        {"a split's sample data, cut inside a stride", 0, 50000, true, "s.raw_L.out"},
    };
    for (const write_failure_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        test::write_file(src_dir.file("s.raw"), test::counting_bytes(200000));
        run_settings settings =
            test::raw_settings(out_dir.path().string(), {src_dir.file("s.raw")});
        settings.dst_type = c.dst_type;
        settings.dst_srate = "44100";
        if (c.split) {
            settings.src_most = 2; // Stereo
            settings.dst_most = 1; // DualMono
        }

        // Assertions made in the child would not reach the parent's test result, so the child
        // sends its findings as text through this pipe.
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            // By default this signal kills the process when a write passes the limit. Ignored, it
            // lets the write fail with an error that the run can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The hard limit is lowered too, which an unprivileged process cannot undo; in the
            // child this leaves the other tests unaffected.
            const rlimit limit{c.file_size_limit, c.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            fake_window window;
            std::string line = run_expecting_error(settings, window) + "\n";
            for (const auto& status : window.calls_of("status:"))
                if (status.rfind("finished", 0) == 0) line += "finished shown\n";
            line += ready_after_error(window) ? "ready\n" : "not ready\n";
            // The size limit applies to files and not to pipes, so the report gets through. _exit
            // then skips the destructors of src_dir and out_dir, which are the parent's to run.
            [[maybe_unused]] const auto written = ::write(report[1], line.data(), line.size());
            ::_exit(0);
        }
        ::close(report[1]);
        std::string reported;
        char buffer[256];
        // Read returns 0 only once every write end is closed, which is why the parent closed its
        // own first. Reading before waitpid also keeps the child from blocking on a full pipe.
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
            reported.append(buffer, static_cast<std::size_t>(got));
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));

        // The whole text is compared, so a "finished shown" line between the two expected ones
        // would fail the test.
        EXPECT_EQ(reported, "Stream-Write-Fehler: " + out_dir.file(c.output) + "\nready\n");
        EXPECT_TRUE(test::names_in(out_dir.path()).empty());
    }
}

// ---- a read that fails --------------------------------------------------------------------

// After the first block the source's descriptor is made to refer to a
// directory, so the next read fails (not an end of file).
TEST(run_read_failure, a_failed_read_ends_the_run_naming_the_source) {
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    const std::string source = src_dir.file("s.raw");
    test::write_file(source, test::counting_bytes(200000));
    const run_settings settings = test::raw_settings(out_dir.path().string(), {source});
    const std::size_t descriptors = open_descriptors();

    fake_window window;
    window.on_events = [&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            // An entry that cannot be read yields an empty path, which does not match, and the
            // search goes on.
            if (std::filesystem::read_symlink(entry.path(), ignored) != source) continue;
            // dup2 puts the directory under the number the run already holds, so the run still
            // closes it as its own. The extra descriptor is closed at once and does not disturb
            // the count taken at the end. On later events no link leads to the source any more,
            // and the hook does nothing.
            const int directory = ::open(src_dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            ::dup2(directory, std::stoi(entry.path().filename().string()));
            ::close(directory);
            return;
        }
    };
    EXPECT_EQ(run_expecting_error(settings, window),
              "Datei " + source + " kann nicht gelesen werden");
    EXPECT_TRUE(ready_after_error(window));
    // rfind from position 0 matches only at the start, so this is a test for the prefix.
    for (const auto& status : window.calls_of("status:"))
        EXPECT_NE(status.rfind("finished", 0), 0u);
    EXPECT_TRUE(test::names_in(out_dir.path()).empty());
    EXPECT_EQ(open_descriptors(), descriptors);
}

// ---- any error ends the run cleanly ------------------------------------------------------

TEST(run_errors, a_missing_source_is_refused_with_nothing_written_and_nothing_open) {
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    test::write_file(src_dir.file("a.raw"), test::counting_bytes(1000));
    test::write_file(src_dir.file("b.raw"), test::counting_bytes(1000));
    const run_settings settings = test::raw_settings(
        out_dir.path().string(),
        {src_dir.file("a.raw"), src_dir.file("b.raw"), src_dir.file("gone.raw")});
    const std::size_t descriptors = open_descriptors();
    fake_window window;
    EXPECT_EQ(run_expecting_error(settings, window),
              "Datei " + src_dir.file("gone.raw") + " kann nicht geöffnet werden");
    EXPECT_TRUE(ready_after_error(window));
    // The missing file is the last of three, yet no status was shown: the run is refused before
    // the two good sources are reported on.
    EXPECT_TRUE(window.calls_of("status:").empty());
    EXPECT_TRUE(test::names_in(out_dir.path()).empty());
    EXPECT_EQ(open_descriptors(), descriptors);
}

// Outputs are written under a temporary name; the error names the one the
// user asked for.
TEST(run_errors, an_output_that_cannot_be_created_is_named_by_its_final_name) {
    test::temp_dir dir;
    test::write_file(dir.file("s.raw"), test::counting_bytes(100));
    const run_settings settings =
        test::raw_settings(dir.file("missing") + "/", {dir.file("s.raw")});
    fake_window window;
    EXPECT_EQ(run_expecting_error(settings, window),
              "Datei " + dir.file("missing") + "/s.raw.out kann nicht erstellt werden");
    EXPECT_TRUE(ready_after_error(window));
}

// The stop was asked for, then finishing the output fails: the error wins,
// and the flag is cleared all the same.
TEST(run_errors, an_error_after_a_stop_clears_the_stop) {
    test::temp_dir dir;
    test::write_file(dir.file("s.raw"), test::counting_bytes(200000));
    const run_settings settings = test::raw_settings(dir.path().string(), {dir.file("s.raw")});
    fake_window window;
    // May be called more than once per run: setting the flag again changes nothing, and
    // create_directories accepts a directory that is already there.
    window.on_events = [&] {
        stop_requested = 1;
        // A directory in the way of the final name makes the rename fail.
        std::filesystem::create_directories(dir.file("s.raw.out") + "/inside");
    };
    EXPECT_EQ(run_expecting_error(settings, window),
              "Datei " + dir.file("s.raw.out") + " kann nicht erstellt werden");
    EXPECT_TRUE(ready_after_error(window));
    // Only the source and the directory put in the way remain, so the temporary file was removed
    // when the rename failed.
    EXPECT_EQ(test::names_in(dir.path()), (std::set<std::string>{"s.raw", "s.raw.out"}));
}

// ---- a source is never overwritten --------------------------------------------------------

TEST(run_errors, an_output_named_like_its_source_is_refused) {
    struct same_file_case {
        const char* label;
        int dst_most;
        int src_most;
        std::vector<std::string> entries;
        const char* extension;
        const char* clashing; // the entry the output would overwrite
    };
    // In the last case the output for "a" is "a" + ".pcm", the name of the second entry, so
    // comparing an output with its own source alone would miss the clash.
    const same_file_case cases[] = {
        {"one entry", 0, 0, {"s.raw"}, "", "s.raw"},
        {"join named after its second entry", 2, 1, {"p.raw", "q.raw"}, "", "q.raw"},
        {"a later entry not yet converted", 0, 0, {"a", "a.pcm"}, ".pcm", "a.pcm"},
    };
    for (const same_file_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        std::vector<std::string> files;
        for (const auto& name : c.entries) {
            files.push_back(dir.file(name));
            test::write_file(files.back(), test::counting_bytes(1000));
        }
        // The output directory is the one holding the sources, which is what lets the names
        // collide.
        run_settings settings = test::raw_settings(dir.path().string(), files);
        settings.dst_most = c.dst_most;
        settings.src_most = c.src_most;
        settings.dst_byteord = 1;
        settings.extension = c.extension;
        fake_window window;
        EXPECT_EQ(run_expecting_error(settings, window),
                  "Datei " + dir.file(c.clashing) + " kann nicht erstellt werden");
        EXPECT_TRUE(ready_after_error(window));
        // All entries are read back, not just the clashing one, since a refused run must leave
        // each source as it was.
        for (const auto& file : files)
            EXPECT_EQ(test::read_file(file), test::counting_bytes(1000));
        EXPECT_EQ(test::names_in(dir.path()),
                  std::set<std::string>(c.entries.begin(), c.entries.end()));
    }
}

} // namespace
} // namespace sonmira
