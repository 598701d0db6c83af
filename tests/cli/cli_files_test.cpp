// sonmira-cli as a process on folders of real files made by sox and ffmpeg:
// each file converted as it is, outputs next to their sources, the refused
// interlocks, dry runs, -o, and the wording of every file error.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace sonmira::test {
namespace {

// Short tones, a different one in each channel, so that a swap or a mix-up
// of channels shows in the samples.
void sox_tone(const std::string& path, int bits, int channels, int rate_hz, double seconds) {
    // One sine for each channel: stereo gets 440 and 660 Hz, and any other count gets the single
    // 440 Hz tone, so callers pass 1 or 2 channels.
    const std::string tones = channels == 2 ? "sine 440 sine 660" : "sine 440";
    // The assertion returns from this helper alone, not from the test that called it: when sox
    // fails, the test runs on and its own checks on the file fail as well. The path stands in
    // single quotes because some names here hold blanks; a name with a single quote in it would
    // end the quoting early.
    ASSERT_EQ(run_sox("-n -r " + std::to_string(rate_hz) + " -b " + std::to_string(bits) + " -c " +
                      std::to_string(channels) + " '" + path + "' synth " +
                      std::to_string(seconds) + " " + tones),
              0);
}

// The codec and the container are given apart, so that one container can be made with different
// sample layouts: "aiff" with pcm_s24be has big-endian samples, with pcm_s16le little-endian ones.
// The length is fixed at 0.05 s, which at 48000 Hz makes 2400 frames.
void ffmpeg_tone(const std::string& path, const std::string& codec, const std::string& format,
                 int channels, int rate_hz) {
    // aevalsrc takes one expression for each channel, split by '|'. To a shell that character,
    // like the brackets and the '*', has a meaning of its own, hence the single quotes around the
    // whole source below.
    const std::string tones = channels == 2 ? "sin(2*PI*300*t)|sin(2*PI*500*t)" : "sin(2*PI*300*t)";
    ASSERT_EQ(run_ffmpeg("-f lavfi -i 'aevalsrc=" + tones + ":s=" + std::to_string(rate_hz) +
                         ":d=0.05' -c:a " + codec + " -f " + format + " '" + path + "'"),
              0);
}

// One source of the mixed folder: how to make it, and what must be true of it afterwards. The bits
// and channels are used twice, for the wording of the printed line and for the check of the
// converted file's header, so a row cannot expect one thing of the text and another of the file.
struct made_file {
    // The bare name, blanks included; the test puts the directory before it and hands the full
    // path to make. sox_tone names no container to sox, which then goes by the extension, so the
    // extension must fit the format wanted.
    std::string name;
    std::function<void(const std::string&)> make;
    int subtype; // SF_FORMAT_PCM_16 or _24, as libsndfile reads the source
    int channels;
    int rate_hz;
    // What the line says of the chunks it carries into a WAV and an AIFF:
    // ffmpeg's WAV names ffmpeg in an INFO list, sox's AIFF in a comment.
    const char* carried_to_wav = "";
    // Left empty, as in the rows with no such chunk, the line ends right after the channel word. A
    // text given here brings its own "; " with it.
    const char* carried_to_aiff = "";
};

// The five rates all differ, and bits, channels and containers vary from row to row, so a setting
// carried over from one file to the next would show. The order of the rows is the order of the
// arguments and of the expected lines. The closing line of the test below has the number 5 written
// out and must change along with the rows.
const made_file mixed_folder[] = {
    {"a 16-bit stereo.wav", [](const std::string& p) { sox_tone(p, 16, 2, 44100, 0.05); },
     SF_FORMAT_PCM_16, 2, 44100},
    {"b 24-bit mono.wav",
     [](const std::string& p) { ffmpeg_tone(p, "pcm_s24le", "wav", 1, 48000); }, SF_FORMAT_PCM_24,
     1, 48000, "; keeps INFO", "; drops INFO (AIFF has no place for it)"},
    {"c 16-bit mono.aif", [](const std::string& p) { sox_tone(p, 16, 1, 22050, 0.05); },
     SF_FORMAT_PCM_16, 1, 22050, "; rewrites COMT", "; keeps COMT"},
    {"d 24-bit stereo.aiff",
     [](const std::string& p) { ffmpeg_tone(p, "pcm_s24be", "aiff", 2, 96000); }, SF_FORMAT_PCM_24,
     2, 96000},
    // AIFF-C with little-endian 'sowt' samples.
    {"e 16-bit stereo sowt.aifc",
     [](const std::string& p) { ffmpeg_tone(p, "pcm_s16le", "aiff", 2, 8000); }, SF_FORMAT_PCM_16,
     2, 8000},
};

// All files go through one call for each output type, with no option on bits, channels or rate:
// whatever the outputs have must come from each source's own header. The printed text is checked
// first, then every output is read back by libsndfile and held against its source.
TEST(cli_folders, a_mixed_folder_is_converted_each_file_as_it_is) {
    // The extension is added to the whole source name, not put in place of the old one: "a 16-bit
    // stereo.wav" becomes "a 16-bit stereo.wav.wav". So a WAV taken to WAV does not land on its
    // own source. For the type "aiff" the extension is ".aif", which is why the two are listed
    // apart.
    const struct {
        std::string type;
        std::string extension;
        int major_format;
    } outputs[] = {{"wav", ".wav", SF_FORMAT_WAV}, {"aiff", ".aif", SF_FORMAT_AIFF}};
    for (const auto& output : outputs) {
        SCOPED_TRACE("--type " + output.type);
        // A new directory for each type, so that the second turn meets no outputs of the first.
        temp_dir dir;
        std::vector<std::string> args = {"--type", output.type};
        std::string expected_out;
        // The arguments and the expected text grow in the same loop, which keeps the lines in the
        // order in which the files are named.
        for (const made_file& file : mixed_folder) {
            file.make(dir.file(file.name));
            args.push_back(dir.file(file.name));
            // Names with blanks, quoted as ls quotes them.
            expected_out += q(dir.file(file.name)) + " -> " +
                            q(dir.file(file.name) + output.extension) + ": " + (file.subtype == SF_FORMAT_PCM_16 ? "16" : "24") +
                            "-bit signed, " + (file.channels == 2 ? "stereo" : "mono") +
                            (output.type == "wav" ? file.carried_to_wav : file.carried_to_aiff) + "\n";
        }
        expected_out += "finished: 5 file(s) processed\n";
        const cli_outcome got = run_cli_process(args);
        // An assertion, as the outputs read further down exist only after a run that succeeded;
        // the printed errors go into the failure message.
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, expected_out);

        // No expected sample values are written down: source and output are both read by
        // libsndfile, which hands over samples in the machine's own order. A change of byte order
        // between WAV and AIFF therefore makes no difference, while a lost bit, a swapped channel
        // or a missing frame does.
        for (const made_file& file : mixed_folder) {
            SCOPED_TRACE(file.name);
            const sndfile_view source = read_with_sndfile(dir.file(file.name));
            const sndfile_view converted =
                read_with_sndfile(dir.file(file.name) + output.extension);
            ASSERT_TRUE(source.opened) << source.error;
            ASSERT_TRUE(converted.opened) << converted.error;
            EXPECT_EQ(converted.major_format, output.major_format);
            EXPECT_EQ(converted.subtype, file.subtype);
            EXPECT_EQ(converted.channels, file.channels);
            EXPECT_EQ(converted.sample_rate, file.rate_hz);
            // Guards the comparison below: two files that both came out without frames would have
            // equal samples too.
            EXPECT_GT(converted.frames, 0);
            EXPECT_EQ(converted.samples, source.samples);
        }
    }
}

// Without --out each output goes into the folder of its source, so equal names do not meet. With
// --out the same pair would collide, which a case of the cli_errors tests covers.
TEST(cli_folders, same_names_in_two_folders_land_next_to_each) {
    temp_dir dir;
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    // The two files differ in bits, channels and rate, so an output written into the wrong folder,
    // or made with the other file's settings, is caught by the table of expected headers below.
    sox_tone(dir.file("a/take.wav"), 16, 2, 44100, 0.05);
    ffmpeg_tone(dir.file("b/take.wav"), "pcm_s24le", "wav", 1, 48000);

    const cli_outcome got =
        run_cli_process({"--type", "aiff", dir.file("a/take.wav"), dir.file("b/take.wav")});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    // The chunk note belongs to one file only: ffmpeg's WAV carries an INFO list and gets the
    // remark, sox's WAV has none and its line ends after the channels.
    EXPECT_EQ(got.out, in_dir("@a/take.wav -> @a/take.wav.aif: 16-bit signed, stereo\n"
                              "@b/take.wav -> @b/take.wav.aif: 24-bit signed, mono; drops INFO "
                              "(AIFF has no place for it)\n"
                              "finished: 2 file(s) processed\n",
                              dir));
    const struct {
        std::string output;
        int subtype;
        int channels;
        int rate_hz;
    } expected[] = {{"a/take.wav.aif", SF_FORMAT_PCM_16, 2, 44100},
                    {"b/take.wav.aif", SF_FORMAT_PCM_24, 1, 48000}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.output);
        const sndfile_view view = read_with_sndfile(dir.file(e.output));
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, SF_FORMAT_AIFF);
        EXPECT_EQ(view.subtype, e.subtype);
        EXPECT_EQ(view.channels, e.channels);
        EXPECT_EQ(view.sample_rate, e.rate_hz);
    }
    // The whole listing is compared, so each folder must still have its source and must hold
    // nothing besides the one output, no temporary file either.
    EXPECT_EQ(names_in(dir.path() / "a"), (std::vector<std::string>{"take.wav", "take.wav.aif"}));
    EXPECT_EQ(names_in(dir.path() / "b"), (std::vector<std::string>{"take.wav", "take.wav.aif"}));
}

// --- the interlocks --------------------------------------------------------------

struct refused_case {
    // Shown by SCOPED_TRACE when a case fails; the program never sees it.
    std::string name;
    std::vector<std::string> options; // the files follow: m.wav, s.wav, l.raw, r.raw as named
    std::vector<std::string> files;
    // The complete error output, line ends included. A call refused for two files needs both lines
    // here, in the order of the files.
    std::string err; // '@' stands for the directory
};

// These are settings that contradict each other or the kind of source, and they end with exit code
// 2, where the errors of the files themselves in cli_errors end with 1. Mono or stereo is known
// only from the source, so for the channel cases the program has to look at the files before it
// can refuse.
TEST(cli_interlocks, what_the_window_rules_out_exits_2_and_writes_nothing) {
    // The ends of the messages, one for each kind of source. Each closes its line, so two messages
    // can simply be joined.
    const std::string mono_allows = "which allows --channels mono\n";
    const std::string stereo_allows = "which allows --channels dualmono, stereo or stereo-rl\n";
    const std::string dual_allows = "which allows --channels stereo\n";
    // Raw files have no header to say how they belong together, so these options make l.raw and
    // r.raw the two halves of one dual mono source.
    const std::vector<std::string> dual = {"--src-channels", "dualmono", "--bits", "16",
                                           "--src-order",    "big",      "--type", "raw"};
    // Both lists are taken by value: the insertion changes a copy, and dual stays as it is for the
    // next case that builds on it.
    const auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const refused_case cases[] = {
        {"mono source, stereo-rl",
         {"--type", "wav", "--channels", "stereo-rl"},
         {"m.wav"},
         "sonmira-cli: --channels stereo-rl does not go with the mono source '@m.wav', " +
             mono_allows},
        {"mono source, stereo",
         {"--type", "wav", "--channels", "stereo"},
         {"m.wav"},
         "sonmira-cli: --channels stereo does not go with the mono source '@m.wav', " +
             mono_allows},
        {"mono source, dualmono",
         {"--type", "wav", "--channels", "dualmono"},
         {"m.wav"},
         "sonmira-cli: --channels dualmono does not go with the mono source '@m.wav', " +
             mono_allows},
        {"mono told by a raw file's size",
         {"--type", "raw", "--src-order", "big", "--channels", "stereo-rl"},
         {"m.raw"},
         "sonmira-cli: --channels stereo-rl does not go with the mono source '@m.raw', " +
             mono_allows},
        {"stereo source, mono, in the second file",
         {"--type", "aiff", "--channels", "mono"},
         {"m.wav", "s.wav"},
         "sonmira-cli: --channels mono does not go with the stereo source '@s.wav', " +
             stereo_allows},
        // Every file refused is named, not only the first.
        {"dual mono source, mono",
         with(dual, {"--channels", "mono"}),
         {"l.raw", "r.raw"},
         "sonmira-cli: --channels mono does not go with the dualmono source '@l.raw', " +
             dual_allows +
             "sonmira-cli: --channels mono does not go with the dualmono source '@r.raw', " +
             dual_allows},
        // Every file refused is named, not only the first.
        {"dual mono source, dualmono",
         with(dual, {"--channels", "dualmono"}),
         {"l.raw", "r.raw"},
         "sonmira-cli: --channels dualmono does not go with the dualmono source '@l.raw', " +
             dual_allows +
             "sonmira-cli: --channels dualmono does not go with the dualmono source '@r.raw', " +
             dual_allows},
        // Every file refused is named, not only the first.
        {"dual mono source, stereo-rl",
         with(dual, {"--channels", "stereo-rl"}),
         {"l.raw", "r.raw"},
         "sonmira-cli: --channels stereo-rl does not go with the dualmono source '@l.raw', " +
             dual_allows +
             "sonmira-cli: --channels stereo-rl does not go with the dualmono source '@r.raw', " +
             dual_allows},
        {"big-endian WAV",
         {"--type", "wav", "--order", "big"},
         {"s.wav"},
         "sonmira-cli: --order big does not go with --type wav: WAV samples are little-endian\n"},
        {"little-endian AIFF",
         {"--type", "aiff", "--order", "little"},
         {"s.wav"},
         "sonmira-cli: --order little does not go with --type aiff: AIFF samples are big-endian\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // Every case gets all five files, whichever of them it names, so the starting point is the
        // same throughout.
        sox_tone(dir.file("m.wav"), 16, 1, 44100, 0.01);
        sox_tone(dir.file("s.wav"), 16, 2, 44100, 0.01);
        // The size is what matters: 998 bytes are 499 samples of 16-bit mono, but no whole number
        // of 16-bit stereo frames, as 998 = 4 * 249 + 2. The case on this file gives no
        // --src-channels, and the message still has to call it mono.
        write_file(dir.file("m.raw"), counting_bytes(998));
        write_file(dir.file("l.raw"), counting_bytes(1000));
        write_file(dir.file("r.raw"), counting_bytes(1000));
        // Taken after the sources are made and before the run; taken earlier, the sources
        // themselves would count as new files.
        const std::vector<std::string> before = names_in(dir);
        std::vector<std::string> args = c.options;
        for (const auto& name : c.files)
            args.push_back(dir.file(name));
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 2);
        EXPECT_EQ(got.err, in_dir(c.err, dir));
        EXPECT_EQ(got.out, "");
        // In the case with m.wav and s.wav the first file goes well with --channels mono and only
        // the second does not. That no m.wav.aif turns up shows that one refused file holds back
        // the whole call. The listing compares names, not contents.
        EXPECT_EQ(names_in(dir), before);
    }
}

// --- dry run -----------------------------------------------------------------------

struct dry_run_case {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> files;
    // Standard output in full. A dry run prints one line for each entry and no closing "finished"
    // line.
    std::string out; // '@' stands for the directory
};

// A line describes the source with its length, then the output it would become. The length reads
// minutes:seconds.milliseconds. A split has two names on the right of the arrow and a raw output
// states no rate; a join has two names on the left, and its output is named after the second file,
// r.raw.wav. Both spellings of the option, -n and --dry-run, are used.
TEST(cli_dry_run, shows_each_entry_and_writes_nothing) {
    const dry_run_case cases[] = {
        {"a WAV and an AIFF to AIFF",
         {"-n", "--type", "aiff"},
         {"s.wav", "m.aif"},
         "@s.wav: WAV, 16-bit signed, stereo, 44100 Hz, little-endian, 0:00.500"
         " -> @s.wav.aif: AIFF, 16-bit signed, stereo, 44100 Hz, big-endian\n"
         "@m.aif: AIFF, 24-bit signed, mono, 48000 Hz, big-endian, 0:00.250"
         " -> @m.aif.aif: AIFF, 24-bit signed, mono, 48000 Hz, big-endian; keeps COMT\n"},
        {"a split",
         {"--dry-run", "--type", "raw", "--channels", "dualmono"},
         {"s.wav"},
         "@s.wav: WAV, 16-bit signed, stereo, 44100 Hz, little-endian, 0:00.500"
         " -> @s.wav_L.pcm, @s.wav_R.pcm: raw, 16-bit signed, dualmono, little-endian\n"},
        {"a join of raw files at a given rate",
         {"-n", "--src-channels", "dualmono", "--bits", "16", "--src-order", "big", "--type", "wav",
          "--rate", "8000"},
         {"l.raw", "r.raw"},
         "@l.raw, @r.raw: raw, 16-bit signed, dualmono, 8000 Hz, big-endian, 0:01.000"
         " -> @r.raw.wav: WAV, 16-bit signed, stereo, 8000 Hz, little-endian\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // The lengths here are the ones in the expected lines: 0.5 s is printed as 0:00.500 and
        // the 0.25 s of m.aif as 0:00.250.
        sox_tone(dir.file("s.wav"), 16, 2, 44100, 0.5);
        sox_tone(dir.file("m.aif"), 24, 1, 48000, 0.25);
        // 8000 frames of 16-bit mono each.
        write_file(dir.file("l.raw"), counting_bytes(16000));
        // The two halves are of equal length. 16000 bytes at 2 bytes a sample are 8000 frames, and
        // with --rate 8000 that is one second: the 0:01.000 of the join.
        write_file(dir.file("r.raw"), counting_bytes(16000));
        const std::vector<std::string> before = names_in(dir);
        std::vector<std::string> args = c.options;
        for (const auto& name : c.files)
            args.push_back(dir.file(name));
        const cli_outcome got = run_cli_process(args);
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, in_dir(c.out, dir));
        EXPECT_EQ(names_in(dir), before);
    }
}

// The same call is made twice, dry and in earnest, and must give the same exit code and the same
// error text. One file fits the settings and one does not, so the outcome depends on every entry
// being checked.
TEST(cli_dry_run, exits_as_the_run_would_have) {
    temp_dir dir;
    sox_tone(dir.file("a.wav"), 16, 2, 44100, 0.01);
    sox_tone(dir.file("b.wav"), 24, 2, 44100, 0.01);
    // --bits says what the sources hold, not what the outputs should: the 24-bit b.wav is refused,
    // not cut down to 16 bits, while a.wav agrees with the setting.
    const std::vector<std::string> settings = {"--type", "aiff", "--bits", "16"};
    std::vector<std::string> run_args = settings;
    run_args.push_back(dir.file("a.wav"));
    run_args.push_back(dir.file("b.wav"));
    std::vector<std::string> dry_args = run_args;
    dry_args.insert(dry_args.begin(), "-n");

    // The dry run goes first. As it leaves nothing behind, the real run finds the directory just
    // as the dry run found it.
    const cli_outcome dry = run_cli_process(dry_args);
    const cli_outcome run = run_cli_process(run_args);
    const std::string err = "sonmira-cli: '" + dir.file("b.wav") +
                            "': sample format does not match the settings (16-bit signed, stereo)\n";
    EXPECT_EQ(dry.exit_code, 1);
    EXPECT_EQ(dry.err, err);
    // Every entry with its verdict: what it would become, or why not.
    EXPECT_EQ(dry.out, dir.file("a.wav") + ": WAV, 16-bit signed, stereo, 44100 Hz, little-endian, " +
                           "0:00.010 -> " + dir.file("a.wav.aif") +
                           ": AIFF, 16-bit signed, stereo, 44100 Hz, big-endian\n" + dir.file("b.wav") +
                           ": refused: '" + dir.file("b.wav") +
                           "': sample format does not match the settings (16-bit signed, stereo)\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, err);
    // a.wav could have been converted, yet there is no a.wav.aif: the real run refuses b.wav
    // without leaving an output of the file before it.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// --- -o ------------------------------------------------------------------------------

TEST(cli_output_name, names_the_one_output_of_a_call) {
    // One directory serves the whole test. Each part that succeeds removes its output again, so
    // that the listing at the end can ask for the three sources and nothing else.
    temp_dir dir;
    sox_tone(dir.file("s.wav"), 16, 2, 44100, 0.01);
    write_file(dir.file("l.raw"), counting_bytes(1000));
    write_file(dir.file("r.raw"), counting_bytes(1000));
    {
        SCOPED_TRACE("one file");
        // The name is used as given: ".aiff" stays, and the usual ".aif" is not added.
        const cli_outcome got =
            run_cli_process({"--type", "aiff", "-o", dir.file("named.aiff"), dir.file("s.wav")});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.out, in_dir("@s.wav -> @named.aiff: 16-bit signed, stereo\nfinished: 1 file(s) processed\n", dir));
        const sndfile_view view = read_with_sndfile(dir.file("named.aiff"));
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.major_format, SF_FORMAT_AIFF);
        EXPECT_EQ(view.channels, 2);
        std::filesystem::remove(dir.file("named.aiff"));
    }
    {
        SCOPED_TRACE("a join makes one file of two");
        // Two sources are allowed here because they make a single output. The closing line counts
        // sources, hence 2, and a dual mono pair becomes stereo with no --channels given. The long
        // spelling --output= is tried as well.
        const cli_outcome got = run_cli_process(
            {"--src-channels", "dualmono", "--bits", "16", "--src-order", "big", "--type", "raw",
             "--output=" + dir.file("both.pcm"), dir.file("l.raw"), dir.file("r.raw")});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.out,
                  in_dir("@l.raw, @r.raw -> @both.pcm: 16-bit signed, stereo\nfinished: 2 file(s) processed\n", dir));
        // A raw file has no header, so the size is just the two halves together: 1000 + 1000
        // bytes.
        EXPECT_EQ(std::filesystem::file_size(dir.file("both.pcm")), 2000u);
        std::filesystem::remove(dir.file("both.pcm"));
    }

    // What counts is the number of outputs, not of sources: the split has one source and is
    // refused, since it would write a left and a right file.
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {"two files",
         {"--type", "aiff", "-o", "x.aif", dir.file("s.wav"), dir.file("s.wav")},
         "sonmira-cli: --output names one file, but this call makes 2 outputs\n"},
        {"a split",
         {"--type", "raw", "--channels", "dualmono", "-o", "x.pcm", dir.file("s.wav")},
         "sonmira-cli: --output names one file, but this call makes 2 outputs\n"},
        {"beside --out",
         {"--type", "aiff", "--out", dir.path().string(), "-o", "x.aif", dir.file("s.wav")},
         "sonmira-cli: --output names the whole output; it does not go with --out or --ext\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const cli_outcome got = run_cli_process(c.args);
        EXPECT_EQ(got.exit_code, 2);
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(got.out, "");
    }
    // Holds for all the parts above at once, the refused calls included, so a file left by any of
    // them in this directory fails here.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"l.raw", "r.raw", "s.wav"}));
}

// --- file errors ---------------------------------------------------------------------

// clang-format off
// A RIFF/WAVE file with a data chunk but no "fmt " chunk.
const bytes wave_without_fmt = concat({
    text("RIFF"), le32(16), text("WAVE"),
    text("data"), le32(4),                      // data chunk, 4 bytes
    {0x01, 0x02, 0x03, 0x04},
});

// A RIFF/WAVE file whose list breaks at a chunk claiming more than the
// file holds, the "data" in its comment being no chunk.
const bytes wave_with_data_only_in_a_comment = concat({
    text("RIFF"), le32(100), text("WAVE"),
    text("fmt "), le32(16), le16(1), le16(1),     // PCM, mono
    le32(44100), le32(88200), le16(2), le16(16),  // 44100 Hz, 16 bits
    text("LIST"), le32(1000),                     // past the end
    text("metadata ok"), {0x01, 0x02, 0x03, 0x04},
});

// A FORM/AIFF file whose COMM chunk has no SSND chunk beside it.
const bytes aiff_without_ssnd = concat({
    text("FORM"), be32(30), text("AIFF"),
    text("COMM"), be32(18),
    be16(2), be32(0), be16(16),                 // channels, frames, bits
    {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, // sampleRate 44100
});

// An AIFF whose sampleRate has the exponent of all ones: NaN, no rate.
const bytes nan_rate_aiff = concat({
    text("FORM"), be32(46), text("AIFF"),
    text("COMM"), be32(18),
    be16(2), be32(1), be16(16),                 // channels, frames, bits
    {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0},    // sampleRate: quiet NaN
    text("SSND"), be32(12), be32(0), be32(0), {0, 0, 0, 0},
});
// clang-format on

struct error_case {
    std::string name;
    // Runs in the fresh directory before the listing is taken, so whatever it makes counts as
    // having been there from the start.
    std::function<void(const temp_dir&)> setup;
    std::vector<std::string> args; // '@' stands for the directory
    int exit_code;
    // Compared whole after the '@' is replaced. The reasons such as "Is a directory" are the
    // system's own words for the error.
    std::string err;
    // How the process is started. Only the case on the missing write permission sets it; the
    // others leave the default.
    cli_start start = {};
};

// Each case stands for one way in which a source or an output can fail. All end with exit code 1,
// print nothing on standard output and leave the directory's listing as it was.
TEST(cli_errors, each_file_error_in_plain_english_with_the_reason) {
    // Builds a setup step out of a file's properties. The inner lambda has to copy what it
    // captures, as it is called long after the parameters of the outer one are gone.
    const auto tone = [](const std::string& name, int bits, int channels) {
        return [=](const temp_dir& dir) { sox_tone(dir.file(name), bits, channels, 44100, 0.01); };
    };
    const error_case cases[] = {
        {"a missing file",
         [](const temp_dir&) {},
         {"--type", "aiff", "@gone.wav"},
         1,
         "sonmira-cli: cannot open '@gone.wav': No such file or directory\n"},
        {"a directory",
         [](const temp_dir& dir) { std::filesystem::create_directory(dir.file("sub")); },
         {"--type", "aiff", "@sub"},
         1,
         "sonmira-cli: cannot open '@sub': Is a directory\n"},
        {"a FIFO",
         [](const temp_dir& dir) { ::mkfifo(dir.file("fifo").c_str(), 0644); },
         {"--type", "aiff", "@fifo"},
         1,
         "sonmira-cli: cannot open '@fifo': not a regular file\n"},
        {"an output that is a source",
         [](const temp_dir& dir) {
             // The output of a.wav would be a.wav.wav, which is the second source; writing it
             // would destroy a file still to be read.
             sox_tone(dir.file("a.wav"), 16, 2, 44100, 0.01);
             sox_tone(dir.file("a.wav.wav"), 16, 2, 44100, 0.01);
         },
         {"--type", "wav", "@a.wav", "@a.wav.wav"},
         1,
         "sonmira-cli: '@a.wav.wav' is one of the sources\n"},
        {"two outputs of one name",
         [](const temp_dir& dir) {
             // --out drops the folders of the sources, so x/take.wav and y/take.wav both lead to
             // o/take.wav.aif. The folders must exist before sox can write into them.
             std::filesystem::create_directory(dir.file("x"));
             std::filesystem::create_directory(dir.file("y"));
             std::filesystem::create_directory(dir.file("o"));
             sox_tone(dir.file("x/take.wav"), 16, 2, 44100, 0.01);
             sox_tone(dir.file("y/take.wav"), 16, 2, 44100, 0.01);
         },
         {"--type", "aiff", "--out", "@o", "@x/take.wav", "@y/take.wav"},
         1,
         "sonmira-cli: two sources would be written to '@o/take.wav.aif'\n"},
        {"GSM samples",
         [](const temp_dir& dir) {
             ASSERT_EQ(run_sox("-n -r 8000 -e gsm-full-rate -c 1 '" + dir.file("f.wav") +
                               "' synth 0.01 sine 440"),
                       0);
         },
         {"--type", "aiff", "@f.wav"},
         1,
         "sonmira-cli: '@f.wav': unsupported sample format (GSM 6.10)\n"},
        {"u-law samples, with other bits given",
         [](const temp_dir& dir) {
             // A u-law sample has 8 bits, so --bits 16 contradicts the header. The message puts
             // the two together, the width from the option and the coding from the header: "16-bit
             // u-law".
             ASSERT_EQ(run_ffmpeg("-f lavfi -i 'sine=f=300:d=0.01' -c:a pcm_mulaw '" +
                                  dir.file("u.wav") + "'"),
                       0);
         },
         {"--bits", "16", "--src-channels", "mono", "--src-order", "little", "--type", "aiff",
          "--rate", "8000", "@u.wav"},
         1,
         "sonmira-cli: '@u.wav': sample format does not match the settings (16-bit u-law, mono)\n"},
        {"a WAV without a format description",
         [](const temp_dir& dir) { write_file(dir.file("a.wav"), wave_without_fmt); },
         {"--type", "aiff", "@a.wav"},
         1,
         "sonmira-cli: '@a.wav': unsupported sample format (no format description)\n"},
        {"an AIFF without sample data",
         [](const temp_dir& dir) { write_file(dir.file("a.aif"), aiff_without_ssnd); },
         {"--type", "wav", "@a.aif"},
         1,
         "sonmira-cli: '@a.aif': no sample data found\n"},
        {"a WAV whose data chunk is only a word in a comment",
         [](const temp_dir& dir) { write_file(dir.file("d.wav"), wave_with_data_only_in_a_comment); },
         {"--type", "aiff", "@d.wav"},
         1,
         "sonmira-cli: damaged header in file '@d.wav'\n"},
        {"an AIFF rate that is no number",
         [](const temp_dir& dir) { write_file(dir.file("r.aif"), nan_rate_aiff); },
         {"--type", "wav", "@r.aif"},
         1,
         "sonmira-cli: '@r.aif': invalid sample rate in the header\n"},
        {"bits given that the header contradicts",
         tone("b.wav", 24, 1),
         {"--type", "aiff", "--bits", "16", "@b.wav"},
         1,
         "sonmira-cli: '@b.wav': sample format does not match the settings (16-bit signed, mono)\n"},
        {"channels given that the header contradicts",
         tone("b.wav", 16, 2),
         {"--type", "aiff", "--src-channels", "mono", "@b.wav"},
         1,
         "sonmira-cli: '@b.wav': sample format does not match the settings (16-bit signed, mono)\n"},
        {"an output directory that is a file",
         [](const temp_dir& dir) {
             sox_tone(dir.file("a.wav"), 16, 2, 44100, 0.01);
             // A regular file where a directory is expected: opening a path that leads through it
             // fails with the system's "Not a directory".
             write_file(dir.file("plain"), text("not a directory"));
         },
         {"--type", "aiff", "--out", "@plain", "@a.wav"},
         1,
         "sonmira-cli: cannot create '@plain/a.wav.aif': Not a directory\n"},
        {"an output directory without write permission",
         [](const temp_dir& dir) {
             sox_tone(dir.file("a.wav"), 16, 2, 44100, 0.01);
             // Mode bits do not stop root, so this case starts the process with as_nobody().
             // Another user needs 0755 on the outer directory to get through to a.wav, while 0555
             // lets it enter ro but create nothing there.
             std::filesystem::create_directory(dir.file("ro"));
             ::chmod(dir.path().c_str(), 0755);
             ::chmod(dir.file("ro").c_str(), 0555);
         },
         {"--type", "aiff", "--out", "@ro", "@a.wav"},
         1,
         "sonmira-cli: cannot create '@ro/a.wav.aif': Permission denied\n",
         as_nobody()},
        {"an output too large for its header",
         [](const temp_dir& dir) {
             // resize_file needs a file that exists, so an empty one comes first. It is then
             // stretched to 4 * 2^30 = 4294967296 bytes, one more than the 32-bit sizes in an AIFF
             // can state. No samples are written, and the refusal must come before any output is
             // begun. The 4 is a std::uintmax_t because the shift would overflow an int.
             write_file(dir.file("big.raw"), {});
             std::filesystem::resize_file(dir.file("big.raw"), std::uintmax_t{4} << 30);
         },
         {"--src-type", "raw", "--bits", "16", "--src-channels", "mono", "--src-order", "little",
          "--type", "aiff", "--rate", "44100", "@big.raw"},
         1,
         "sonmira-cli: '@big.raw.aif' would be too large for an AIFF header; a WAV output (RF64) "
         "can hold it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // Must come before the listing below and before the run, which both need the files in
        // place.
        c.setup(dir);
        const std::vector<std::string> before = names_in(dir);
        std::vector<std::string> args;
        // The arguments carry '@' too, unlike in the other tables, because here it can stand
        // inside options such as --out and not only before the source names.
        for (const auto& arg : c.args)
            args.push_back(in_dir(arg, dir));
        const cli_outcome got = run_cli_process(args, c.start);
        EXPECT_EQ(got.exit_code, c.exit_code);
        EXPECT_EQ(got.err, in_dir(c.err, dir));
        EXPECT_EQ(got.out, "");
        // Also shows that an attempt that failed leaves no half-written or empty output behind.
        EXPECT_EQ(names_in(dir), before);
    }
}

TEST(cli_errors, a_lone_dash_is_standard_input_and_names_no_output) {
    temp_dir dir;
    // Standard input is /dev/null here: no header, and its output has no name of its own.
    const cli_outcome got = run_cli_process({"--src-type", "raw", "--bits", "16", "--src-channels",
                                             "mono", "--src-order", "big", "--rate", "8000",
                                             "--type", "aiff", "--out", dir.path().string(), "-"});
    // Exit code 2 and not 1: the call lacks an option, and no file has failed. --out does not
    // help, as it gives a directory but no name.
    EXPECT_EQ(got.exit_code, 2);
    EXPECT_EQ(got.err, "sonmira-cli: standard input ('-') has no name for its output; give one "
                       "with -o FILE ('-o -' for standard output)\n");
    // No source was made in this directory, so any entry at all would be an output.
    EXPECT_TRUE(names_in(dir).empty());
}

} // namespace
} // namespace sonmira::test
