// The live progress line on a terminal, in process: where it goes, what it
// shows and that it is gone at the end.

#include "cli_run.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira {
namespace {

TEST(cli_progress, a_line_on_stderr_redrawn_in_place_and_cleared) {
    test::temp_dir dir;
    // Many blocks, so the line is drawn while the file is converted.
    test::write_file(dir.file("take.raw"), test::counting_bytes(4 << 20));
    const std::vector<std::string> settings = {"--src-type",     "raw",    "--bits",      "16",
                                               "--src-channels", "stereo", "--src-order", "big",
                                               "--type",         "wav",    "--rate",      "44100"};
    const struct {
        const char* name;
        bool quiet;
    } cases[] = {{"shown", false}, {"quiet: nothing at all", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = settings;
        if (c.quiet) args.push_back("-q");
        args.push_back(dir.file("take.raw"));
        std::ostringstream out, err;
        ASSERT_EQ(run_cli(args, out, err, true), 0) << err.str();
        if (c.quiet) {
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(err.str(), "");
            continue;
        }
        EXPECT_EQ(out.str(), dir.file("take.raw") + " -> " + dir.file("take.raw.wav") +
                                 ": 16-bit signed, stereo\nfinished: 1 file(s) processed\n");
        // Each drawing: file, percent, done of total, rate, time left; then
        // the line is emptied before the entry's line is printed.
        const std::regex drawn(
            "(\\rtake\\.raw  [0-9]{1,3}%  [0-9.]+ MiB of 4\\.0 MiB  [0-9.]+ [KMGT]iB/s  "
            "ETA [0-9]+:[0-9]{2}\\x1b\\[K)+\\r\\x1b\\[K");
        EXPECT_TRUE(std::regex_match(err.str(), drawn)) << err.str();
    }
}

} // namespace
} // namespace sonmira
