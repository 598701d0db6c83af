/*
 * Drives whole conversion runs into errors and checks what they leave behind: the reported error
 * and path, the logged events, the stop flag, the files on disk and, in places, the open
 * descriptors. Each test builds sources in temporary directories, turns a request into entries,
 * runs them with a run_log and inspects the outcome. The failures are real ones from the system,
 * brought about by a file size limit, a replaced descriptor, a missing path or a directory in the
 * way. The log's block callback lets a test step in while a run is under way.
 */
#include "conv_settings.h"
#include "conversion.h"
#include "run_entries.h"
#include "run_log.h"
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
using test::names_in;

// The count includes the descriptor that the iterator itself holds on the directory. It therefore
// means something only when compared with another result of this function.
std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A failed run: the error it ended with, its last event, and the stop
// flag left clear.
void expect_failed(const run_outcome& outcome, const test::run_log& log, error_kind kind,
                   const std::string& path) {
    // The assertions here return from this helper alone, so the calling test carries on after a
    // failure. They come first because the lines below read the error and the last event.
    ASSERT_EQ(outcome.result, run_result::failed);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->kind(), kind) << outcome.error->what();
    EXPECT_EQ(outcome.error->path(), path);
    ASSERT_FALSE(log.events.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The number that follows is left to the tests that care about it.
    EXPECT_EQ(log.events.back().rfind("run_ended failed ", 0), 0u) << log.events.back();
    EXPECT_EQ(stop_requested, 0);
}

// ---- writes that fail ------------------------------------------------------------------

// The run happens in a child whose file size limit makes a write come up
// short; the child reports the error's kind and path, whether an entry was
// ever reported finished and whether the run ended as failed.
TEST(run_write_failure, a_failed_write_ends_the_run_naming_the_output) {
    // The last two members have defaults, which the unsplit cases rely on. The limit applies to
    // each file on its own, not to the sum of a split's outputs.
    const struct {
        const char* label;
        container out;
        rlim_t file_size_limit;
        bool split = false; // into two files, each written from its parts of a stride
        const char* output = "s.raw.out";
    } cases[] = {
        {"sample data", container::raw, 100000},
        {"header", container::wav, 20},
        {"a split's sample data, cut inside a stride", container::raw, 50000, true, "s.raw_L.out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        test::write_file(src_dir.file("s.raw"), test::counting_bytes(200000));
        conversion_request request = test::raw_request();
        request.dst_container = c.out;
        request.rate_hz = 44100;
        if (c.split) {
            request.src_layout = source_layout::stereo;
            request.dst_layout = output_layout::dual_mono;
        }
        // Built before the fork, so the child inherits finished entries and the parent knows the
        // same paths for its comparison.
        std::vector<run_entry> entries =
            test::entries_of(request, {src_dir.file("s.raw")}, out_dir.path().string() + "/");

        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test framework, or the remaining tests would run
        // twice. It also makes no assertions, since their failures would be lost with it, and
        // sends text to the parent instead.
        if (child == 0) {
            ::close(report[0]);
            // By default this signal kills a process that writes beyond its file size limit.
            // Ignored, it lets the write come back short or with an error, which is what the run
            // has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // Sets the soft and hard limits alike. They hold for this process only, so the parent
            // can go on writing files.
            const rlimit limit{c.file_size_limit, c.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            test::run_log log;
            const run_outcome outcome = run_entries(entries, log);
            // Lines for a finished entry and a stop still pending are added only if they occur.
            // The parent compares the whole text, so either one makes the test fail.
            std::string line;
            if (outcome.error)
                line += std::to_string(static_cast<int>(outcome.error->kind())) + " " +
                        outcome.error->path() + "\n";
            if (!log.of("entry_finished").empty()) line += "an entry finished\n";
            line += log.events.back() + "\n";
            if (stop_requested != 0) line += "stop still asked for\n";
            // The size limit covers files and not pipes, so the report still gets through.
            [[maybe_unused]] const auto written = ::write(report[1], line.data(), line.size());
            ::_exit(0);
        }
        ::close(report[1]);
        std::string reported;
        char buffer[256];
        // Reads until the end of the pipe, which comes once no process holds its write end; that
        // is why the parent closes its own copy first. Reading before waiting also keeps a child
        // with a long report from blocking on a full pipe.
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
            reported.append(buffer, static_cast<std::size_t>(got));
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // False if a signal ended the child, in which case the report cannot be relied on.
        ASSERT_TRUE(WIFEXITED(status));

        EXPECT_EQ(reported, std::to_string(static_cast<int>(error_kind::cannot_write)) + " " +
                                out_dir.file(c.output) + "\nrun_ended failed 0\n");
        // Neither a partial output nor a temporary file may remain, and for the split this holds
        // for both halves although the error names one.
        EXPECT_TRUE(names_in(out_dir.path()).empty());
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
    // Taken before the run, with the source already written and closed, as the baseline for the
    // leak check at the end.
    const std::size_t descriptors = open_descriptors();

    test::run_log log;
    // Called for later blocks too, but once the descriptor has been replaced its link no longer
    // names the source, so nothing more happens.
    log.on_block = [&](std::size_t) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) != source) continue;
            // Reading a directory fails with an error, where a closed or truncated file would test
            // something else. dup2 keeps the descriptor's number, so the run goes on using it and
            // closes it as its own, and the count stays level.
            const int directory = ::open(src_dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            ::dup2(directory, std::stoi(entry.path().filename().string()));
            ::close(directory);
            return;
        }
    };
    const run_outcome outcome = test::run(
        test::entries_of(test::raw_request(), {source}, out_dir.path().string() + "/"), log);
    expect_failed(outcome, log, error_kind::cannot_read, source);
    EXPECT_TRUE(log.of("entry_finished").empty());
    EXPECT_TRUE(names_in(out_dir.path()).empty());
    EXPECT_EQ(open_descriptors(), descriptors);
}

// ---- any error ends the run cleanly ------------------------------------------------------

TEST(run_errors, a_missing_source_is_refused_with_nothing_written_and_nothing_open) {
    test::temp_dir src_dir;
    test::temp_dir out_dir;
    test::write_file(src_dir.file("a.raw"), test::counting_bytes(1000));
    test::write_file(src_dir.file("b.raw"), test::counting_bytes(1000));
    const std::size_t descriptors = open_descriptors();
    test::run_log log;
    // The missing source comes last. A run that opened its sources one by one would have converted
    // the first two before noticing.
    const run_outcome outcome = test::run(
        test::entries_of(test::raw_request(),
                         {src_dir.file("a.raw"), src_dir.file("b.raw"), src_dir.file("gone.raw")},
                         out_dir.path().string() + "/"),
        log);
    expect_failed(outcome, log, error_kind::cannot_open, src_dir.file("gone.raw"));
    // Refused at the check: no entry began.
    EXPECT_EQ(log.events, (std::vector<std::string>{"run_started 3", "run_ended failed 0"}));
    EXPECT_TRUE(names_in(out_dir.path()).empty());
    EXPECT_EQ(open_descriptors(), descriptors);
}

// Outputs are written under a temporary name; the error names the one the
// user asked for.
TEST(run_errors, an_output_that_cannot_be_created_is_named_by_its_final_name) {
    test::temp_dir dir;
    test::write_file(dir.file("s.raw"), test::counting_bytes(100));
    test::run_log log;
    // The directory "missing" is never created, so no file can be made in it, whatever its name.
    const run_outcome outcome = test::run(
        test::entries_of(test::raw_request(), {dir.file("s.raw")}, dir.file("missing") + "/"),
        log);
    expect_failed(outcome, log, error_kind::cannot_create, dir.file("missing") + "/s.raw.out");
}

// The stop was asked for, then finishing the output fails: the error wins,
// and the flag is cleared all the same.
TEST(run_errors, an_error_after_a_stop_clears_the_stop) {
    test::temp_dir dir;
    test::write_file(dir.file("s.raw"), test::counting_bytes(200000));
    test::run_log log;
    // The stop and the obstacle below both come from the log during the run, so the stop is
    // already pending when the output gets its final name.
    log.stop_at_block = 1;
    log.on_block = [&](std::size_t) {
        // A directory in the way of the final name makes the rename fail.
        std::filesystem::create_directories(dir.file("s.raw.out") + "/inside");
    };
    const run_outcome outcome = test::run(
        test::entries_of(test::raw_request(), {dir.file("s.raw")}, dir.path().string() + "/"),
        log);
    expect_failed(outcome, log, error_kind::cannot_create, dir.file("s.raw.out"));
    // The source and the obstructing directory are all that is left, so the temporary output has
    // been removed.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"s.raw", "s.raw.out"}));
}

// ---- a source is never overwritten --------------------------------------------------------

TEST(run_errors, an_output_named_like_its_source_is_refused) {
    // One clash between an output name and a source, which may be the entry being converted, the
    // second half of a join, or an entry whose turn comes later.
    struct same_file_case {
        const char* label;
        source_layout src_layout;
        output_layout dst_layout;
        std::vector<std::string> entries;
        const char* extension;
        const char* clashing; // the entry the output would overwrite
    };
    const same_file_case cases[] = {
        {"one entry", source_layout::mono, output_layout::mono, {"s.raw"}, "", "s.raw"},
        {"join named after its second entry", source_layout::dual_mono, output_layout::stereo_lr,
         {"p.raw", "q.raw"}, "", "q.raw"},
        {"a later entry not yet converted", source_layout::mono, output_layout::mono,
         {"a", "a.pcm"}, ".pcm", "a.pcm"},
    };
    for (const same_file_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir dir;
        std::vector<std::string> files;
        for (const auto& name : c.entries) {
            files.push_back(dir.file(name));
            test::write_file(files.back(), test::counting_bytes(1000));
        }
        conversion_request request = test::raw_request();
        request.src_layout = c.src_layout;
        request.dst_layout = c.dst_layout;
        request.dst_order = byte_order::little;
        test::run_log log;
        const run_outcome outcome =
            test::run(test::entries_of(request, files, dir.path().string() + "/", c.extension), log);
        expect_failed(outcome, log, error_kind::output_is_source, dir.file(c.clashing));
        // The contents are compared as well as the names, since an overwritten source would still
        // be there under its old name.
        for (const auto& file : files)
            EXPECT_EQ(test::read_file(file), test::counting_bytes(1000));
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>(c.entries.begin(), c.entries.end()));
    }
}

} // namespace
} // namespace sonmira
