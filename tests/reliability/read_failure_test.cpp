// A source that stops reading part way (a bad sector), met by sonmira-cli
// as a process: the shim fails every read of the source reaching a given
// byte. Long data are read ahead of the writes on a thread of their own,
// short data as they are written; either way the run must end with the
// read error naming the source and leave no output behind.

#include "cli_process.h"
#include "preloaded_faults.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

namespace fs = std::filesystem;

TEST(failing_read, ends_the_run_naming_the_source_with_nothing_written) {
    const struct {
        const char* label;
        std::size_t source_bytes;
        long long fail_from;
        const char* channels; // the output's layout; "join": two mono sources into stereo
    } cases[] = {
        {"swap, read ahead, deep in the data", 8'000'000, 6'000'000, "stereo"},
        {"swap, read ahead, in the second stride", 8'000'000, 100'000, "stereo"},
        {"swap, read as written", 200'000, 100'000, "stereo"},
        {"split, read ahead", 8'000'000, 6'000'000, "dualmono"},
        {"join, read ahead, the second source failing", 8'000'000, 6'000'000, "join"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        for (const char* folder : {"src", "bad", "out"}) fs::create_directory(dir.file(folder));
        const bool join = std::string(c.channels) == "join";
        // The failing source lies under bad/.
        const std::string failing = dir.file("bad/s.raw");
        write_file(failing, counting_bytes(c.source_bytes));
        std::vector<std::string> args = {"--src-type", "raw",   "--bits",     "16",
                                         "--src-order", "big",  "--order",    "little",
                                         "--type",     "raw",   "--out",      dir.file("out")};
        if (join) {
            write_file(dir.file("src/first.raw"), counting_bytes(c.source_bytes));
            args.insert(args.end(),
                        {"--src-channels", "dualmono", dir.file("src/first.raw"), failing});
        } else {
            args.insert(args.end(), {"--src-channels", "stereo", "--channels", c.channels, failing});
        }
        preloaded_faults faults({false, "", dir.file("bad") + "/", c.fail_from});

        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "sonmira-cli: cannot read '" + failing + "': Input/output error\n");
        EXPECT_EQ(got.out.find("finished"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(dir.file("out")));
    }
}

} // namespace
} // namespace sonmira::test
