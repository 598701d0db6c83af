// A run over a long list of files holds little per file: what the run needs
// of each entry, not each header read for its check nor copies of its settings.

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sonmira::test {
namespace {

struct peak_run {
    int status = -1;
    std::int64_t peak_kib = 0; // the child's largest resident set
};

// sonmira-cli as a child, reaped with wait4 for its peak resident set.
peak_run run_for_peak(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SONMIRA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    peak_run run;
    const int started =
        ::posix_spawn(&pid, SONMIRA_CLI_PATH, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peak_kib = usage.ru_maxrss; // kilobytes on Linux
    return run;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitized = true;
#else
constexpr bool address_sanitized = false;
#endif

TEST(cli_memory, a_long_list_of_files_costs_little_memory_per_file) {
    if (address_sanitized)
        GTEST_SKIP() << "the address sanitizer's own bookkeeping outweighs the program's";
    // 20,000 names of one small file (hard links: one inode however many),
    // converted in one call through --files-from. The peak of a one-file
    // call is the base the list is measured from (it also holds whatever a
    // new process starts with).
    constexpr int files = 20000;
    temp_dir dir;
    const std::filesystem::path sources = dir.path() / "src";
    std::filesystem::create_directory(sources);
    std::filesystem::create_directory(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "one");
    write_file(dir.file("take.pcm"), counting_bytes(1764));
    {
        std::ofstream list(dir.file("list.txt"));
        for (int i = 0; i < files; ++i) {
            const std::string name = (sources / ("take" + std::to_string(100000 + i) + ".pcm")).string();
            ASSERT_EQ(::link(dir.file("take.pcm").c_str(), name.c_str()), 0) << name;
            list << name << '\n';
        }
    }
    std::ofstream(dir.file("first.txt")) << (sources / "take100000.pcm").string() << '\n';
    const auto call = [&](const std::string& list, const std::string& out) {
        return std::vector<std::string>{"-q",          "--src-type",     "raw",  "--bits",
                                        "16",          "--src-channels", "stereo", "--src-order",
                                        "little",      "--type",         "raw",  "--order",
                                        "big",         "--out",          dir.file(out),
                                        "--files-from", dir.file(list)};
    };
    const peak_run one = run_for_peak(call("first.txt", "one"));
    ASSERT_EQ(one.status, 0);
    const peak_run all = run_for_peak(call("list.txt", "out"));
    ASSERT_EQ(all.status, 0);
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out")) {
        ++written;
        EXPECT_EQ(entry.file_size(), 1764u) << entry.path();
    }
    EXPECT_EQ(written, static_cast<std::size_t>(files));
    // Kept per file: its entry (its names, where its samples lie, its
    // plan) and the check's few bytes for its output, some 450 bytes; a
    // conversion of its own per entry, its names each in a block of their
    // own or the list's directory copied per file take a hundred bytes and
    // more each, as would the files' settings held beside the entries, a
    // verdict for every file that passed or a set of output names; a
    // header reading kept per file or copies of its settings kibibytes.
    const std::int64_t per_file_bytes = (all.peak_kib - one.peak_kib) * 1024 / files;
    EXPECT_LT(per_file_bytes, 540) << "peak " << all.peak_kib << " KiB against " << one.peak_kib
                                    << " KiB for one file";
}

} // namespace
} // namespace sonmira::test
