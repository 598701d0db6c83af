// What sonmira-cli says of a source it converts otherwise than its header
// states: a setting given for every file that overrides a header's byte
// order or rate, and a file cut short of the samples its header states.
// Each is a note on stderr and a line of -n; only --strict makes a cut
// short file fail the call.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonmira::test {
namespace {

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The lines of text that begin with prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return found;
}

// A headerless dump and a little-endian 16-bit mono WAV at 44100 Hz, one
// call with settings for the dump: they apply to the WAV too, and the
// call says where they override its header.
TEST(cli_notes, a_setting_that_overrides_a_header_is_named_for_that_file) {
    temp_dir dir;
    write_file(dir.file("dump.raw"), counting_bytes(200));
    const bytes samples = {0x01, 0x02, 0x03, 0x04};
    write_file(dir.file("take.wav"),
               concat({wav_header({.rate_hz = 44100, .bits = 16, .data_bytes = 4}), samples}));
    const std::vector<std::string> settings = {"--src-order",    "big", "--bits", "16",
                                               "--src-channels", "1",   "--rate", "16000",
                                               "--type",         "wav"};
    const std::vector<std::string> files = {dir.file("dump.raw"), dir.file("take.wav")};
    const std::string take = q(dir.file("take.wav"));
    const std::string notes =
        take + ": taken as big-endian as --src-order says; its header says little-endian\n" + take +
        ": labelled 16000 Hz as --rate says; its header says 44100 Hz\n";

    const cli_outcome run = run_cli_process(with(settings, files));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "sonmira-cli: " + take +
                           ": taken as big-endian as --src-order says; its header says "
                           "little-endian\nsonmira-cli: " +
                           take + ": labelled 16000 Hz as --rate says; its header says 44100 Hz\n");
    // Taken as the settings say, all the same.
    const bytes written = read_file(dir.file("take.wav.wav"));
    ASSERT_EQ(written.size(), 48u);
    EXPECT_EQ(bytes(written.begin() + 44, written.end()), (bytes{0x02, 0x01, 0x04, 0x03}));
    EXPECT_EQ(read_with_sndfile(dir.file("take.wav.wav")).sample_rate, 16000);

    // In -n, each note follows its entry's line.
    const cli_outcome dry = run_cli_process(with({"-n"}, with(settings, files)));
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_EQ(dry.err, run.err);
    EXPECT_EQ(dry.out, dir.file("dump.raw") +
                           ": raw, 16-bit signed, mono, 16000 Hz, big-endian, 0:00.006 -> " +
                           dir.file("dump.raw.wav") +
                           ": WAV, 16-bit signed, mono, 16000 Hz, little-endian\n" +
                           dir.file("take.wav") +
                           ": WAV, 16-bit signed, mono, 44100 Hz, big-endian, 0:00.000 -> " +
                           dir.file("take.wav.wav") +
                           ": WAV, 16-bit signed, mono, 16000 Hz, little-endian\n" + notes);
}

TEST(cli_notes, settings_that_agree_with_a_header_say_nothing) {
    temp_dir dir;
    write_file(
        dir.file("take.wav"),
        concat({wav_header({.rate_hz = 44100, .bits = 16, .data_bytes = 4}), bytes{1, 2, 3, 4}}));
    write_file(dir.file("big.aif"), concat({aiff_header({.frames = 2, .bits = 16, .data_bytes = 4}),
                                            bytes{1, 2, 3, 4}}));
    // A byte has no order for a setting to override.
    write_file(
        dir.file("u8.wav"),
        concat({wav_header({.rate_hz = 44100, .bits = 8, .data_bytes = 4}), bytes{1, 2, 3, 4}}));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"the header's own order and rate",
         {"--src-order", "little", "--rate", "44100", "--type", "aiff", dir.file("take.wav")}},
        {"a big-endian AIFF taken as big-endian",
         {"--src-order", "big", "--rate", "44100", "--type", "wav", dir.file("big.aif")}},
        {"8-bit samples taken as big-endian",
         {"--src-order", "big", "--type", "aiff", dir.file("u8.wav")}},
        // A raw output states no rate to differ.
        {"a rate given for a raw output",
         {"--rate", "8000", "--type", "raw", dir.file("take.wav")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool dry_run : {false, true}) {
            const std::vector<std::string> arguments =
                dry_run ? with({"-n"}, c.arguments) : with({"-q"}, c.arguments);
            const cli_outcome outcome = run_cli_process(arguments);
            EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(lines_starting(outcome.out, "'"), std::vector<std::string>{});
        }
    }
}

// A 16-bit mono WAV whose header states 2000 bytes of samples, of which a
// copy cut short holds 800.
bytes cut_short_wav() {
    return concat(
        {wav_header({.rate_hz = 8000, .bits = 16, .data_bytes = 2000}), counting_bytes(800)});
}

TEST(cli_notes, a_file_cut_short_is_converted_as_far_as_it_goes_and_said_so) {
    temp_dir dir;
    write_file(dir.file("x.wav"), cut_short_wav());
    const std::string note = q(dir.file("x.wav")) +
                             ": cut short: its header states 2000 bytes of samples, the file "
                             "holds 800; what it holds is converted";

    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "--strict" : "without --strict");
        std::vector<std::string> arguments = {"--type", "aiff", dir.file("x.wav")};
        if (strict) arguments.insert(arguments.begin(), "--strict");
        const cli_outcome run = run_cli_process(arguments);
        EXPECT_EQ(run.exit_code, strict ? 1 : 0);
        EXPECT_EQ(run.err, "sonmira-cli: " + note + "\n");
        // The output holds what the file held, and says so in its header.
        const sndfile_view converted = read_with_sndfile(dir.file("x.wav.aif"));
        ASSERT_TRUE(converted.opened) << converted.error;
        EXPECT_EQ(converted.frames, 400);
        const bytes aiff = read_file(dir.file("x.wav.aif"));
        ASSERT_EQ(aiff.size(), 54u + 800u);
        const bytes in = counting_bytes(800);
        for (std::size_t k = 0; k < 800; k += 2) {
            ASSERT_EQ(aiff[54 + k], in[k + 1]) << k;
            ASSERT_EQ(aiff[54 + k + 1], in[k]) << k;
        }

        const cli_outcome dry = run_cli_process(with({"-n"}, arguments));
        EXPECT_EQ(dry.exit_code, strict ? 1 : 0);
        EXPECT_EQ(dry.err, run.err);
        EXPECT_EQ(lines_starting(dry.out, "'"), std::vector<std::string>{note});
    }
}

// A stream's shortfall shows only at its end: said then, to a file or a
// pipe, and --strict fails the call as for a file.
TEST(cli_notes, a_stream_cut_short_is_said_so_once_it_ends) {
    temp_dir dir;
    const std::string note = "sonmira-cli: '-': cut short: its header states 2000 bytes of "
                             "samples, the stream held 800; what it held is converted\n";
    struct target {
        const char* name;
        std::vector<std::string> output; // sonmira-cli's options for it
    };
    const target targets[] = {{"to a file", {"-o", dir.file("out.aif")}}, {"to a pipe", {"-o", "-"}}};
    for (const target& t : targets)
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (strict ? ", --strict" : ""));
            std::vector<std::string> arguments = with({"-q", "--type", "aiff"}, t.output);
            arguments.push_back("-");
            if (strict) arguments.insert(arguments.begin(), "--strict");
            cli_start start;
            start.stdin_bytes = std::string(reinterpret_cast<const char*>(cut_short_wav().data()),
                                            cut_short_wav().size());
            const cli_outcome run = run_cli_process(arguments, start);
            EXPECT_EQ(run.exit_code, strict ? 1 : 0);
            EXPECT_EQ(run.err, note);
        }
    // To a file, the header is written again to what came.
    EXPECT_EQ(read_with_sndfile(dir.file("out.aif")).frames, 400);
}

// A whole file, open-ended sizes and raw PCM have nothing missing.
TEST(cli_notes, a_whole_file_is_no_file_cut_short) {
    temp_dir dir;
    write_file(dir.file("whole.wav"),
               concat({wav_header({.rate_hz = 8000, .bits = 16, .data_bytes = 800}),
                       counting_bytes(800)}));
    // A recorder that never finalised its header: "to the end of the file".
    write_file(dir.file("open.wav"),
               concat({wav_header({.rate_hz = 8000, .bits = 16, .data_bytes = 0xFFFFFFFF}),
                       counting_bytes(800)}));
    for (const char* name : {"whole.wav", "open.wav"}) {
        SCOPED_TRACE(name);
        const cli_outcome run = run_cli_process(
            {"--strict", "--type", "aiff", "-o", dir.file("out.aif"), dir.file(name)});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_with_sndfile(dir.file("out.aif")).frames, 400);
    }
}

} // namespace
} // namespace sonmira::test
