// A folder of sources, some of which are refused: the dry run names every
// one, -k converts the rest, and outputs that cannot be written are refused
// before anything is.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sonmira::test {
namespace {

// Three sources we convert, two we refuse (IMA and MS ADPCM).
struct folder {
    temp_dir dir;
    // Bare names, not paths, because the tests also build the output's name from them: a.wav
    // becomes a.wav.aif.
    std::vector<std::string> good = {"a.wav", "c.wav", "e.wav"};
    std::vector<std::string> files;

    // Makes the five sources with sox. The checks are EXPECT, since gtest's ASSERT macros return
    // from the function and do not compile in a constructor.
    folder() {
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
            const std::string kind = std::string(name) == "b.wav"   ? "-e ima-adpcm"
                                     : std::string(name) == "d.wav" ? "-e ms-adpcm"
                                                                    : "-b 16";
            EXPECT_EQ(run_sox("-n -r 44100 -c 2 " + kind + " '" + dir.file(name) +
                              "' synth 0.05 sine 440"),
                      0);
            files.push_back(dir.file(name));
        }
    }
    // Puts the files after the options, in the order a.wav to e.wav. The output checks rely on
    // that order.
    std::vector<std::string> call(std::vector<std::string> options) const {
        options.insert(options.end(), files.begin(), files.end());
        return options;
    }
};

TEST(cli_batch, a_dry_run_names_every_refused_file_and_lists_the_others) {
    folder f;
    const cli_outcome got = run_cli_process(f.call({"-n", "--type", "aiff"}));
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err, "sonmira-cli: '" + f.dir.file("b.wav") +
                           "': unsupported sample format (IMA ADPCM)\n"
                           "sonmira-cli: '" + f.dir.file("d.wav") +
                           "': unsupported sample format (MS ADPCM)\n");
    std::vector<std::string> lines;
    // Cuts the output at its newlines. Text after the last newline would not be counted, so five
    // lines here means five finished lines.
    for (std::size_t at = 0, end; (end = got.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(got.out.substr(at, end - at));
    // This has to stop the test on a mismatch: the loop below uses the line's index for f.files,
    // which holds five paths.
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // rfind from position 0 can match at the start alone, so this is a prefix test: line i
        // must begin with the path of source i.
        EXPECT_EQ(lines[i].rfind(f.files[i] + ": ", 0), 0u);
        // Indexes 1 and 3 are b.wav and d.wav, the two ADPCM files.
        const bool refused = i == 1 || i == 3;
        EXPECT_EQ(lines[i].find(": refused: ") != std::string::npos, refused);
    }
    EXPECT_EQ(names_in(f.dir).size(), 5u);
}

TEST(cli_batch, keep_going_converts_what_passes_and_names_the_rest) {
    folder f;
    // Without -k a single refused source stops the whole batch: the folder still holds its five
    // sources, so not even a.wav was converted. The same untouched folder then serves the run with
    // -k.
    const cli_outcome all_or_nothing = run_cli_process(f.call({"-q", "--type", "aiff"}));
    EXPECT_EQ(all_or_nothing.exit_code, 1);
    EXPECT_EQ(names_in(f.dir).size(), 5u);

    const cli_outcome got = run_cli_process(f.call({"-k", "--type", "aiff"}));
    // The exit code stays 1 although three files are converted, so a caller can tell that some
    // were refused.
    EXPECT_EQ(got.exit_code, 1);
    for (const char* refused : {"b.wav", "d.wav"})
        EXPECT_NE(got.err.find(f.dir.file(refused) + "':"), std::string::npos) << refused;
    // Refused sources are counted apart: three of the five are processed, two are not.
    EXPECT_EQ(last_line(got.out), "finished: 3 file(s) processed, 2 refused");
    for (const std::string& name : f.good) {
        SCOPED_TRACE(name);
        const sndfile_view source = read_with_sndfile(f.dir.file(name));
        const sndfile_view output = read_with_sndfile(f.dir.file(name + ".aif"));
        ASSERT_TRUE(output.opened) << output.error;
        EXPECT_EQ(output.major_format, SF_FORMAT_AIFF);
        // Compares the samples as libsndfile decodes them, so the different byte orders of WAV and
        // AIFF do not matter.
        EXPECT_EQ(output.samples, source.samples);
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("b.wav.aif")));
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("d.wav.aif")));
}

TEST(cli_batch, outputs_that_cannot_be_written_are_refused_before_any_is) {
    temp_dir dir;
    ASSERT_EQ(run_sox("-n -r 44100 -c 1 -b 16 '" + dir.file("a.wav") + "' synth 0.05 sine 440"), 0);
    std::filesystem::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    // Where a case runs as another user, that user reads the source.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("a.wav").c_str(), 0644);
    // 248 + ".wav.aif": a name of 256 bytes, one more than file systems take.
    const std::string long_name(248, 'n');
    // Each case gives the arguments and the reason expected after the program's name; the loop
    // adds the prefix and the newline.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
        bool unprivileged; // permission bits do not bind root
    } cases[] = {
        {"a missing output folder",
         {"--type", "aiff", "--out", dir.file("missing"), dir.file("a.wav")},
         "cannot create '" + dir.file("missing/a.wav.aif") + "': No such file or directory",
         false},
        {"an output folder we may not write",
         {"--type", "aiff", "--out", dir.file("locked"), dir.file("a.wav")},
         "cannot create '" + dir.file("locked/a.wav.aif") + "': Permission denied", true},
        {"a name longer than the file system takes",
         {"--type", "aiff", "-o", dir.file(long_name + ".wav.aif"), dir.file("a.wav")},
         "cannot create '" + dir.file(long_name + ".wav.aif") + "': File name too long", false},
        {"a folder where the output would go",
         {"--type", "aiff", "-o", dir.file("locked"), dir.file("a.wav")},
         "cannot create '" + dir.file("locked") + "': Is a directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dry run must find the same obstacle as the real run, with the same exit code and
        // message, although it would write nothing anyway.
        for (const bool dry : {true, false}) {
            std::vector<std::string> args = c.args;
            if (dry) args.insert(args.begin(), "-n");
            const cli_outcome got = run_cli_process(args, {.unprivileged = c.unprivileged});
            EXPECT_EQ(got.exit_code, 1);
            EXPECT_EQ(got.err, "sonmira-cli: " + c.err + "\n");
        }
        // After both runs the directory holds just what the test put there, so neither an output
        // nor a temporary file was left.
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.wav", "locked"}));
    }
    ::chmod(dir.file("locked").c_str(), 0755);
}

} // namespace
} // namespace sonmira::test
