// sonmira-cli as a process meeting the worst: killed outright mid-file,
// while it flushes an output that replaces a file, or in the instant before
// it renames its output into place, and told to write over its own source.
// What a killed run leaves, the next run in that directory removes once it
// is old enough to be no live run's.

#include "aged_files.h"
#include "cli_process.h"
#include "cli_test_support.h"
#include "preloaded_faults.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace sonmira::test {
namespace {

// 1 MiB of counting bytes, then a sparse tail to 2 GiB: far more than is
// converted before the signal arrives, at no cost in disk space.
void write_long_source(const std::string& path) {
    write_file(path, counting_bytes(1 << 20));
    std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
}

const std::vector<std::string> to_wav_args = {"--src-type",     "raw",    "--bits",      "16",
                                              "--src-channels", "stereo", "--src-order", "big",
                                              "--type",         "wav",    "--rate",      "44100"};

std::vector<std::string> to_wav(const std::string& source) {
    std::vector<std::string> args = to_wav_args;
    args.push_back(source);
    return args;
}

// The hidden names in dir, and the others.
struct directory_names {
    std::set<std::string> visible;
    std::vector<std::string> hidden;
};
directory_names names_in(const std::string& dir) {
    directory_names names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.')
            names.hidden.push_back(name);
        else
            names.visible.insert(name);
    }
    return names;
}

// Other runs in the directory, of a small file of their own: what the
// killed run left stays while it is fresh (a run on another machine that
// shares the disk but not its locks may still be writing it), and goes with
// the first run once it is old; they convert as ever.
void expect_next_run_removes_leftovers(const temp_dir& dir, bool no_unnamed_files) {
    write_file(dir.file("next.raw"), counting_bytes(1000));
    preloaded_faults faults({no_unnamed_files});
    const std::vector<std::string> left = names_in(dir.path().string()).hidden;
    cli_outcome next = run_cli_process(to_wav(dir.file("next.raw")));
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(names_in(dir.path().string()).hidden, left);

    for (const std::string& name : left)
        ASSERT_TRUE(make_old(dir.file(name))) << name;
    next = run_cli_process(to_wav(dir.file("next.raw")));
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_TRUE(names_in(dir.path().string()).hidden.empty());
    EXPECT_EQ(std::filesystem::file_size(dir.file("next.raw.wav")), 44u + 1000u);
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

        cli_process cli(to_wav(source));
        // The source and the temporary open (the temporary twice: its lock
        // has a descriptor of its own): the transfer of 2 GiB is under way.
        const auto open_files = [&] {
            const std::vector<std::string> open = open_files_under(cli.pid(), dir.path().string());
            return std::set<std::string>(open.begin(), open.end());
        };
        ASSERT_TRUE(wait_until([&] { return open_files().size() == 2; }));
        const std::set<std::string> open_outputs = open_files();
        cli.send_signal(SIGKILL);
        const cli_outcome got = cli.finish();

        EXPECT_EQ(got.exit_code, -SIGKILL);
        // The source and the temporary (an unnamed one shows as "#<inode> (deleted)").
        EXPECT_EQ(open_outputs.size(), 2u) << "the kill did not land during the transfer";
        if (c.output_exists)
            EXPECT_EQ(read_file(output), earlier);
        else
            EXPECT_FALSE(std::filesystem::exists(output));
        const directory_names left = names_in(dir.path().string());
        std::set<std::string> expected = {"big.raw"};
        if (c.output_exists) expected.insert("big.raw.wav");
        EXPECT_EQ(left.visible, expected);
        if (c.no_unnamed_files) {
            ASSERT_EQ(left.hidden.size(), 1u);
            EXPECT_EQ(left.hidden[0].rfind(".sonmira-", 0), 0u) << left.hidden[0];
        } else {
            EXPECT_TRUE(left.hidden.empty());
        }
        expect_next_run_removes_leftovers(dir, c.no_unnamed_files);
    }
}

// A kill (or a power cut) after the whole output was linked under its
// temporary name, before the rename over the earlier file: the earlier
// file stays whole, and so does a hidden file of the output's full size,
// until the next run there.
TEST(cli_killed, before_its_rename_leaves_the_earlier_file_and_a_temporary_the_next_run_removes) {
    const struct {
        const char* label;
        bool no_unnamed_files;
    } cases[] = {{"unnamed temporary", false}, {"named temporary", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        const std::string source = dir.file("s.raw");
        write_file(source, counting_bytes(200000));
        const bytes earlier = text("an earlier conversion, kept whole");
        write_file(dir.file("s.raw.wav"), earlier);

        cli_outcome got;
        {
            preloaded_faults faults(
                {.no_unnamed_files = c.no_unnamed_files, .kill_at_rename = true});
            got = run_cli_process(to_wav(source));
        }
        EXPECT_EQ(got.exit_code, -SIGKILL) << got.err;
        EXPECT_EQ(read_file(dir.file("s.raw.wav")), earlier);
        const directory_names left = names_in(dir.path().string());
        ASSERT_EQ(left.hidden.size(), 1u);
        EXPECT_EQ(left.hidden[0].rfind(".sonmira-", 0), 0u) << left.hidden[0];
        EXPECT_EQ(std::filesystem::file_size(dir.file(left.hidden[0])), 44u + 200000u);

        expect_next_run_removes_leftovers(dir, c.no_unnamed_files);
        EXPECT_EQ(read_file(dir.file("s.raw.wav")), earlier);
    }
}

// A kill while the output that replaces a file is flushed to the disk, the
// long step of its commit: the earlier file stays whole, and an unnamed
// temporary is still unnamed, so nothing is left; a named one stays until
// a run there finds it old.
TEST(cli_killed, while_flushing_a_replacing_output_leaves_the_earlier_file_and_no_temporary) {
    const struct {
        const char* label;
        bool no_unnamed_files;
    } cases[] = {{"unnamed temporary", false}, {"named temporary", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        const std::string source = dir.file("s.raw");
        write_file(source, counting_bytes(200000));
        const bytes earlier = text("an earlier conversion, kept whole");
        write_file(dir.file("s.raw.wav"), earlier);
        const std::string log = dir.file("calls.log");

        cli_outcome got;
        std::vector<std::string> calls;
        {
            preloaded_faults faults({.no_unnamed_files = c.no_unnamed_files,
                                     .stall_flush_under = dir.path().string() + "/",
                                     .call_log = log});
            cli_process cli(to_wav(source));
            const auto in_flush = [&] {
                const bytes logged = std::filesystem::exists(log) ? read_file(log) : bytes{};
                return std::string(logged.begin(), logged.end()).rfind("fsync ", 0) == 0;
            };
            ASSERT_TRUE(wait_until(in_flush));
            cli.send_signal(SIGKILL);
            got = cli.finish();
        }
        std::filesystem::remove(log);
        EXPECT_EQ(got.exit_code, -SIGKILL) << got.err;
        EXPECT_EQ(read_file(dir.file("s.raw.wav")), earlier);
        const directory_names left = names_in(dir.path().string());
        EXPECT_EQ(left.visible, (std::set<std::string>{"s.raw", "s.raw.wav"}));
        if (c.no_unnamed_files) {
            ASSERT_EQ(left.hidden.size(), 1u);
            EXPECT_EQ(left.hidden[0].rfind(".sonmira-", 0), 0u) << left.hidden[0];
        } else {
            EXPECT_EQ(left.hidden, std::vector<std::string>{});
        }
        expect_next_run_removes_leftovers(dir, c.no_unnamed_files);
        EXPECT_EQ(read_file(dir.file("s.raw.wav")), earlier);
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
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"s.raw"});
}

// A descriptor the shell opened onto the source without emptying it
// (`1<>`) is the source under another name: written through, it would
// overwrite the source in place as it is read. Refused as the name is,
// before a byte is written.
TEST(cli_output_is_source, through_a_descriptor_open_on_it_is_refused_with_the_source_unchanged) {
    temp_dir dir;
    temp_dir elsewhere;
    const std::string source = dir.file("s.raw");
    const bytes original = counting_bytes(200000);
    write_file(source, original);
    const std::string err = elsewhere.file("err");
    const struct {
        const char* output;
        const char* source_name; // as given to the program
        const char* redirections;
    } cases[] = {
        {"/dev/stdout", "s.raw", "1<> s.raw"},
        {"-", "s.raw", "1<> s.raw"},
        {"-", "-", "< s.raw 1<> s.raw"},
        {"/dev/fd/3", "s.raw", "3<> s.raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("-o ") + c.output + " " + c.source_name + " " + c.redirections);
        const std::string command =
            "cd '" + dir.path().string() + "' && '" SONMIRA_CLI_PATH
            "' --src-type raw --bits 16 --src-channels mono --src-order big --type raw"
            " --order little -o " +
            c.output + " " + c.source_name + " " + c.redirections + " 2> '" + err + "'";
        const int status = std::system(("bash -c \"" + command + "\"").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const bytes said = read_file(err);
        EXPECT_EQ(std::string(said.begin(), said.end()),
                  std::string("sonmira-cli: '") + c.output + "' is one of the sources\n");
        EXPECT_TRUE(read_file(source) == original);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"s.raw"});
    }
}

// Standard output open on a source that is not the output: the lines for
// the terminal would land in the source's bytes, so they go to stderr, and
// the run goes on.
TEST(cli_output_is_source, standard_output_open_on_a_source_gets_no_lines) {
    temp_dir dir;
    temp_dir elsewhere;
    const std::string source = dir.file("s.raw");
    const bytes original = counting_bytes(200000);
    write_file(source, original);
    const std::string err = elsewhere.file("err");
    const struct {
        const char* option;
        std::string lines;
    } cases[] = {
        {"", "s.raw -> s.raw.out: 16-bit signed, mono\nfinished: 1 file(s) processed\n"},
        {"-n", "s.raw: raw, 16-bit signed, mono, no rate, big-endian, duration unknown -> "
               "s.raw.out: raw, 16-bit signed, mono, little-endian\n"},
    };
    for (const auto& [option, lines] : cases) {
        SCOPED_TRACE(*option ? option : "a run");
        const std::string command =
            "cd '" + dir.path().string() + "' && '" SONMIRA_CLI_PATH "' " + option +
            " --src-type raw --bits 16 --src-channels mono --src-order big --type raw"
            " --order little --ext .out s.raw 1<> s.raw 2> '" + err + "'";
        ASSERT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
        EXPECT_TRUE(read_file(source) == original);
        const bytes said = read_file(err);
        EXPECT_EQ(std::string(said.begin(), said.end()), lines);
    }
    EXPECT_EQ(std::filesystem::file_size(dir.file("s.raw.out")), 200000u);
}

} // namespace
} // namespace sonmira::test
