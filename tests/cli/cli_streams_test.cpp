// sonmira-cli where it meets the terminal and the shell: names shown
// escaped, options in getopt_long's forms, standard input and output as
// streams, devices and FIFOs as outputs, write errors on stdout, and
// --files-from.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonmira::test {
namespace {

// The range constructor copies byte for byte and keeps NUL bytes, so binary samples can be handed
// over as stdin_bytes or compared with the captured stdout, which are both strings.
std::string as_text(const bytes& b) {
    return std::string(b.begin(), b.end());
}

// Writes 0.2 s at 8000 Hz in 16 bits: 1600 frames, so 3200 bytes of samples in mono and 6400 in
// stereo. The two stereo channels get different pitches, so that exchanging or merging them would
// change the samples. A failing ASSERT here leaves this helper, not the test that called it.
void sox_tone(const std::string& path, int channels) {
    const std::string tones = channels == 2 ? "sine 440 sine 660" : "sine 440";
    ASSERT_EQ(run_sox("-n -r 8000 -b 16 -c " + std::to_string(channels) + " '" + path +
                      "' synth 0.2 " + tones),
              0);
}

// The settings that make a headerless stream convertible without a Guess.
const std::vector<std::string> raw_16_stereo_little = {
    "--src-type", "raw", "--bits", "16", "--src-channels", "stereo", "--src-order", "little"};

// Takes args by value, so a shared base list such as raw_16_stereo_little stays as it is. The
// additions go behind the base list; a call like with({"-n"}, args) turns this round to put a flag
// in front.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Uses lstat, so a symbolic link reports S_IFLNK and not the kind of its target. The tests need
// this to tell a link that was kept from one replaced by a file. The result is 0 when the path
// cannot be examined, which matches none of the kinds compared here.
mode_t kind_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// --- names ---------------------------------------------------------------------------

TEST(cli_names, control_characters_and_stray_bytes_are_shown_escaped) {
    temp_dir dir;
    sox_tone(dir.file("tone.wav"), 1);
    const std::string d = dir.path().string() + "/";
    // Within $'...' an unprintable byte becomes a short escape or three octal digits: ESC is \033,
    // 0xE9 is \351, and U+009B, the bytes C2 9B, is \302\233. The name with C2 9B is written as
    // two literals because the digit 2 after \x9b would otherwise be read as part of the hex
    // escape.
    const struct {
        std::string name;
        std::string shown; // the name as the terminal must get it, directory and all
    } names[] = {
        {"x\033[31mRED.wav", "$'" + d + "x\\033[31mRED.wav'"},
        {"new\nline.wav", "$'" + d + "new\\nline.wav'"},
        {"caf\xe9.wav", "$'" + d + "caf\\351.wav'"}, // Latin-1, not UTF-8
        {"csi\xc2\x9b"
         "2J.wav",
         "$'" + d + "csi\\302\\2332J.wav'"},                    // U+009B, a C1 control
        // Printable UTF-8 stays, quoted for its blank as ls quotes it.
        {"plain caf\xc3\xa9.wav", "'" + d + "plain caf\xc3\xa9.wav'"},
    };
    std::vector<std::string> args = {"--type", "aiff"};
    std::string expected;
    for (const auto& n : names) {
        std::filesystem::copy_file(dir.file("tone.wav"), dir.file(n.name));
        args.push_back(dir.file(n.name));
        // The output's extension belongs inside the closing quote, so the quote is taken off and
        // put back behind it: '/d/a b.wav' becomes '/d/a b.wav.aif'. The lines are collected in
        // the order of the arguments, which is the order the run must print them in.
        const std::string shown_output = n.shown.back() == '\''
                                             ? n.shown.substr(0, n.shown.size() - 1) + ".aif'"
                                             : n.shown + ".aif";
        expected += n.shown + " -> " + shown_output + ": 16-bit signed, mono\n";
    }
    const cli_outcome run = run_cli_process(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, expected + "finished: 5 file(s) processed\n");

    // The same five files again with -n, after the first run has already made their outputs.
    const cli_outcome dry = run_cli_process(with({"-n"}, args));
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    std::size_t lines = 0;
    // Each hit is stepped over by ++at, so every newline counts once. Five files must give five
    // lines; the newline inside the second name, printed raw, would make a sixth.
    for (std::size_t at = 0; (at = dry.out.find('\n', at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 5u) << dry.out;
    EXPECT_EQ(dry.out.find('\033'), std::string::npos);

    // An error names the file the same way, and a text from inside a file
    // (an AIFF-C compression id that would hide the rest of the screen) too.
    // clang-format off
    const bytes hiding_aifc = concat({
        text("FORM"), be32(56), text("AIFC"),
        text("COMM"), be32(24),
        be16(1), be32(2), be16(16),                 // channels, frames, bits
        {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0},    // sampleRate 8000
        text("\033[8m"), {0, 0},                    // compression id, empty name
        text("SSND"), be32(12), be32(0), be32(0), {1, 2, 3, 4},
    });
    // clang-format on
    write_file(dir.file("hiding.aifc"), hiding_aifc);
    // The first file is never created, so opening it fails. In the second row the file's name
    // needs no escapes and gets plain quotes, while the reason in parentheses is quoted by itself:
    // it holds an ESC from the file, so it takes the $'...' form, with its inner quotes written as
    // \'.
    const struct {
        std::string name;
        std::string file;
        std::string err;
    } errors[] = {
        {"a missing file", "gone\033]0;title\a.wav",
         "sonmira-cli: cannot open $'" + d +
             "gone\\033]0;title\\a.wav': No such file or directory\n"},
        {"a compression id", "hiding.aifc",
         "sonmira-cli: '" + d +
             "hiding.aifc': unsupported sample format ($'compression \\'\\033[8m\\'')\n"},
    };
    // One run for each file, so the exit code and the whole of stderr belong to that file alone. A
    // file that cannot be read or converted gives 1; the tests below expect 2 where the command
    // line itself is at fault or lacks settings.
    for (const auto& e : errors) {
        SCOPED_TRACE(e.name);
        const cli_outcome got = run_cli_process({"--type", "wav", dir.file(e.file)});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, e.err);
    }
}

// --- options -------------------------------------------------------------------------

TEST(cli_options_forms, bundled_flags_attached_values_and_abbreviations) {
    temp_dir dir;
    sox_tone(dir.file("a.wav"), 2);

    // -qn must act as -q and -n together. The empty stdout shows the q, and the directory still
    // holding nothing but a.wav shows the n. --typ is accepted because --type is the one option it
    // can stand for.
    const cli_outcome dry = run_cli_process({"-qn", "--typ=aiff", dir.file("a.wav")});
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_EQ(dry.out, "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.wav"}));

    // Here the value of -o is attached to the letter, and without -n the file is written.
    // libsndfile then reads the format from the content, since the .aif in the name would be there
    // even if --typ=aiff had been ignored.
    const cli_outcome named =
        run_cli_process({"-q", "--typ=aiff", "-o" + dir.file("named.aif"), dir.file("a.wav")});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_EQ(named.out, "");
    const sndfile_view view = read_with_sndfile(dir.file("named.aif"));
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.major_format, SF_FORMAT_AIFF);
    EXPECT_EQ(view.channels, 2);

    // With or without its dot the extension gives the same name, a.wav.aif. The second pass
    // therefore finds the first one's output in place and must replace it and still exit with 0.
    for (const std::string extension : {"aif", ".aif"}) {
        SCOPED_TRACE("--ext " + extension);
        const cli_outcome got =
            run_cli_process({"--type", "aiff", "--ext", extension, dir.file("a.wav")});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.out, in_dir("@a.wav -> @a.wav.aif: 16-bit signed, stereo\nfinished: 1 file(s) processed\n", dir));
    }

    // --s begins five long options, so it is refused and not resolved to one of them, although the
    // value raw would fit --src-type. The message names the option without its value.
    const cli_outcome ambiguous = run_cli_process({"--s=raw", dir.file("a.wav")});
    EXPECT_EQ(ambiguous.exit_code, 2);
    EXPECT_EQ(ambiguous.err,
              "sonmira-cli: option '--s' is ambiguous (--src-type, --src-channels, --src-order, "
              "--skip, --strict)\n"
              "Try 'sonmira-cli --help' for more information.\n");
}

// --- standard input and output -------------------------------------------------------

TEST(cli_streams, raw_samples_piped_in_and_out_byte_exact) {
    // Several blocks and a stride, 16-bit stereo, little-endian.
    const bytes in = counting_bytes(300000);
    // The expected bytes are worked out here from the input, independently of the converter.
    // 300000 bytes are 75000 whole frames of 4 bytes, so neither this loop nor the next leaves a
    // remainder at the end.
    bytes swapped = in; // each sample's two bytes exchanged
    for (std::size_t i = 0; i + 1 < in.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    // Samples change places but keep their own byte order: a frame of bytes 0 1 2 3 becomes 2 3 0
    // 1.
    bytes channels_swapped = in; // each frame's two samples exchanged
    for (std::size_t i = 0; i + 3 < in.size(); i += 4) {
        std::swap(channels_swapped[i], channels_swapped[i + 2]);
        std::swap(channels_swapped[i + 1], channels_swapped[i + 3]);
    }
    // The last case gives no --order, and its expected bytes are still little-endian: raw output
    // keeps the order of the source unless told otherwise.
    const struct {
        std::string name;
        std::vector<std::string> output;
        bytes expected;
    } cases[] = {
        {"as it is", {"--type", "raw", "--order", "little"}, in},
        {"byte order swapped", {"--type", "raw", "--order", "big"}, swapped},
        {"channels swapped", {"--type", "raw", "--channels", "stereo-rl"}, channels_swapped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cli_start start;
        start.stdin_bytes = as_text(in);
        const cli_outcome got =
            run_cli_process(with(with(raw_16_stereo_little, c.output), {"-", "-o", "-"}), start);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 300000-byte strings on a
        // mismatch; the size is enough to tell a short output from a wrong one.
        EXPECT_TRUE(got.out == as_text(c.expected))
            << "stdout differs, " << got.out.size() << " bytes";
        // The lines for the terminal stay out of the data.
        EXPECT_EQ(got.err, "- -> -: 16-bit signed, stereo\nfinished: 1 file(s) processed\n");
    }
}

// a.raw, the samples as sox extracts them, is the reference for both streams. Whether the header
// states the true size or 0xFFFFFFFF, exactly these samples must come out, with no byte of a
// header or of the LIST chunk among them.
TEST(cli_streams, a_wav_header_is_read_from_the_stream_and_no_size_is_guessed) {
    temp_dir dir;
    sox_tone(dir.file("a.wav"), 2);
    ASSERT_EQ(run_sox("'" + dir.file("a.wav") + "' -t raw '" + dir.file("a.raw") + "'"), 0);
    // What ffmpeg writes to a pipe: a LIST chunk, and 0xFFFFFFFF for the sizes.
    ASSERT_EQ(run_ffmpeg("-i '" + dir.file("a.wav") + "' -f wav - | cat > '" +
                         dir.file("piped.wav") + "'"),
              0);
    // Makes sure that ffmpeg really left the size open. The cat in between gives it a pipe, where
    // it cannot go back to fill the size in; with a true size here the second pass of the loop
    // would show nothing that the first does not.
    ASSERT_EQ(le32_at(read_file(dir.file("piped.wav")), 4), 0xFFFFFFFFu);
    for (const std::string name : {"a.wav", "piped.wav"}) {
        SCOPED_TRACE(name);
        cli_start start;
        start.stdin_bytes = as_text(read_file(dir.file(name)));
        // No --bits, --src-channels or --src-order is given: those have to come from the header at
        // the start of the stream.
        const cli_outcome got =
            run_cli_process({"--type", "raw", "--order", "little", "-", "-o", "-"}, start);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_TRUE(got.out == as_text(read_file(dir.file("a.raw"))));
    }
    cli_start start;

    // 1000 bytes would pass for 16-bit mono by their size; a stream has none.
    start.stdin_bytes = as_text(counting_bytes(1000));
    // Without --src-type and without a header nothing describes the samples. The three missing
    // settings are reported together in one run, and stdout stays empty because the run ends
    // before any data is written.
    const cli_outcome raw = run_cli_process({"--type", "raw", "-", "-o", "-"}, start);
    EXPECT_EQ(raw.exit_code, 2);
    EXPECT_EQ(raw.err, "sonmira-cli: '-' needs 3 settings:\n"
                       "sonmira-cli:   please select a bitrate (--bits 8|16|24|32|64)\n"
                       "sonmira-cli:   please select mono or stereo (--src-channels "
                       "mono|dualmono|stereo|N)\n"
                       "sonmira-cli:   please select Big- or LittleEndian (--src-order big|little)\n");
    EXPECT_EQ(raw.out, "");
}

// tee keeps a copy of the stream just as it was written, so the header can be examined, while sox
// reads the same bytes as an ordinary consumer. back.raw then shows whether sox got every sample
// out of it.
TEST(cli_streams, a_wav_written_to_a_pipe_is_read_back_by_sox) {
    temp_dir dir;
    write_file(dir.file("in.raw"), counting_bytes(40000));
    sox_tone(dir.file("a.wav"), 2);
    ASSERT_EQ(run_sox("'" + dir.file("a.wav") + "' -t raw '" + dir.file("a.raw") + "'"), 0);
    // Paths are in single quotes because the whole pipeline is later placed between double quotes
    // for bash -c.
    const std::string cli = std::string("'") + SONMIRA_CLI_PATH + "'";
    const std::string to_sox = " -o - | tee '" + dir.file("piped.wav") +
                               "' | sox -t wav - -t raw '" + dir.file("back.raw") + "'";
    const std::string raw_settings =
        " --src-type raw --bits 16 --src-channels stereo --src-order little --rate 8000";

    // A stream in: the size is known at the end only, too late for a pipe.
    const std::string unknown = "cat '" + dir.file("in.raw") + "' | " + cli + raw_settings +
                                " --type wav -" + to_sox + " 2>/dev/null";
    // A pipeline normally reports the status of its last command alone, here sox; pipefail lets a
    // failing sonmira-cli fail the test too. bash is named because std::system runs sh, which need
    // not know that option. The stderr sent to /dev/null is that of sox.
    ASSERT_EQ(std::system(("bash -o pipefail -c \"" + unknown + "\"").c_str()), 0);
    bytes piped = read_file(dir.file("piped.wav"));
    // The data size is read from bytes 40 to 43, so a shorter file must stop the test before it is
    // indexed.
    ASSERT_GE(piped.size(), 44u);
    EXPECT_EQ(le32_at(piped, 4), 0xFFFFFFFFu);  // RIFF size
    EXPECT_EQ(le32_at(piped, 40), 0xFFFFFFFFu); // data size
    EXPECT_TRUE(read_file(dir.file("back.raw")) == read_file(dir.file("in.raw")));

    // A file in: the header states the true size.
    const std::string known =
        cli + " --type wav '" + dir.file("a.wav") + "'" + to_sox + " 2>/dev/null";
    ASSERT_EQ(std::system(("bash -o pipefail -c \"" + known + "\"").c_str()), 0);
    // The second pipeline has written piped.wav and back.raw anew, so both are read again and not
    // taken from the first part.
    piped = read_file(dir.file("piped.wav"));
    const bytes samples = read_file(dir.file("a.raw"));
    ASSERT_GE(piped.size(), 44u);
    EXPECT_EQ(le32_at(piped, 40), samples.size());
    EXPECT_TRUE(read_file(dir.file("back.raw")) == samples);

    // An AIFF states its size before the data and has no value for "unknown".
    cli_start start;
    start.stdin_bytes = as_text(counting_bytes(4000));
    // The refusal has to come before the first byte, as nothing sent down a pipe can be taken
    // back: hence the empty stdout beside exit code 1. The rate is given so that the size is the
    // one thing lacking.
    const cli_outcome aiff = run_cli_process(
        with(raw_16_stereo_little, {"--rate", "8000", "--type", "aiff", "-", "-o", "-"}), start);
    EXPECT_EQ(aiff.exit_code, 1);
    EXPECT_EQ(aiff.out, "");
    EXPECT_EQ(aiff.err, "sonmira-cli: cannot write an AIFF file to the stream '-': its header "
                        "states the size, which is not known in advance\n");
}

// An output to a pipe cannot go back to its header: a WAV states the
// sizes when they are known before the first byte (a file, or a stream
// whose header states them), exact as in a file, and 0xFFFFFFFF only when
// nothing says.
TEST(cli_streams, an_output_to_a_pipe_states_the_sizes_its_source_states) {
    temp_dir dir;
    sox_tone(dir.file("tone.wav"), 2); // 0.2 s at 8000 Hz: 1600 frames of 4 bytes
    ASSERT_EQ(run_sox(q(dir.file("tone.wav")) + " " + q(dir.file("tone.aif"))), 0);
    // Three 8-bit samples: odd-sized data, so a pad byte follows.
    write_file(dir.file("odd.u8"), {0x80, 0x90, 0xA0});
    ASSERT_EQ(run_sox("-t raw -r 8000 -b 8 -e unsigned -c 1 " + q(dir.file("odd.u8")) + " " +
                      q(dir.file("odd.wav"))),
              0);
    ASSERT_EQ(run_ffmpeg("-i " + q(dir.file("tone.wav")) + " -f wav - | cat > " +
                         q(dir.file("unfinished.wav"))),
              0);
    write_file(dir.file("in.raw"), counting_bytes(6400));
    const std::string cli = q(SONMIRA_CLI_PATH);
    const std::string raw_settings =
        " --src-type raw --bits 16 --src-channels stereo --src-order little --rate 8000";
    // The RIFF size counts what follows the first 8 bytes: 36 bytes of header, the data and a pad
    // byte if the data is odd. 1600 frames of 4 bytes give 36 + 6400; three 8-bit samples give 36
    // + 3 + 1 = 40, while the data size stays 3 because padding is not data.
    const struct {
        const char* label;
        std::string command; // up to the output's pipe
        std::uint32_t riff_size;
        std::uint32_t data_size;
        std::int64_t frames; // as libsndfile counts them
    } cases[] = {
        {"a WAV file", cli + " --type wav " + q(dir.file("tone.wav")), 36 + 6400, 6400, 1600},
        {"an odd-sized WAV file", cli + " --type wav " + q(dir.file("odd.wav")), 36 + 3 + 1, 3, 3},
        // sox's AIFF carries a comment (COMT), which the plain layout read
        // here leaves out; what a pipe's header states of carried chunks is
        // shown with the chunks.
        {"an AIFF file", cli + " --metadata strip --type wav " + q(dir.file("tone.aif")), 36 + 6400,
         6400, 1600},
        {"a WAV stream that states its size",
         "cat " + q(dir.file("tone.wav")) + " | " + cli + " --type wav -", 36 + 6400, 6400, 1600},
        {"an AIFF stream that states its size",
         "cat " + q(dir.file("tone.aif")) + " | " + cli + " --metadata strip --type wav -",
         36 + 6400, 6400, 1600},
        {"a WAV stream whose header states no size",
         // (ffmpeg's names itself in an INFO list, left out here too)
         "cat " + q(dir.file("unfinished.wav")) + " | " + cli + " --metadata strip --type wav -",
         0xFFFFFFFFu,
         0xFFFFFFFFu, 1600},
        {"a raw stream", "cat " + q(dir.file("in.raw")) + " | " + cli + raw_settings + " --type wav -",
         0xFFFFFFFFu, 0xFFFFFFFFu, 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string piped = dir.file("piped.wav");
        // The output goes through cat and is not redirected straight to the file: a regular file
        // as stdout could be sought in, and the sizes filled in afterwards. With the data on
        // stdout the status lines go to stderr, which is dropped here.
        const std::string command = c.command + " -o - 2>/dev/null | cat > " + q(piped);
        ASSERT_EQ(std::system(("bash -o pipefail -c \"" + command + "\"").c_str()), 0) << command;
        const bytes written = read_file(piped);
        ASSERT_GE(written.size(), 44u);
        EXPECT_EQ(le32_at(written, 4), c.riff_size);
        EXPECT_EQ(le32_at(written, 40), c.data_size);
        // A stated size must match the file's length, for example 8 + 40 = 48 bytes for the
        // odd-sized case. For 0xFFFFFFFF there is nothing to compare, and the 32-bit sum would
        // wrap round to 7.
        if (c.data_size != 0xFFFFFFFFu) {
            EXPECT_EQ(written.size(), 8u + c.riff_size);
        }
        // The count is the same 1600 where the header says 0xFFFFFFFF, so libsndfile must still
        // find the whole of the data.
        EXPECT_EQ(read_with_sndfile(piped).frames, c.frames);
    }

    // An AIFF has no "unknown": from a stream that states its size, it can go to a pipe.
    const std::string aiff = dir.file("piped.aif");
    const std::string to_aiff = "cat " + q(dir.file("tone.wav")) + " | " + cli +
                                " --type aiff - -o - 2>/dev/null | cat > " + q(aiff);
    ASSERT_EQ(std::system(("bash -o pipefail -c \"" + to_aiff + "\"").c_str()), 0);
    // The 54 bytes before the samples are 12 for FORM and its type, 26 for the COMM chunk and 16
    // for the SSND chunk's header with its offset and block size.
    EXPECT_EQ(read_file(aiff).size(), 54u + 6400u);
    EXPECT_EQ(read_with_sndfile(aiff).frames, 1600);
    EXPECT_EQ(sndfile_info_remarks(aiff), std::vector<std::string>{});
}

// --- outputs that are not regular files ----------------------------------------------

TEST(cli_device_outputs, a_fifo_is_written_as_a_stream_never_replaced) {
    temp_dir dir;
    const bytes in = counting_bytes(100000);
    write_file(dir.file("a.raw"), in);
    ASSERT_EQ(::mkfifo(dir.file("out.fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("out.fifo"), dir.file("link"));
    for (const std::string name : {"out.fifo", "link"}) {
        SCOPED_TRACE(name);
        std::string received;
        // Opening a FIFO for reading blocks until a writer opens it, and a writer waits for a
        // reader in the same way, so the two ends need a thread each. The 100000 bytes also exceed
        // the 64 KiB a Linux pipe holds by default, so they must be drained while the program
        // writes.
        std::thread reader([&] {
            const int fd = ::open(dir.file("out.fifo").c_str(), O_RDONLY);
            char buffer[65536];
            ssize_t got = 0;
            // read returns 0 once the writer has closed its end, which ends the loop; each pass of
            // the outer loop starts a new reader.
            while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
                received.append(buffer, static_cast<std::size_t>(got));
            if (fd >= 0) ::close(fd);
        });
        const cli_outcome got =
            run_cli_process(with(raw_16_stereo_little, {"--type", "raw", "--order", "little", "-o",
                                                        dir.file(name), dir.file("a.raw")}));
        // The thread fills received, so it must have ended before the string is looked at.
        reader.join();
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_TRUE(received == as_text(in)) << received.size() << " bytes received";
        // A temporary file renamed over the output's name would leave a regular file here, in
        // place of the FIFO or of the link that leads to it. The list of names shows that no
        // temporary was left beside them either.
        EXPECT_EQ(kind_of(dir.file("out.fifo")), S_IFIFO);
        EXPECT_EQ(kind_of(dir.file("link")), S_IFLNK);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.raw", "link", "out.fifo"}));
    }
}

TEST(cli_device_outputs, a_fifo_without_a_reader_does_not_hold_off_a_stop) {
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(400));
    ASSERT_EQ(::mkfifo(dir.file("out.fifo").c_str(), 0600), 0);
    // Started as a cli_process and not through run_cli_process, which would wait for the end and
    // leave no chance to send a signal.
    cli_process cli(with(raw_16_stereo_little,
                         {"--type", "raw", "-o", dir.file("out.fifo"), dir.file("a.raw")}));
    // Its source open: the run has begun, and waits for a reader next.
    ASSERT_TRUE(wait_for_open_file_under(cli.pid(), dir.path().string()));
    cli.send_signal(SIGINT);
    // Waits for the end before calling finish(), which reads until the child closes its pipes and
    // has no limit of its own. A child stuck on the FIFO thus fails the test after 30 seconds, and
    // the destructor kills it.
    ASSERT_TRUE(wait_until([&] { return has_ended(cli.pid()); })) << "still waiting for a reader";
    const cli_outcome got = cli.finish();
    EXPECT_EQ(got.exit_code, 130) << got.err;
    EXPECT_EQ(kind_of(dir.file("out.fifo")), S_IFIFO);
}

TEST(cli_device_outputs, a_link_to_a_descriptor_writes_through_it) {
    temp_dir dir;
    const bytes in = counting_bytes(400);
    write_file(dir.file("a.raw"), in);
    write_file(dir.file("stdout.file"), {});
    // What /dev/stdout is, made in the test's own directory; stdout a regular file.
    std::filesystem::create_symlink("/proc/self/fd/1", dir.file("stdout"));
    cli_start start;
    // /proc/self is resolved by the process that opens it, so in the child the link leads to the
    // child's own stdout, which is this file.
    start.stdout_path = dir.file("stdout.file");
    const cli_outcome got = run_cli_process(
        with(raw_16_stereo_little, {"--type", "raw", "-o", dir.file("stdout"), dir.file("a.raw")}),
        start);
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(kind_of(dir.file("stdout")), S_IFLNK);
    EXPECT_TRUE(read_file(dir.file("stdout.file")) == in);
    // No "-" was given, yet the lines are expected on stderr: the program has to notice that the
    // output is its stdout, or they would end up among the samples in stdout.file.
    EXPECT_EQ(got.err, in_dir("@a.raw -> @stdout: 16-bit signed, stereo\nfinished: 1 file(s) processed\n", dir));
}

TEST(cli_device_outputs, a_character_device_is_written_as_a_stream_never_replaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a character device with mknod needs root";
    temp_dir dir;
    sox_tone(dir.file("a.wav"), 2);
    // A second /dev/null, in the test's own directory, which others may
    // enter but not write to, as /dev.
    ASSERT_EQ(::mknod(dir.file("null").c_str(), S_IFCHR, makedev(1, 3)), 0);
    // The node was made without permission bits. chmod sets them exactly, whatever the umask, so
    // that nobody may write to the device itself while being unable to create a file beside it.
    ASSERT_EQ(::chmod(dir.file("null").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const struct {
        std::string name;
        cli_start start;
    } users[] = {{"as root", {}}, {"as nobody", as_nobody()}};
    // Root could create a temporary here and rename it over the device, so those passes show that
    // it is not done. Nobody could not, so those show that writing to a device needs no file
    // beside it.
    for (const auto& user : users) {
        for (const std::string type : {"wav", "aiff", "raw"}) {
            SCOPED_TRACE(user.name + ", " + type);
            const cli_outcome got = run_cli_process(
                {"--type", type, "-o", dir.file("null"), dir.file("a.wav")}, user.start);
            EXPECT_EQ(got.exit_code, 0) << got.err;
            struct stat st {};
            // Examined after each run: still a character device, and still number 1:3, so it is
            // the same device.
            ASSERT_EQ(::lstat(dir.file("null").c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            EXPECT_EQ(st.st_rdev, makedev(1, 3));
            EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.wav", "null"}));
        }
    }
}

TEST(cli_device_outputs, other_kinds_of_file_are_refused_before_anything_is_written) {
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(400));
    write_file(dir.file("b.raw"), counting_bytes(400));
    // The second source's output name is taken by a socket or a directory;
    // the first one's is free, and must stay so.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.file("b.raw.pcm");
    // The comparison is strict because copy() adds no terminating NUL. The address was zeroed, so
    // the one byte left over ends the path.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(dir.file("b.raw.wav"));
    // The type selects the obstacle: raw output is named b.raw.pcm, which the socket holds, and
    // WAV output b.raw.wav, which is the directory.
    const struct {
        std::string type;
        std::string err;
    } cases[] = {
        {"raw", "sonmira-cli: cannot write to '" + dir.file("b.raw.pcm") +
                    "': neither a regular file, a character device nor a FIFO\n"},
        {"wav", "sonmira-cli: cannot create '" + dir.file("b.raw.wav") + "': Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const cli_outcome got = run_cli_process(
            {"--src-type", "raw", "--bits", "16", "--src-channels", "mono", "--src-order", "big",
             "--rate", "8000", "--type", c.type, dir.file("a.raw"), dir.file("b.raw")});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, c.err);
        // Neither a.raw.pcm nor a.raw.wav may appear. a.raw comes first on the command line, so
        // its output would be there if the names were checked one by one as each file's turn came.
        EXPECT_EQ(names_in(dir),
                  (std::vector<std::string>{"a.raw", "b.raw", "b.raw.pcm", "b.raw.wav"}));
    }
    EXPECT_EQ(kind_of(dir.file("b.raw.pcm")), S_IFSOCK);
    ::close(sock);
}

// --- stdout that fails ---------------------------------------------------------------

TEST(cli_stdout, a_full_disk_on_stdout_exits_1_after_the_conversion) {
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(400));
    // The samples go to a.raw.out in the test's directory, so stdout carries nothing but the
    // status lines, and losing them cannot harm the data.
    const std::vector<std::string> args =
        with(raw_16_stereo_little, {"--type", "raw", "--order", "big", "--out", dir.path().string(),
                                    "--ext", ".out", dir.file("a.raw")});
    cli_start to_full;
    // Writes to /dev/full fail with ENOSPC, as on a full disk.
    to_full.stdout_path = "/dev/full";
    const cli_outcome got = run_cli_process(args, to_full);
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err, "sonmira-cli: write error on standard output: No space left on device\n");
    // The conversion itself was done.
    EXPECT_EQ(std::filesystem::file_size(dir.file("a.raw.out")), 400u);

    // Nothing to say, nothing lost.
    const cli_outcome quiet = run_cli_process(with({"-q"}, args), to_full);
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;

    // With the data on stdout, the lines go to stderr, and count there too.
    cli_start stderr_to_full;
    stderr_to_full.stderr_path = "/dev/full";
    stderr_to_full.stdin_bytes = as_text(counting_bytes(400));
    // The message about the lost lines has nowhere to go, as stderr itself is the full device, so
    // the exit code is what tells of the loss. The samples on stdout must be complete all the
    // same.
    const cli_outcome lines_lost = run_cli_process(
        with(raw_16_stereo_little, {"--type", "raw", "-", "-o", "-"}), stderr_to_full);
    EXPECT_EQ(lines_lost.exit_code, 1);
    EXPECT_TRUE(lines_lost.out == as_text(counting_bytes(400)));
}

// --- --files-from --------------------------------------------------------------------

TEST(cli_files_from, names_come_from_a_list_one_a_line_or_nul_separated) {
    temp_dir dir;
    const std::string names[] = {"a.raw", "b with space.raw", "c\nnewline.raw"};
    for (const std::string& name : names)
        write_file(dir.file(name), counting_bytes(400));
    // Holds the first two names with an empty line between them. The third is left out, since its
    // newline would split it into two names here.
    std::string lines = dir.file(names[0]) + "\n\n" + dir.file(names[1]) + "\n";
    // The NUL is appended as a char, after the last name too; written as the string literal "\0"
    // it would add nothing.
    std::string nul_separated;
    for (const std::string& name : names)
        nul_separated += dir.file(name) + '\0';
    write_file(dir.file("list"), text(lines));
    write_file(dir.file("list0"), text(nul_separated));

    const std::vector<std::string> settings = {
        "--src-type", "raw",    "--bits", "16",    "--src-channels", "mono", "--src-order",
        "big",        "--type", "raw",    "--ext", ".out",           "-q"};
    // The last row cuts the list behind its first NUL, so stdin names a.raw alone; with the FILE
    // on the command line that makes two outputs. The rows also cover both spellings, --files-from
    // with a space or "=", and -0 or --null.
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::optional<std::string> stdin_bytes;
        std::size_t outputs;
    } cases[] = {
        {"a list file, empty lines skipped", {"--files-from", dir.file("list")}, {}, 2},
        {"NUL-separated, a newline in a name", {"--files-from=" + dir.file("list0"), "-0"}, {}, 3},
        {"from stdin, beside a FILE given",
         {"--files-from", "-", "--null", dir.file(names[2])},
         nul_separated.substr(0, nul_separated.find('\0') + 1),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cli_start start;
        start.stdin_bytes = c.stdin_bytes;
        const cli_outcome got = run_cli_process(with(settings, c.args), start);
        EXPECT_EQ(got.exit_code, 0) << got.err;
        std::size_t outputs = 0;
        for (const std::string& name : names_in(dir))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".out") {
                ++outputs;
                // Removed as it is counted, or the next case would count this one's outputs as
                // well.
                std::filesystem::remove(dir.file(name));
            }
        EXPECT_EQ(outputs, c.outputs);
    }

    cli_start start;
    start.stdin_bytes = "";
    // The first "-" takes the list from stdin and the second names stdin as a source. One stream
    // cannot serve both, so the call is refused as a usage error with exit code 2.
    const cli_outcome twice = run_cli_process(with(settings, {"--files-from", "-", "-"}), start);
    EXPECT_EQ(twice.exit_code, 2);
    EXPECT_EQ(twice.err, "sonmira-cli: standard input ('-') can be read only once in a call\n");
}

TEST(cli_files_from, a_hundred_thousand_names_in_one_call) {
    constexpr int count = 100000;
    temp_dir dir;
    std::filesystem::create_directory(dir.file("in"));
    std::filesystem::create_directory(dir.file("out"));
    std::string list;
    // Empty files but for those checked: every file's blocks would cost
    // their removal a discard on some disks, and the call is the same.
    const int checked[] = {0, count / 2, count - 1};
    for (int i = 0; i < count; ++i) {
        const std::string path = dir.file("in/" + std::to_string(i));
        // The first, the middle and the last file, 0, 50000 and 99999, get two 16-bit samples
        // each; the others stay empty.
        const bool has_data = std::find(std::begin(checked), std::end(checked), i) != std::end(checked);
        write_file(path, has_data ? bytes{0x01, 0x02, 0x03, 0x04} : bytes{});
        list += path + '\n';
    }
    write_file(dir.file("list"), text(list));
    // The names go through a list file because the system limits the size of a command line.
    // Without -q the run prints a line for each file, so the pipe must be drained all along and
    // the summary is looked for in the last line.
    const cli_outcome got =
        run_cli_process({"--src-type", "raw", "--bits", "16", "--src-channels", "mono",
                         "--src-order", "big", "--type", "raw", "--order", "little", "--out",
                         dir.file("out"), "--files-from", dir.file("list")});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(last_line(got.out), "finished: 100000 file(s) processed");
    std::size_t outputs = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("out")))
        ++outputs;
    // An empty source counts too: it must yield an output file like the others.
    EXPECT_EQ(outputs, static_cast<std::size_t>(count));
    // The count alone would not show a conversion. Big-endian 01 02 03 04 must come out as
    // little-endian 02 01 04 03 at the start, the middle and the end of the list.
    for (const int i : checked)
        EXPECT_EQ(read_file(dir.file("out/" + std::to_string(i) + ".pcm")),
                  (bytes{0x02, 0x01, 0x04, 0x03}));
}

} // namespace
} // namespace sonmira::test
