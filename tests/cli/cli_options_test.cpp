// From a command line to each file's settings, in process: the conversion
// asked for, and the defaults the interlocks choose.

#include "cli_entries.h"
#include "cli_options.h"
#include "cli_quote.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace sonmira {
namespace {

using enum container;
using enum byte_order;
// Fills the guess column of a row that runs without one; the loop below turns it into a null
// pointer for settings_for.
constexpr std::nullopt_t none = std::nullopt;

// What Guess finds in a 24-bit stereo WAV at 48000 Hz.
guess_result wav_guess() {
    // Every source setting has a value here, so a row with this guess shows which ones
    // settings_for takes over. The rate of 48000 Hz is the telling one: it reaches the request in
    // each such row, since none of them gives --rate.
    return {.found = wav, .src_container = wav, .bits = 24, .layout = source_layout::stereo,
            .order = little, .rate_hz = 48000};
}

// What Guess finds in a raw file of 998 bytes: 16 bits, mono, no order, no rate.
guess_result raw_guess() {
    // The members left out, order and rate_hz among them, keep their defaults. A row using this
    // guess can therefore tell a setting that stays open from one that was filled in.
    return {.src_container = raw, .bits = 16, .layout = source_layout::mono};
}

// A WAV without a format description: Guess names the container and nothing else.
guess_result unreadable_wav_guess() {
    // Only found names the container here; src_container is left at its default. The row using
    // this guess still wants wav as the request's source container, so settings_for has to carry
    // it over from found.
    return {.found = wav, .no_format_description = true};
}

// One command line, the guess for its first file, and the settings that must come out of the two
// together.
struct settings_case {
    std::string name;
    std::vector<std::string> args;
    // Empty means settings_for is called with a null guess, so all it has to go by is the command
    // line.
    std::optional<guess_result> guess;
    // Members a row leaves out are compared too, at their default values. Leaving one out thus
    // states that the setting must stay open, not that it doesn't matter.
    conversion_request want;
    // Holds the dot as well. Without --ext it follows the output type: .wav, .aif, or .pcm for raw
    // and also when no type is given.
    std::string extension;
    // Ends in '/' unless empty: --out /o gives "/o/", and without --out it is the directory part
    // of the file's path, so "d/e/f.wav" gives "d/e/", "/f.wav" gives "/" and a bare "f" gives "".
    std::string dest_dir;
};

// Each row runs parse_options and then settings_for, with a made-up guess in place of a file's
// contents, so none of the paths has to exist.
TEST(cli_options, map_to_the_conversion_asked_for) {
    using enum output_layout;
    // Three defaults run through the rows. The output layout follows the source: mono stays mono,
    // while stereo and dual mono become stereo_lr. The output order follows the container: little
    // for WAV, big for AIFF, and for raw the source's order, open if that is open. A source
    // setting given as an option beats the guess one by one: with --bits 16 and --src-type raw
    // against a 24-bit WAV guess, the request holds 16 and raw, yet the rate stays the guess's
    // 48000.
    const settings_case cases[] = {
        {"every option given",
         {"--src-type", "aiff", "--src-channels", "dualmono", "--bits", "24", "--src-order",
          "little", "--type", "wav", "--channels", "stereo-rl", "--rate", "22050", "--order",
          "big", "--ext", ".x", "--out", "/o", "d/f1", "d/f2"},
         none,
         {.src_container = aiff, .bits = 24, .src_layout = source_layout::dual_mono,
          .src_order = little, .dst_container = wav, .dst_layout = stereo_rl, .dst_order = big,
          .rate_hz = 22050},
         ".x", "/o/"},
        {"the other words, in the --name=value form",
         {"--src-type=raw", "--src-channels=stereo", "--bits=16", "--src-order=big",
          "--type=aiff", "--channels=dualmono", "--rate=8000", "--order=little", "f"},
         none,
         {.src_container = raw, .bits = 16, .src_layout = source_layout::stereo,
          .src_order = big, .dst_container = aiff, .dst_layout = dual_mono, .dst_order = little,
          .rate_hz = 8000},
         ".aif", ""},
        {"all from a WAV guess, output AIFF",
         {"--type", "aiff", "d/e/f.wav"},
         wav_guess(),
         {.src_container = wav, .bits = 24, .src_layout = source_layout::stereo,
          .src_order = little, .dst_container = aiff, .dst_layout = stereo_lr, .dst_order = big,
          .rate_hz = 48000},
         ".aif", "d/e/"},
        {"given source settings win over the guess",
         {"--src-type", "raw", "--src-channels", "mono", "--bits", "16", "--src-order", "big",
          "--type", "wav", "/f.wav"},
         wav_guess(),
         {.src_container = raw, .bits = 16, .src_layout = source_layout::mono, .src_order = big,
          .dst_container = wav, .dst_layout = mono, .dst_order = little, .rate_hz = 48000},
         ".wav", "/"},
        {"raw guess, raw output: order and rate stay open",
         {"--type", "raw", "f.pcm"},
         raw_guess(),
         {.src_container = raw, .bits = 16, .src_layout = source_layout::mono,
          .dst_container = raw, .dst_layout = mono},
         ".pcm", ""},
        {"raw output keeps the given source order",
         {"--type", "raw", "--src-order", "little", "f.pcm"},
         raw_guess(),
         {.src_container = raw, .bits = 16, .src_layout = source_layout::mono,
          .src_order = little, .dst_container = raw, .dst_layout = mono, .dst_order = little},
         ".pcm", ""},
        {"dual mono source: Stereo L/R output, a join",
         {"--src-channels", "dualmono", "--type", "raw", "a", "b"},
         raw_guess(),
         {.src_container = raw, .bits = 16, .src_layout = source_layout::dual_mono,
          .dst_container = raw, .dst_layout = stereo_lr},
         ".pcm", ""},
        {"no output type: nothing chosen for it",
         {"f"},
         wav_guess(),
         {.src_container = wav, .bits = 24, .src_layout = source_layout::stereo,
          .src_order = little, .dst_layout = stereo_lr, .rate_hz = 48000},
         ".pcm", ""},
        {"a WAV whose format Guess could not read keeps its container",
         {"--type", "aiff", "f.wav"},
         unreadable_wav_guess(),
         {.src_container = wav, .dst_container = aiff, .dst_order = big},
         ".aif", ""},
        {"an empty extension stays empty",
         {"--ext", "", "--type", "wav", "f"},
         raw_guess(),
         {.src_container = raw, .bits = 16, .src_layout = source_layout::mono,
          .dst_container = wav, .dst_layout = mono, .dst_order = little},
         "", ""},
    };
    // By reference, so that the address of the row's guess taken below stays valid through the
    // call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cli_options options = parse_options(c.args);
        // Only the first file is looked at, also in the rows that name two. front() needs a file
        // on the command line, so a row made of --files-from alone would not do here.
        const file_settings s =
            settings_for(options, options.files.front(), c.guess ? &*c.guess : nullptr);
        // Compared member by member, so a failure names the one setting that differs.
        const conversion_request& got = s.request;
        EXPECT_EQ(got.src_container, c.want.src_container);
        EXPECT_EQ(got.bits, c.want.bits);
        EXPECT_EQ(got.src_layout, c.want.src_layout);
        EXPECT_EQ(got.src_order, c.want.src_order);
        EXPECT_EQ(got.dst_container, c.want.dst_container);
        EXPECT_EQ(got.dst_layout, c.want.dst_layout);
        EXPECT_EQ(got.dst_order, c.want.dst_order);
        EXPECT_EQ(got.rate_hz, c.want.rate_hz);
        EXPECT_EQ(s.extension, c.extension);
        // Dereferenced unchecked: settings_for has to set a directory for every row, even if it is
        // the empty string.
        EXPECT_EQ(*s.dest_dir, c.dest_dir);
        // The path must come through as it was typed, with its directory still on it.
        EXPECT_EQ(s.path, options.files.front());
    }
}

TEST(cli_options, guess_only_when_something_is_left_open) {
    // All four source settings. With these given, only the output's need of a rate can still call
    // for a guess; the last row drops --src-order to show that one gap is enough.
    const std::vector<std::string> source = {"--src-type", "raw", "--src-channels", "mono",
                                             "--bits", "16", "--src-order", "big"};
    // Builds a full command line around the four settings, closing with a file name because
    // parse_options refuses a line without input files.
    const auto with = [&](std::vector<std::string> more) {
        // A fresh copy for each row, so the options added for one do not pile up in the next.
        std::vector<std::string> args = source;
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("f");
        return args;
    };
    const struct {
        std::string name;
        std::vector<std::string> args;
        // Whether needs_guess must say yes. A WAV output states a sample rate, so without --rate
        // the source has to be looked at; a raw output has none to state, so the same settings
        // leave nothing open.
        bool guess;
    } cases[] = {
        {"all source settings, raw output", with({"--type", "raw"}), false},
        {"all source settings, WAV output without a rate", with({"--type", "wav"}), true},
        {"all source settings, WAV output with a rate", with({"--type", "wav", "--rate", "1"}),
         false},
        {"no byte order", {"--src-type", "raw", "--src-channels", "mono", "--bits", "16",
                           "--type", "raw", "f"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // needs_guess gets the parsed options and no guess, so the decision can be made before a
        // source is examined.
        EXPECT_EQ(needs_guess(parse_options(c.args)), c.guess);
    }
}

TEST(cli_options, files_after_double_dash_and_lone_dash) {
    // The lone dash stands among the files before the double dash, and both names after it look
    // like options. Read as an option, "--type" would take "-x" as its value.
    const cli_options options = parse_options({"-q", "-", "--", "--type", "-x"});
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.dst_type.has_value());
    // The names keep their order, and the double dash itself is not among them.
    EXPECT_EQ(options.files, (std::vector<std::string>{"-", "--type", "-x"}));
}

} // namespace
} // namespace sonmira

namespace sonmira {
namespace {

TEST(cli_options, getopt_long_forms) {
    const struct {
        std::string name;
        std::vector<std::string> args;
        // Looks only at the members its row is about, so a row does not pin down the rest of the
        // options.
        std::function<bool(const cli_options&)> holds;
    } cases[] = {
        {"bundled flags", {"-qn", "f"}, [](const cli_options& o) { return o.quiet && o.dry_run; }},
        {"a short option's value attached",
         {"-oout.wav", "f"},
         [](const cli_options& o) { return o.output_path == "out.wav"; }},
        {"a value attached after bundled flags",
         {"-qo", "out.wav", "f"},
         [](const cli_options& o) { return o.quiet && o.output_path == "out.wav"; }},
        {"an unambiguous abbreviation",
         {"--typ=aiff", "--src-o", "big", "f"},
         [](const cli_options& o) { return o.dst_type == container::aiff && o.src_order == byte_order::big; }},
        {"options after the files",
         {"f", "--type", "wav"},
         [](const cli_options& o) { return o.dst_type == container::wav && o.files.size() == 1; }},
        {"--ext without its dot",
         {"--ext", "aif", "f"},
         [](const cli_options& o) { return o.extension == ".aif"; }},
        {"--ext with its dot",
         {"--ext=.aif", "f"},
         [](const cli_options& o) { return o.extension == ".aif"; }},
        {"a list of names and nothing else",
         {"--files-from", "list", "-0"},
         [](const cli_options& o) { return o.files_from == "list" && o.null_separated; }},
    };
    // In "-qo out.wav" the q is a flag and the o, last in the bundle, takes the next argument.
    // "--typ" and "--src-o" each fit one option only, whereas "--src" would fit several. The last
    // row names no file and must still parse, because --files-from supplies the names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds(parse_options(c.args)));
    }
}

TEST(cli_options, refusals_name_what_getopt_long_refused) {
    // An ambiguous abbreviation is answered with the options it could mean: "--s" fits five. A
    // value holding an escape byte is repeated as $'x\033[2J', so the message itself cannot clear
    // the terminal.
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"--s", "raw", "f"},
         "option '--s' is ambiguous (--src-type, --src-channels, --src-order, --skip, "
         "--strict)"},
        {{"--bogus", "f"}, "unknown option '--bogus'"},
        {{"-x", "f"}, "unknown option '-x'"},
        {{"--quiet=yes", "f"}, "option '--quiet' takes no value"},
        {{"f", "--type"}, "option '--type' needs a value"},
        {{"f", "-o"}, "option '-o' needs a value"},
        {{"--type", "x\033[2J", "f"}, "unknown output type $'x\\033[2J' (raw, wav or aiff)"},
        {{"-q"}, "no input files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_options(c.args);
            // Reached only if nothing was thrown; without it a line wrongly accepted would pass
            // unnoticed. It records the failure and lets the remaining rows run.
            ADD_FAILURE() << "accepted";
        } catch (const usage_error& error) {
            // The whole message must match, so a change to its wording or to the list of accepted
            // values has to be made here as well.
            EXPECT_EQ(std::string(error.what()), c.text);
        }
    }
}

// One row per option that takes a value: each refuses a bad one in its
// own words, so that an option parsed as another shows in the message.
TEST(cli_options, each_option_refuses_a_bad_value_in_its_own_words) {
    // Some options have two ways to refuse. "quad" is no known word for --src-channels, while 65
    // is a number out of range; --join 1 lies within 1 to 64 but joins nothing. For a list only
    // the bad item is quoted: "1,0" reports '0'. The value "-1" after --skip is taken as its
    // value, not as another option.
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"--src-type", "ogg", "f"}, "unknown source type 'ogg' (raw, wav, aiff or au)"},
        {{"--src-channels", "quad", "f"},
         "unknown source channels 'quad' (mono, dualmono, stereo or a count from 1 to 64)"},
        {{"--src-channels", "65", "f"}, "invalid source channels '65' (1 to 64)"},
        {{"--join", "x", "f"}, "invalid number of files to join 'x' (1 to 64)"},
        {{"--join", "1", "f"}, "--join needs 2 files or more"},
        {{"--channel-order", "1,0", "f"}, "invalid channel in --channel-order '0' (1 to 64)"},
        {{"--bits", "12", "f"}, "unsupported bits per sample '12' (8, 16, 24, 32 or 64)"},
        {{"--encoding", "mp3", "f"},
         "unknown sample encoding 'mp3' (signed, unsigned, float, ulaw or alaw)"},
        {{"--out-encoding", "mp3", "f"}, "unknown output encoding 'mp3' (signed or unsigned)"},
        {{"--out-encoding", "float", "f"},
         "--out-encoding is signed or unsigned: floats and laws stay as they are"},
        {{"--guess", "size", "f"}, "unknown guess 'size' (content)"},
        {{"--src-order", "middle", "f"}, "unknown source byte order 'middle' (big or little)"},
        {{"--order", "middle", "f"}, "unknown output byte order 'middle' (big or little)"},
        {{"--type", "au", "f"}, "unknown output type 'au' (raw, wav or aiff)"},
        {{"--channels", "quad", "f"},
         "unknown output channels 'quad' (mono, dualmono, stereo or stereo-rl)"},
        {{"--rate", "fast", "f"}, "invalid sample rate 'fast' (a whole number of Hz, 1 to " +
                                      std::to_string(max_rate_hz) + ")"},
        {{"--skip", "-1", "f"}, "invalid number of bytes to skip '-1' (a whole number, 0 or more)"},
        {{"--frames", "many", "f"}, "invalid number of frames 'many' (a whole number, 0 or more)"},
        {{"--ext", "a/b", "f"}, "extension 'a/b' must not contain '/'"},
        {{"--name", "", "f"}, "--name must not be empty"},
        {{"--out", "", "f"}, "output directory must not be empty"},
        {{"--output", "", "f"}, "output file name must not be empty"},
        {{"--files-from", "", "f"}, "list file name must not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_options(c.args);
            // Keeps a bad value that was accepted from counting as a pass.
            ADD_FAILURE() << "accepted";
        } catch (const usage_error& error) {
            EXPECT_EQ(std::string(error.what()), c.text);
        }
    }
}

TEST(cli_quote, what_a_terminal_is_shown) {
    // Escapes are three octal digits per byte, so byte 0xe9 becomes \351, and DEL followed by a 1
    // becomes \1771, which reads back as \177 and then 1. The DEL literal is split in two because
    // a C++ hex escape would otherwise swallow the digit.
    const struct {
        std::string text;
        // What shown gives: the text unchanged, spaces and single quotes included, unless a byte
        // has to be escaped; then it is the same $'...' form as the quoted one.
        std::string bare;
        // What shell_quoted gives: always in quotes, even for the empty text. Plain '...' serves
        // until the text holds a single quote or a byte to escape, since nothing can be escaped
        // inside plain single quotes.
        std::string quoted;
    } cases[] = {
        {"take 1.wav", "take 1.wav", "'take 1.wav'"},
        {"caf\xc3\xa9.wav", "caf\xc3\xa9.wav", "'caf\xc3\xa9.wav'"}, // printable UTF-8
        {"it's", "it's", "$'it\\'s'"},
        {"x\033[31mRED", "$'x\\033[31mRED'", "$'x\\033[31mRED'"},
        {"a\nb\tc\rd\\", "$'a\\nb\\tc\\rd\\\\'", "$'a\\nb\\tc\\rd\\\\'"},
        {"\x7f"
         "1",
         "$'\\1771'", "$'\\1771'"},                     // DEL; the digit after stays apart
        {"caf\xe9", "$'caf\\351'", "$'caf\\351'"},      // Latin-1
        {"\xc2\x9b", "$'\\302\\233'", "$'\\302\\233'"}, // C1 control U+009B
        {"\xc0\xaf", "$'\\300\\257'", "$'\\300\\257'"}, // overlong '/'
        {"\xed\xa0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'"}, // a surrogate
        {"\xe2\x82", "$'\\342\\202'", "$'\\342\\202'"},               // cut short
        {"", "", "''"},
    };
    for (const auto& c : cases) {
        // Labelled with the bare form because the text itself may hold control bytes that would
        // act on the terminal showing the test's log.
        SCOPED_TRACE(c.bare);
        EXPECT_EQ(shown(c.text), c.bare);
        EXPECT_EQ(shell_quoted(c.text), c.quoted);
    }
}

// A file name in a list, as `ls --quoting-style=shell-escape` shows it:
// bare while the shell reads it as it is, else quoted.
TEST(cli_quote, a_file_name_is_shown_as_ls_shows_it) {
    // Unlike shown, shown_name puts quotes around a space, so the result can be pasted into a
    // shell. A path is quoted as a whole, not only the part that needs it. Position matters for a
    // few characters: '#' and '~' count only at the start, '{' only as the entire name.
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"take.wav", "take.wav"},
        {"a b.wav", "'a b.wav'"},
        {" lead.wav", "' lead.wav'"},
        {"trail .wav", "'trail .wav'"},
        {"dir/a b.wav", "'dir/a b.wav'"},
        {"caf\xc3\xa9 1.wav", "'caf\xc3\xa9 1.wav'"},
        {"x$y.wav", "'x$y.wav'"},
        {"a*b", "'a*b'"},
        {"a=b", "'a=b'"},
        {"a(b", "'a(b'"},
        {"a;b", "'a;b'"},
        {"a&b", "'a&b'"},
        {"a!b", "'a!b'"},
        {"a\"b", "'a\"b'"},
        {"a`b", "'a`b'"},
        {"a\\b", "'a\\b'"},
        {"a?b", "'a?b'"},
        {"a[b", "'a[b'"},
        {"a^b", "'a^b'"},
        {"a|b", "'a|b'"},
        {"a<b", "'a<b'"},
        // Special only at the start, or alone.
        {"#a", "'#a'"},
        {"a#", "a#"},
        {"~a", "'~a'"},
        {"a~", "a~"},
        {"{", "'{'"},
        {"{a", "{a"},
        {"a}b", "a}b"},
        // Nothing a shell reads otherwise.
        {"a]b,c:d@e%f+g-h_i.j", "a]b,c:d@e%f+g-h_i.j"},
        {"-a", "-a"},
        // A quote inside, or a byte no terminal should get: $'...'.
        {"it's a.wav", "$'it\\'s a.wav'"},
        {"new\nline.wav", "$'new\\nline.wav'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names that need no quoting must come back unchanged, so quoting too much fails here just
        // as quoting too little does.
        EXPECT_EQ(shown_name(c.name), c.shown);
    }
}

} // namespace
} // namespace sonmira
