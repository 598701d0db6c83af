// sonmira-cli as a process against what else may use an output's name: a
// second run on the same name, links planted by another user, a close that
// reports a lost write, a directory moved away mid-run, names as long as
// the file system takes. Every case runs twice: with the unnamed temporary
// files this file system has, and as on one without them (the shim refuses
// O_TMPFILE), where temporaries get random names.

#include "cli_process.h"
#include "preloaded_faults.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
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

// 16-bit big-endian stereo raw into WAV: every sample's bytes swapped.
std::vector<std::string> to_wav(const std::string& out_dir, const std::string& source) {
    return {"--src-type", "raw",         "--bits", "16",     "--src-channels",
            "stereo",     "--src-order", "big",    "--type", "wav",
            "--rate",     "44100",       "--out",  out_dir,  source};
}

bytes swapped_pairs(const bytes& data) {
    bytes out(data.size());
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        out[i] = data[i + 1];
        out[i + 1] = data[i];
    }
    return out;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string last_line(const std::string& text) {
    std::string trimmed = text;
    if (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const auto newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

std::uint32_t le32_at(const bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// 1 MiB of counting bytes, then a sparse tail to 2 GiB: far more than is
// converted before a signal arrives, at no cost in disk space.
constexpr std::size_t long_source_counting_bytes = 1 << 20;
void write_long_source(const std::string& path) {
    write_file(path, counting_bytes(long_source_counting_bytes));
    fs::resize_file(path, std::uintmax_t{2} << 30);
}

// A WAV of even-sized data whose sizes state the file, and whose data are
// the given bytes followed by zeros.
void expect_whole_wav(const bytes& file, const bytes& data_start) {
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(le32_at(file, 4), file.size() - 8);   // RIFF size
    EXPECT_EQ(le32_at(file, 40), file.size() - 44); // data size
    for (std::size_t i = 44; i < file.size(); ++i) {
        const std::uint8_t expected = i - 44 < data_start.size() ? data_start[i - 44] : 0;
        if (file[i] != expected) {
            ADD_FAILURE() << "data byte " << i - 44 << " is " << int(file[i]) << ", not "
                          << int(expected);
            return;
        }
    }
}

// ---- two runs, one output name --------------------------------------------------------

// The first run is paused mid-file while a second converts another source
// to the same name; then the first is resumed and stopped. Each exits as
// it ended, and the name holds the whole file of the last to finish.
TEST(one_output_name, a_paused_run_and_a_second_one_each_leave_a_whole_file) {
    for (const file_system_case& system : file_systems) {
        SCOPED_TRACE(system.label);
        temp_dir dir;
        for (const char* sub : {"a", "b", "out"})
            fs::create_directory(dir.file(sub));
        const std::string first_source = dir.file("a/s.raw");
        const std::string second_source = dir.file("b/s.raw");
        write_long_source(first_source);
        const bytes second_data = counting_bytes(200000, 100);
        write_file(second_source, second_data);
        const std::string output = dir.file("out/s.raw.wav");
        preloaded_faults faults({system.no_unnamed_files});

        cli_process first(to_wav(dir.file("out"), first_source));
        ASSERT_TRUE(wait_for_open_file_under(first.pid(), dir.file("out")));
        first.send_signal(SIGSTOP);

        const cli_outcome second = run_cli_process(to_wav(dir.file("out"), second_source));
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_EQ(last_line(second.out), "finished: 1 file(s) processed");
        const bytes second_output = read_file(output);
        EXPECT_EQ(second_output.size(), 44u + second_data.size());
        expect_whole_wav(second_output, swapped_pairs(second_data));

        first.send_signal(SIGCONT);
        first.send_signal(SIGINT);
        const cli_outcome stopped = first.finish();
        EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
        EXPECT_EQ(last_line(stopped.out), "user interruption, 0 file(s) completely processed");
        const bytes first_output = read_file(output);
        EXPECT_GT(first_output.size(), 44u);
        expect_whole_wav(first_output, swapped_pairs(counting_bytes(long_source_counting_bytes)));
        EXPECT_EQ(names_in(dir.file("out")), std::set<std::string>{"s.raw.wav"});
    }
}

// ---- links planted by someone else ------------------------------------------------------

// Links at the output's name and at the name the temporary once had
// (".<name>.part") lead to another user's file: the run replaces the
// output's name and never writes through either link.
TEST(planted_links, their_target_is_never_written) {
    const struct {
        const char* label;
        bool symbolic;
    } kinds[] = {{"symbolic links", true}, {"hard links", false}};
    for (const file_system_case& system : file_systems) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(system.label) + ", " + kind.label);
            temp_dir dir;
            for (const char* sub : {"src", "out", "victim"})
                fs::create_directory(dir.file(sub));
            const bytes data = counting_bytes(200000);
            write_file(dir.file("src/s.raw"), data);
            const std::string target = dir.file("victim/secret");
            const bytes secret = text("another user's file, mode 600");
            write_file(target, secret);
            ::chmod(target.c_str(), 0600);
            const std::vector<std::string> planted = {"s.raw.wav", ".s.raw.wav.part"};
            for (const auto& name : planted) {
                if (kind.symbolic)
                    fs::create_symlink(target, dir.file("out/" + name));
                else
                    fs::create_hard_link(target, dir.file("out/" + name));
            }
            preloaded_faults faults({system.no_unnamed_files});

            const cli_outcome got = run_cli_process(to_wav(dir.file("out"), dir.file("src/s.raw")));
            EXPECT_EQ(got.exit_code, 0) << got.err;
            EXPECT_EQ(read_file(target), secret);
            struct stat target_stat {
            }, output_stat{};
            ASSERT_EQ(::stat(target.c_str(), &target_stat), 0);
            EXPECT_EQ(target_stat.st_mode & 07777, 0600u);
            // The output's name now holds a file of its own.
            ASSERT_EQ(::lstat(dir.file("out/s.raw.wav").c_str(), &output_stat), 0);
            EXPECT_TRUE(S_ISREG(output_stat.st_mode));
            EXPECT_NE(output_stat.st_ino, target_stat.st_ino);
            expect_whole_wav(read_file(dir.file("out/s.raw.wav")), swapped_pairs(data));
            // The other link stays as it was planted.
            EXPECT_TRUE(fs::equivalent(dir.file("out/.s.raw.wav.part"), target));
            EXPECT_EQ(names_in(dir.file("out")),
                      std::set<std::string>(planted.begin(), planted.end()));
        }
    }
}

// ---- a close that reports a lost write -------------------------------------------------

TEST(failing_close, is_a_write_error_naming_the_output) {
    for (const file_system_case& system : file_systems) {
        SCOPED_TRACE(system.label);
        temp_dir dir;
        fs::create_directory(dir.file("src"));
        fs::create_directory(dir.file("out"));
        write_file(dir.file("src/s.raw"), counting_bytes(200000));
        preloaded_faults faults({system.no_unnamed_files, dir.file("out") + "/"});

        const cli_outcome got = run_cli_process(to_wav(dir.file("out"), dir.file("src/s.raw")));
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "sonmira-cli: error writing '" + dir.file("out/s.raw.wav") +
                               "': Input/output error\n");
        EXPECT_EQ(got.out.find("finished"), std::string::npos);
        EXPECT_TRUE(names_in(dir.file("out")).empty());
    }
}

// ---- the output directory moved away mid-run -----------------------------------------------

// The name the user asked for has no place any more: the stop's commit
// fails naming it, and no temporary stays behind, wherever the directory went.
TEST(output_directory_gone, the_run_fails_and_leaves_nothing_anywhere) {
    const struct {
        const char* label;
        bool renamed; // else removed with everything in it
    } ways[] = {{"renamed", true}, {"removed", false}};
    for (const file_system_case& system : file_systems) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(system.label) + ", " + way.label);
            temp_dir dir;
            fs::create_directory(dir.file("src"));
            fs::create_directory(dir.file("out"));
            write_long_source(dir.file("src/big.raw"));
            preloaded_faults faults({system.no_unnamed_files});

            cli_process cli(to_wav(dir.file("out"), dir.file("src/big.raw")));
            ASSERT_TRUE(wait_for_open_file_under(cli.pid(), dir.file("out")));
            if (way.renamed)
                fs::rename(dir.file("out"), dir.file("moved"));
            else
                fs::remove_all(dir.file("out"));
            cli.send_signal(SIGINT);
            const cli_outcome got = cli.finish();

            EXPECT_EQ(got.exit_code, 1);
            EXPECT_EQ(got.err, "sonmira-cli: cannot create '" + dir.file("out/big.raw.wav") +
                                   "': No such file or directory\n");
            std::set<std::string> expected = {"src"};
            if (way.renamed) {
                expected.insert("moved");
                EXPECT_TRUE(names_in(dir.file("moved")).empty());
            }
            EXPECT_EQ(names_in(dir.path().string()), expected);
            EXPECT_EQ(names_in(dir.file("src")), std::set<std::string>{"big.raw"});
        }
    }
}

// ---- names as long as the file system takes ------------------------------------------------

// ext4 and most others take names of up to 255 bytes; the temporary's name
// must not be what runs out.
TEST(long_names, every_output_name_the_file_system_takes_works) {
    const struct {
        std::size_t source_name_bytes; // the output adds ".wav"
        bool converts;
    } cases[] = {{246, true}, {250, true}, {251, true}, {252, false}};
    for (const file_system_case& system : file_systems) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(system.label) + ", " + std::to_string(c.source_name_bytes));
            temp_dir dir;
            const std::string source = dir.file(std::string(c.source_name_bytes, 'n'));
            const bytes data = counting_bytes(200000);
            write_file(source, data);
            preloaded_faults faults({system.no_unnamed_files});

            const cli_outcome got = run_cli_process(to_wav(dir.path().string(), source));
            const std::string output = source + ".wav";
            if (c.converts) {
                EXPECT_EQ(got.exit_code, 0) << got.err;
                expect_whole_wav(read_file(output), swapped_pairs(data));
            } else {
                EXPECT_EQ(got.exit_code, 1);
                EXPECT_EQ(got.err,
                          "sonmira-cli: cannot create '" + output + "': File name too long\n");
                EXPECT_TRUE(got.out.empty()) << "refused only after the conversion";
                EXPECT_EQ(names_in(dir.path().string()).size(), 1u);
            }
        }
    }
}

// ---- the mode of a new output ---------------------------------------------------------

TEST(output_mode, is_what_a_plain_create_gives_under_the_umask) {
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {0, 0666}};
    for (const file_system_case& system : file_systems) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(system.label) + ", umask " + std::to_string(c.umask));
            temp_dir dir;
            write_file(dir.file("s.raw"), counting_bytes(1000));
            // An earlier output's mode is not carried over.
            write_file(dir.file("s.raw.wav"), text("earlier"));
            ::chmod(dir.file("s.raw.wav").c_str(), 0600);
            preloaded_faults faults({system.no_unnamed_files});
            const mode_t saved = ::umask(c.umask);
            cli_process cli(to_wav(dir.path().string(), dir.file("s.raw")));
            ::umask(saved);
            const cli_outcome got = cli.finish();

            EXPECT_EQ(got.exit_code, 0) << got.err;
            struct stat st {};
            ASSERT_EQ(::stat(dir.file("s.raw.wav").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
    }
}

} // namespace
} // namespace sonmira::test
