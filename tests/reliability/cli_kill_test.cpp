// sonmira-cli as a process meeting the worst: killed outright mid-file, and
// told to write over its own source.

#include "cli_process.h"
#include "preloaded_faults.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// 1 MiB of counting bytes, then a sparse tail to 2 GiB: far more than is
// converted before the signal arrives, at no cost in disk space.
void write_long_source(const std::string& path) {
    write_file(path, counting_bytes(1 << 20));
    std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
}

struct kill_case {
    const char* label;
    bool no_unnamed_files; // the shim refuses O_TMPFILE: temporaries get names
    bool output_exists;    // an older file already has the output's name
};

// A killed process cannot tidy up. Its temporary has no name where the file
// system allows that, so nothing stays; elsewhere one hidden file of a
// random name may. The name the user asked for never shows a partial file.
TEST(cli_killed, no_partial_file_appears_under_the_final_name) {
    const kill_case cases[] = {
        {"unnamed temporary, no earlier output", false, false},
        {"unnamed temporary, an earlier output of that name", false, true},
        {"named temporary, no earlier output", true, false},
        {"named temporary, an earlier output of that name", true, true},
    };
    for (const kill_case& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        const std::string source = dir.file("big.raw");
        write_long_source(source);
        const std::string output = dir.file("big.raw.wav");
        const bytes earlier = text("an earlier conversion, kept whole");
        if (c.output_exists) write_file(output, earlier);
        preloaded_faults faults({c.no_unnamed_files});

        cli_process cli({"--src-type", "raw", "--bits", "16", "--src-channels", "stereo",
                         "--src-order", "big", "--type", "wav", "--rate", "44100", source});
        // The source and the temporary open: the transfer of 2 GiB is under way.
        ASSERT_TRUE(wait_until([&] { return open_files_under(cli.pid(), dir.path().string()).size() == 2; }));
        const std::vector<std::string> open_outputs =
            open_files_under(cli.pid(), dir.path().string());
        cli.send_signal(SIGKILL);
        const cli_outcome got = cli.finish();

        EXPECT_EQ(got.exit_code, -SIGKILL);
        // The source and the temporary (an unnamed one shows as "#<inode> (deleted)").
        EXPECT_EQ(open_outputs.size(), 2u) << "the kill did not land during the transfer";
        if (c.output_exists)
            EXPECT_EQ(read_file(output), earlier);
        else
            EXPECT_FALSE(std::filesystem::exists(output));
        std::set<std::string> names;
        std::vector<std::string> hidden;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.')
                hidden.push_back(name);
            else
                names.insert(name);
        }
        std::set<std::string> expected = {"big.raw"};
        if (c.output_exists) expected.insert("big.raw.wav");
        EXPECT_EQ(names, expected);
        if (c.no_unnamed_files) {
            ASSERT_EQ(hidden.size(), 1u);
            EXPECT_EQ(hidden[0].rfind(".sonmira-", 0), 0u) << hidden[0];
        } else {
            EXPECT_TRUE(hidden.empty());
        }
    }
}

TEST(cli_output_is_source, refused_with_the_source_unchanged) {
    temp_dir dir;
    const std::string source = dir.file("s.raw");
    const bytes original = counting_bytes(200000);
    write_file(source, original);
    const cli_outcome got = run_cli_process({"--src-type", "raw", "--bits", "16", "--src-channels",
                                             "mono", "--src-order", "big", "--type", "raw",
                                             "--order", "little", "--ext=", source});
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err, "sonmira-cli: '" + source + "' is one of the sources\n");
    EXPECT_EQ(got.out.find("finished"), std::string::npos);
    EXPECT_TRUE(read_file(source) == original);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"s.raw"});
}

} // namespace
} // namespace sonmira::test
