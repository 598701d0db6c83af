// A run over many small files opens, closes and looks at each no more often
// than its check and its conversion need, counted through the shim in
// sonmira-cli as a process: a look repeated per file shows in a long list
// as it never does in one file.

#include "cli_process.h"
#include "preloaded_faults.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace sonmira::test {
namespace {

// The arguments of a call converting `files` small raw files, made in src,
// into out (both made here).
std::vector<std::string> small_files_call(const std::string& src, const std::string& out,
                                          int files) {
    std::filesystem::create_directory(src);
    std::filesystem::create_directory(out);
    std::vector<std::string> args = {"-q",     "--src-type", "raw",  "--bits",  "16",
                                     "--src-channels", "stereo", "--src-order", "little",
                                     "--type", "raw",        "--order", "big", "--out", out};
    for (int i = 0; i < files; ++i) {
        std::string name = src;
        name += "/take";
        name += std::to_string(1000 + i);
        name += ".pcm";
        write_file(name, counting_bytes(400));
        args.push_back(name);
    }
    return args;
}

// The file calls of one call converting `files` small raw files.
long long file_calls_for(const temp_dir& dir, int files) {
    const std::string out = dir.file("out" + std::to_string(files));
    const std::vector<std::string> args =
        small_files_call(dir.file("src" + std::to_string(files)), out, files);
    const std::string counted = dir.file("calls" + std::to_string(files));
    preloaded_faults faults({.count_file_calls_to = counted});
    const cli_outcome outcome = run_cli_process(args);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    std::ifstream in(counted);
    long long calls = -1;
    in >> calls;
    return calls;
}

TEST(file_calls, each_small_file_is_opened_and_looked_at_a_bounded_number_of_times) {
    temp_dir dir;
    const long long fifty = file_calls_for(dir, 50);
    const long long hundred = file_calls_for(dir, 100);
    ASSERT_GT(fifty, 0);
    ASSERT_GT(hundred, fifty);
    // Per file: the check opens the source, states it and looks up the
    // output's name (3); the conversion takes the source the check held
    // open and states it again (a change since shows there), makes sure
    // the output's directory is still in its place, looks at the output's
    // name, opens the unnamed output, closes both, and looks at the
    // directory once more before the output takes its name (7). A second
    // open of the source, a look at the output's name again for a sweep of
    // its directory, or a stat of it to compare with standard output, is
    // one per file too many.
    const long long per_file = (hundred - fifty) / 50;
    EXPECT_LE(per_file, 10) << fifty << " calls for 50 files, " << hundred << " for 100";
}

// The check holds sources open for the run, but not a whole list's: under
// a limit of 64 descriptors, a list of 300 files converts whole (holding
// every source, the check would run out of descriptors near the 60th).
TEST(file_calls, a_long_list_holds_a_bounded_number_of_sources_open) {
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 64)
        GTEST_SKIP() << "the hard limit is below 64 descriptors";
    // The child inherits the limit; this process gets its own back.
    struct rlimit lowered = before;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    struct restore {
        rlimit limit;
        ~restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restored{before};

    temp_dir dir;
    const std::string out = dir.file("out");
    constexpr int files = 300;
    const std::vector<std::string> args = small_files_call(dir.file("src"), out, files);
    const cli_outcome outcome = run_cli_process(args);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        ++written;
        EXPECT_EQ(entry.file_size(), 400u) << entry.path();
    }
    EXPECT_EQ(written, files);
}

} // namespace
} // namespace sonmira::test
