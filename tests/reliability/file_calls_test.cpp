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
#include <vector>

namespace sonmira::test {
namespace {

// The file calls of one call converting `files` small raw files of src into
// out.
long long file_calls_for(const temp_dir& dir, int files) {
    const std::string src = dir.file("src" + std::to_string(files));
    const std::string out = dir.file("out" + std::to_string(files));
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
    // Per file: the check opens the source, states it and closes it, and
    // looks up the output's name (4); the conversion opens and states the
    // source, makes sure the output's directory is still in its place,
    // looks at the output's name, opens the unnamed output, closes both,
    // and looks at the directory once more before the output takes its
    // name (8). A look at the output's name again for a sweep of its
    // directory, or a stat of it to compare with standard output, is one
    // per file too many.
    const long long per_file = (hundred - fifty) / 50;
    EXPECT_LE(per_file, 12) << fifty << " calls for 50 files, " << hundred << " for 100";
}

} // namespace
} // namespace sonmira::test
