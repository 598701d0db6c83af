// Sources that fail part way, met by sonmira-cli as a process through the
// shim. A read that fails (a bad sector) must end the run with the read
// error naming the source and leave no output behind, whether the data
// were read ahead of the writes on a thread of their own (long data) or as
// they were written. A kernel copy that fails while reads still work must
// leave the rest to the program's own reads and writes, the output whole.

#include "cli_process.h"
#include "preloaded_faults.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        for (const char* folder : {"src", "bad", "out"})
            fs::create_directory(dir.file(folder));
        const bool join = std::string(c.channels) == "join";
        // The failing source lies under bad/.
        const std::string failing = dir.file("bad/s.raw");
        write_file(failing, counting_bytes(c.source_bytes));
        std::vector<std::string> args = {"--src-type",  "raw", "--bits",  "16",
                                         "--src-order", "big", "--order", "little",
                                         "--type",      "raw", "--out",   dir.file("out")};
        if (join) {
            write_file(dir.file("src/first.raw"), counting_bytes(c.source_bytes));
            args.insert(args.end(),
                        {"--src-channels", "dualmono", dir.file("src/first.raw"), failing});
        } else {
            args.insert(args.end(),
                        {"--src-channels", "stereo", "--channels", c.channels, failing});
        }
        preloaded_faults faults(
            {.fail_read_under = dir.file("bad") + "/", .fail_read_from = c.fail_from});

        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "sonmira-cli: cannot read '" + failing + "': Input/output error\n");
        EXPECT_EQ(got.out.find("finished"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(dir.file("out")));
    }
}

TEST(failing_kernel_copy, the_program_copies_the_rest) {
    temp_dir dir;
    // Two minutes of noise from sox: a WAV whose data the kernel copies
    // (nothing reordered, the data at byte 44 in source and output), in
    // strides of up to 128 blocks by the time the copies fail.
    const std::string source = dir.file("noise.wav");
    ASSERT_EQ(
        run_sox("-n -r 44100 -b 16 -c 2 -e signed-integer " + source + " synth 120 whitenoise"), 0);
    fs::create_directory(dir.file("out"));
    preloaded_faults faults({.fail_copy_from = 12'000'000});

    const cli_outcome got =
        run_cli_process({"--type", "wav", "--rate", "48000", "--out", dir.file("out"), source});
    EXPECT_EQ(got.exit_code, 0) << got.err;
    const bytes in = read_file(source);
    const bytes out = read_file(dir.file("out/noise.wav.wav"));
    ASSERT_EQ(in.size(), out.size());
    EXPECT_TRUE(std::equal(in.begin() + 44, in.end(), out.begin() + 44));
}

} // namespace
} // namespace sonmira::test
