// sonmira-cli as a process against crashes of the machine and of other
// runs: an output that replaces a file is flushed before its rename and its
// directory after (a new name is not, as cp does not), a flush that fails
// leaves the earlier file; a run removes the temporaries dead runs left in
// its output directory, and never one a live run holds locked. Every case
// runs with the unnamed temporaries this file system has and as on one
// without them (the shim refuses O_TMPFILE).

#include "aged_files.h"
#include "child.h"
#include "cli_process.h"
#include "preloaded_faults.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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

// What a killed run leaves is a temporary nobody holds locked, and that
// nobody writes: once it is old, it goes. A live run holds its own locked,
// as the test does here with one, old as it is. A fresh unlocked one may be
// a live run's on another machine that shares the disk but not its locks,
// and stays. A user's file that merely begins like a temporary is not one.
TEST(leftover_temporaries, a_run_removes_the_old_unlocked_ones_in_its_output_directory) {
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
        for (const std::string& name : {dead[0], dead[1], std::string(".sonmira-liverun00000"),
                                        std::string(".sonmira-notes")})
            ASSERT_TRUE(make_old(out + "/" + name));
        ASSERT_TRUE(make_old(dir.file("elsewhere/.sonmira-deadrun00000")));
        const std::string fresh = out + "/.sonmira-freshrun0000";
        write_file(fresh, counting_bytes(100000));
        const int live_lock = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(live_lock, 0);
        ASSERT_EQ(::flock(live_lock, LOCK_EX | LOCK_NB), 0);

        cli_outcome got;
        {
            preloaded_faults faults({system.no_unnamed_files});
            got = run_cli_process(to_wav(out, dir.file("s.raw")));
        }
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(names_in(out), (std::set<std::string>{".sonmira-freshrun0000",
                                                        ".sonmira-liverun00000", ".sonmira-notes",
                                                        "s.raw.wav"}));
        EXPECT_EQ(read_file(live), counting_bytes(100000));
        EXPECT_EQ(read_file(fresh), counting_bytes(100000));
        // Only the directories written to are swept.
        EXPECT_EQ(names_in(dir.file("elsewhere")), std::set<std::string>{".sonmira-deadrun00000"});

        // The live run ends without tidying up: the next run removes it.
        ::close(live_lock);
        {
            preloaded_faults faults({system.no_unnamed_files});
            got = run_cli_process(to_wav(out, dir.file("s.raw")));
        }
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(names_in(out),
                  (std::set<std::string>{".sonmira-freshrun0000", ".sonmira-notes", "s.raw.wav"}));
    }
}

// Root may remove any file, even from a sticky directory that everyone
// writes to (/tmp): an old unlocked file of a temporary's name there that
// another user made is theirs all the same, and stays. Root's own goes.
TEST(leftover_temporaries, another_users_are_left_even_by_root) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may remove other users' files";
    temp_dir dir;
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(shared.c_str(), 01777);
    write_file(dir.file("s.raw"), counting_bytes(20000));
    const std::string theirs = shared + "/.sonmira-otheruser000";
    const std::string ours = shared + "/.sonmira-rootsown0000";
    const std::string made = report_from_child({.unprivileged = true}, [&] {
        if (::geteuid() == 0) return std::string("still root");
        write_file(theirs, text("another user's work"));
        return std::string("made");
    });
    ASSERT_EQ(made, "made");
    write_file(ours, counting_bytes(1000));
    ASSERT_TRUE(make_old(theirs));
    ASSERT_TRUE(make_old(ours));

    const cli_outcome got = run_cli_process(to_wav(shared, dir.file("s.raw")));
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(names_in(shared), (std::set<std::string>{".sonmira-otheruser000", "s.raw.wav"}));
    EXPECT_EQ(read_file(theirs), text("another user's work"));
}

// A stream output creates nothing where its name is, so its directory is
// not swept: standard output is no reason to sweep the current directory,
// nor a device /dev. A dead run's old temporary there stays.
TEST(leftover_temporaries, a_run_to_a_stream_sweeps_nothing) {
    temp_dir dir;
    write_file(dir.file("s.raw"), counting_bytes(20000));
    fs::create_symlink("/dev/null", dir.file("null"));
    const std::string planted = dir.file(".sonmira-deadrun00000");
    write_file(planted, counting_bytes(100));
    ASSERT_TRUE(make_old(planted));
    const std::string raw_args = " --src-type raw --bits 16 --src-channels stereo --src-order big"
                                 " --type wav --rate 44100 '" +
                                 dir.file("s.raw") + "'";
    const struct {
        const char* label;
        std::string command;
    } cases[] = {
        {"standard output, run in the directory",
         "cd '" + dir.path().string() + "' && '" SONMIRA_CLI_PATH "'" + raw_args +
             " -o - > /dev/null 2>&1"},
        {"a link to /dev/null in the directory",
         "'" SONMIRA_CLI_PATH "'" + raw_args + " -o '" + dir.file("null") + "' > /dev/null 2>&1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(std::system(c.command.c_str()), 0) << c.command;
        EXPECT_EQ(names_in(dir.path().string()),
                  (std::set<std::string>{".sonmira-deadrun00000", "null", "s.raw"}));
    }
}

} // namespace
} // namespace sonmira::test
