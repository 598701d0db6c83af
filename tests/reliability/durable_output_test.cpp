// sonmira-cli as a process against crashes of the machine and of other
// runs: an output that replaces a file is flushed before its rename and its
// directory after (a new name is not, as cp does not), a flush that fails
// leaves the earlier file; a run removes the temporaries dead runs left in
// its output directory, and never one a live run holds locked. Every case
// runs with the unnamed temporaries this file system has and as on one
// without them (the shim refuses O_TMPFILE).

#include "cli_process.h"
#include "preloaded_faults.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace sonmira::test {
namespace {

namespace fs = std::filesystem;

struct file_system_case {
    const char* label;
    bool no_unnamed_files;
};
const file_system_case file_systems[] = {
    {"unnamed temporaries", false},
    {"named temporaries", true},
};

std::vector<std::string> to_wav(const std::string& out_dir, const std::string& source) {
    return {"--src-type", "raw",         "--bits", "16",     "--src-channels",
            "stereo",     "--src-order", "big",    "--type", "wav",
            "--rate",     "44100",       "--out",  out_dir,  source};
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool is_temporary_name(const std::string& name) {
    return name.size() == 21 && name.rfind(".sonmira-", 0) == 0;
}

// ---- flushed before it replaces a file -------------------------------------------------

TEST(durable_output, only_an_output_that_replaces_a_file_is_flushed) {
    const struct {
        const char* label;
        bool replacing;
        bool flush_fails;
    } cases[] = {
        {"a new name", false, false},
        {"a new name, on a disk whose flush fails", false, true},
        {"replacing a file", true, false},
        {"replacing a file, on a disk whose flush fails", true, true},
    };
    for (const file_system_case& system : file_systems) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(system.label) + ", " + c.label);
            temp_dir dir;
            fs::create_directory(dir.file("out"));
            const std::string out = dir.file("out");
            const std::string output = out + "/s.raw.wav";
            write_file(dir.file("s.raw"), counting_bytes(200000));
            const bytes earlier = text("an earlier conversion, kept whole");
            if (c.replacing) write_file(output, earlier);
            const std::string log = dir.file("calls.log");
            cli_outcome got;
            {
                preloaded_faults faults({.no_unnamed_files = system.no_unnamed_files,
                                         .fail_flush_under = c.flush_fails ? out + "/" : "",
                                         .call_log = log});
                got = run_cli_process(to_wav(out, dir.file("s.raw")));
            }
            const std::vector<std::string> calls = lines_of(log);

            if (c.replacing && c.flush_fails) {
                EXPECT_EQ(got.exit_code, 1);
                EXPECT_EQ(got.err,
                          "sonmira-cli: error writing '" + output + "': Input/output error\n");
                EXPECT_EQ(got.out.find("finished"), std::string::npos);
                EXPECT_EQ(read_file(output), earlier);
                EXPECT_EQ(names_in(out), std::set<std::string>{"s.raw.wav"});
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].rfind("fsync " + out + "/", 0), 0u) << calls[0];
                continue;
            }
            EXPECT_EQ(got.exit_code, 0) << got.err;
            EXPECT_EQ(fs::file_size(output), 44u + 200000u);
            EXPECT_EQ(names_in(out), std::set<std::string>{"s.raw.wav"});
            if (c.replacing) {
                // The data, the rename of the temporary, the directory. (An
                // unnamed temporary shows as "#<inode> (deleted)" even once linked.)
                ASSERT_EQ(calls.size(), 3u);
                EXPECT_EQ(calls[0].rfind("fsync " + out + "/", 0), 0u) << calls[0];
                const std::string rename_prefix = "rename ";
                const std::string temporary =
                    calls[1].substr(rename_prefix.size(), calls[1].find(' ', rename_prefix.size()) -
                                                              rename_prefix.size());
                EXPECT_TRUE(is_temporary_name(temporary)) << calls[1];
                EXPECT_EQ(calls[1], "rename " + temporary + " s.raw.wav");
                if (system.no_unnamed_files) {
                    EXPECT_EQ(calls[0], "fsync " + out + "/" + temporary);
                }
                EXPECT_EQ(calls[2], "fsync " + out);
            } else {
                // An unnamed temporary is linked to a new name; a named one renamed.
                for (const std::string& call : calls)
                    EXPECT_EQ(call.rfind("fsync", 0), std::string::npos) << call;
                EXPECT_EQ(calls.size(), system.no_unnamed_files ? 1u : 0u);
            }
        }
    }
}

// ---- temporaries of dead and of live runs ------------------------------------------------

// What a killed run leaves is a temporary nobody holds locked; a live run
// holds its own locked, as the test does here with one. A user's file that
// merely begins like a temporary is not one.
TEST(leftover_temporaries, a_run_removes_the_unlocked_ones_in_its_output_directory) {
    for (const file_system_case& system : file_systems) {
        SCOPED_TRACE(system.label);
        temp_dir dir;
        for (const char* sub : {"out", "elsewhere"})
            fs::create_directory(dir.file(sub));
        const std::string out = dir.file("out");
        write_file(dir.file("s.raw"), counting_bytes(200000));
        const std::vector<std::string> dead = {".sonmira-deadrun00000", ".sonmira-x1y2z3k4l5m6"};
        for (const std::string& name : dead)
            write_file(out + "/" + name, counting_bytes(100000));
        write_file(dir.file("elsewhere/.sonmira-deadrun00000"), counting_bytes(100));
        const std::string live = out + "/.sonmira-liverun00000";
        write_file(live, counting_bytes(100000));
        write_file(out + "/.sonmira-notes", text("a user's own file"));
        const int live_lock = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(live_lock, 0);
        ASSERT_EQ(::flock(live_lock, LOCK_EX | LOCK_NB), 0);

        cli_outcome got;
        {
            preloaded_faults faults({system.no_unnamed_files});
            got = run_cli_process(to_wav(out, dir.file("s.raw")));
        }
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(names_in(out),
                  (std::set<std::string>{".sonmira-liverun00000", ".sonmira-notes", "s.raw.wav"}));
        EXPECT_EQ(read_file(live), counting_bytes(100000));
        // Only the directories written to are swept.
        EXPECT_EQ(names_in(dir.file("elsewhere")), std::set<std::string>{".sonmira-deadrun00000"});

        // The live run ends without tidying up: the next run removes it.
        ::close(live_lock);
        {
            preloaded_faults faults({system.no_unnamed_files});
            got = run_cli_process(to_wav(out, dir.file("s.raw")));
        }
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(names_in(out), (std::set<std::string>{".sonmira-notes", "s.raw.wav"}));
    }
}

} // namespace
} // namespace sonmira::test
