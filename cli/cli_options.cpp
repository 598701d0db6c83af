/*
 * Turns the words of a command line into one cli_options, and holds the help text and the words
 * that stand for each setting. parse_options lets getopt_long walk a private copy of the
 * arguments, and its switch hands each value to a small converter, such as choice with a word
 * table, count_of or amount_of. The first bad value or refused option throws a usage_error, so a
 * caller gets either a whole result or none. The word functions read the same tables backwards.
 * getopt keeps its state in globals, so two parses must not overlap.
 */
#include "cli_options.h"

#include "cli_quote.h"
#include "file_stream.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <getopt.h>

namespace sonmira {

namespace {

// The text starts right after the opening parenthesis, so the help has no blank first line. A
// closing parenthesis directly followed by a double quote would end the literal early. Limits such
// as 64 channels are plain text here, while the parser checks against max_channels, so a change to
// one needs the other.
constexpr std::string_view usage = R"(Usage: sonmira-cli [OPTIONS] FILE...
Convert raw PCM, WAV, AIFF and Sun .au files: byte order, channel layout
(swap, reorder, split, join) and container. Samples are integers of 8 to
32 bits, floats of 32 or 64 bits, u-law or A-law, in 1 to 64 channels;
they are moved, never decoded, so a float or a law stays one. Each FILE is
taken as it is: the source settings not given come from its own header
(for a raw file, from its size), as the window's "Guess" does. Settings
that are given apply to every FILE; a header's bits and channels must match
them, its samples' coding is its own (--encoding is for raw FILEs), and
where --src-order or --rate overrides its byte order or rate, stderr (and
-n) says so for that FILE. A FILE that holds fewer samples than its header
states (cut short) is converted as far as it goes, and stderr (and -n)
says how far (a stream's once it has ended). FILE "-"
is standard input: a header is read from the stream; a stream without one
needs every source setting given, and its output a name (-o).

Source is:
  --src-type raw|wav|aiff|au  container of every FILE (au: Sun .au/.snd,
                              read only)
  --src-channels mono|dualmono|stereo|N
                              N: a count from 1 to 64 (1 is mono, 2
                              stereo); dualmono: each two FILEs, in the
                              order given, are joined into one stereo
                              output, as with --join 2
  --join N                    each N FILEs, in the order given, are joined
                              into one N-channel output; each holds one
                              channel of equal bits and encoding, and the
                              shorter are padded with silence
  --bits 8|16|24|32|64        bits per sample of a raw FILE (a header
                              states its own, which must match if given)
  --encoding signed|unsigned|float|ulaw|alaw
                              the samples of a raw FILE (default: signed;
                              ulaw and alaw are 8 bits, float is 32 bits
                              unless --bits says 64)
  --src-order big|little      byte order of the samples
  --skip BYTES                bytes at the start of a raw FILE that are not
                              samples (a device's own header): left out
  --frames N                  take only the first N frames of each FILE
  --guess content             listen to each raw FILE whose bits, encoding,
                              byte order or channels are not given, and
                              take the reading it clearly sounds like
                              (stderr and -n say which); refused, naming
                              the two best, when none is clear. Without
                              it, a raw FILE's missing settings are
                              refused, with what the FILE sounds like

Output should be:
  --type raw|wav|aiff         container of the outputs (default: as -o's
                              extension names it: .wav .wave .bwf .rf64,
                              .aif .aiff .aifc, .pcm .raw)
  --channels mono|dualmono|stereo|stereo-rl
                              only reorders channels, never mixes them:
                              stereo keeps them in order, stereo-rl swaps
                              the two of a stereo FILE, dualmono splits
                              each FILE into one mono file per channel
                              (_L and _R for stereo, else _1 to _N).
                              A mono source allows mono, a dualmono source
                              stereo, a stereo source dualmono, stereo or
                              stereo-rl (default: mono for a mono source,
                              else all the source's channels)
  --channel-order LIST        the source channel of each output channel,
                              e.g. 3,1,2 (2,1 on a stereo FILE is
                              stereo-rl); it may leave channels out or
                              take one twice: 3 takes channel 3 alone,
                              1,1 makes a mono FILE two-channel; a split
                              (dualmono) gives one file of each channel
                              named, e.g. 3,4
  --rate N                    sample rate in Hz that WAV and AIFF headers
                              state; a label only, the samples are never
                              resampled (default: each FILE's own rate)
  --order big|little          byte order of the output samples (default:
                              little for wav, big for aiff, which those
                              containers fix; the source order for raw)
  --out-encoding signed|unsigned
                              integer coding of a raw output: signed, as a
                              raw source is read, unless unsigned is given;
                              WAV and AIFF fix it: 8-bit WAV is unsigned,
                              every other integer signed, and between them
                              each sample's top bit flips
  --ext TEXT                  appended to every output name, after a dot
                              if TEXT has none (default: .pcm, .wav or
                              .aif, by --type)
  --out DIR                   output directory (default: each FILE's own)
  --metadata keep|strip       what a WAV or AIFF output does with what its
                              FILE carries besides the samples (bext time
                              reference and history, iXML track names,
                              markers, loops, INFO and ID3 tags, other
                              programs' chunks): keep carries it into
                              every output, rewritten where a split, join
                              or channel order changes what it describes;
                              strip writes the plain headers (default:
                              keep)
  --name TEMPLATE             output names, before the extension: {stem}
                              (the source's name without its extension),
                              {name} (with it), {ch} (a split's channel:
                              L or R of a stereo FILE, else 1 to N; the
                              channels picked by --channel-order; else
                              empty, with one . _ - or blank before it),
                              {track} (the channel's track name in the
                              FILE's iXML, else as {ch}), {n} (the FILE's,
                              or join's, number in the call); or a preset:
                              protools ({stem}.{ch}: take.L, take.R; more
                              channels take.A1 ..), recorder ({stem}_{ch})
  -o, --output FILE           the output's whole name, when the call makes
                              exactly one output file; - is standard output

Other:
      --files-from LIST       also convert the FILEs named in LIST, one a
                              line (- reads the list from standard input)
  -0, --null                  names in LIST end with a NUL byte instead
  -n, --dry-run               check everything and show, for each FILE, what
                              it is and what it would become (its samples
                              and channels); write nothing
  -k, --keep-going            convert every FILE that passes its checks and
                              name each refused one, instead of converting
                              nothing when one is refused
      --strict                a FILE cut short (its header states more
                              samples than it holds) fails the call, exit
                              1; what it holds is converted all the same
  -N, --no-clobber            an output file that exists already refuses its
                              FILE before anything is written (a device or
                              FIFO is written as ever)
  -q, --quiet                 nothing on stdout
  -h, --help                  show this help and exit
      --version               show the version and exit

Short options may be bundled (-qn), values attached (-oFILE, --type=wav),
and long options shortened while they stay unambiguous (--typ).

16- and 24-bit integers in one or two channels get the plain 44-byte WAV
or 54-byte AIFF header. Other samples get the header other tools expect:
WAV with format tag 3 (float) or 6 and 7 (A-law, u-law) and a fact chunk,
WAVE_FORMAT_EXTENSIBLE for more than two channels or fewer valid bits than
the sample's width (20 in 24); AIFF for integers, AIFF-C 'fl32', 'fl64',
'ulaw' or 'alaw' for the rest. A WAV too large for 32-bit sizes is written
as RF64; an AIFF that cannot state its size is refused (write WAV). ADPCM
and every other codec are refused, named. A FILE's other chunks (bext,
iXML, markers, loops, tags) are carried as --metadata says; one that
carries none gets the plain header.

An output is named DIR/NAME[_L|_R|_1..._N]EXT, NAME being the source's file
name with its own extension (for a join, the last FILE's of its group), a
split's suffix the source channel it holds, unless --name says otherwise;
a name --name makes empty, '.', '..', holding '/' or longer than 255
bytes is refused before anything is written, as are two outputs of one
name and an output on a source. An existing file of that name is
replaced (with -N, refused). A character device or FIFO of that name
(/dev/null, a named pipe) is written as a stream, as standard output is,
and never replaced; any other kind of file there is refused. A WAV
written to a stream from a stream that states no size (raw data, an
unfinished WAV) states 0xFFFFFFFF as its sizes; an AIFF must state its size
in advance and is then refused. Nothing is written
unless every FILE passes the checks (with -k, what passes is written); each
refused FILE is named on stderr.
stdout shows "SOURCE -> OUTPUT: SAMPLES, CHANNELS" for each converted FILE
("a.wav -> a.wav.aif: 16-bit signed, stereo"; with --channel-order, the
source channels it holds follow, as in: mono (channels 3)), then a
summary (on stderr when the output is stdout); names with blanks or
characters a shell acts on are shown in single quotes ('a b.wav'), and
names holding control characters or bytes that are not UTF-8 as $'...',
as by GNU ls.
Ctrl-C, SIGTERM and SIGHUP stop after the current block; the output keeps
what was written, and its header says so.
Exit status:
  0    finished; with -n, every FILE passed the checks
  1    a FILE could not be read or written, or the checks refused one (its
       samples, its header against the settings, its output); with -k, any
       FILE refused; with --strict, a FILE cut short; a write error on
       stdout or stderr
  2    bad usage, or a call that does not hold together (a setting missing
       that could not be guessed, a channel layout or byte order ruled out,
       files to join that differ in bits or encoding, -o for more outputs)
  128+N  stopped by signal N: 130 Ctrl-C, 143 SIGTERM, 129 SIGHUP
)";

// Lower-cases a copy for comparing, so callers still hold the text as typed for their messages.
std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A row of a table that is read both ways: choice goes from text to value, word_of from value to
// text. Every text must be in lower case, since choice lowers the user's word before it compares;
// a row with a capital would never match. Where two rows share a value, word_of gives the first.
template <typename T>
struct word {
    // A view of a string literal, so a row owns nothing and the tables can be constexpr.
    std::string_view text;
    T value;
};

// The containers --type accepts. As au is not among them, "--type au" ends as an unknown output
// type, while "--src-type au" is accepted.
constexpr word<container> type_words[] = {
    {"raw", container::raw}, {"wav", container::wav}, {"aiff", container::aiff}};
// Sun audio is read, never written.
constexpr word<container> src_type_words[] = {{"raw", container::raw},
                                              {"wav", container::wav},
                                              {"aiff", container::aiff},
                                              {"au", container::au}};
// Only the named layouts. A count such as 6 never reaches this table: parse_options takes any
// value that starts with a digit down another path.
constexpr word<source_layout> src_channels_words[] = {{"mono", source_layout::mono},
                                                      {"dualmono", source_layout::dual_mono},
                                                      {"stereo", source_layout::stereo}};
// Plain "stereo" stands for stereo_lr, the order kept; only "stereo-rl" asks for the swap.
constexpr word<output_layout> channels_words[] = {{"mono", output_layout::mono},
                                                  {"dualmono", output_layout::dual_mono},
                                                  {"stereo", output_layout::stereo_lr},
                                                  {"stereo-rl", output_layout::stereo_rl}};
// Matched as text, not as numbers, so "016" or "+16" is refused although it would read as 16.
constexpr word<std::uint16_t> bits_words[] = {
    {"8", 8}, {"16", 16}, {"24", 24}, {"32", 32}, {"64", 64}};
// Serves both --encoding and --out-encoding; the second then narrows the result to the two integer
// codings.
constexpr word<sample_coding> encoding_words[] = {{"signed", sample_coding::signed_int},
                                                  {"unsigned", sample_coding::unsigned_int},
                                                  {"float", sample_coding::ieee_float},
                                                  {"ulaw", sample_coding::mu_law},
                                                  {"alaw", sample_coding::a_law}};
// How Guess may decide a raw FILE's settings beyond its size.
constexpr word<bool> guess_words[] = {{"content", true}};
// A new rule needs its row here, its word in the message that --metadata passes to choice, and its
// line in the help.
constexpr word<metadata_rule> metadata_words[] = {{"keep", metadata_rule::keep},
                                                  {"strip", metadata_rule::strip}};
// Shared by --src-order and --order, which differ only in the wording of their errors.
constexpr word<byte_order> order_words[] = {{"big", byte_order::big},
                                            {"little", byte_order::little}};

// The reverse of choice: the word for a value, or an empty view when there is no value or no row
// holds it. The table's size n is deduced from the array, so a new row needs no count changed.
template <typename T, std::size_t n>
std::string_view word_of(const word<T> (&words)[n], std::optional<T> value) {
    if (value)
        for (const word<T>& w : words)
            if (w.value == *value) return w.text;
    return {};
}

// The value value stands for in words (compared without case), or a usage
// error naming what was expected.
template <typename T, std::size_t n>
T choice(std::string_view value, const word<T> (&words)[n], const std::string& what,
         const std::string& expected) {
    // Only the key is lowered: "WAV" finds "wav", while an error quotes the value as the user
    // typed it.
    const std::string key = lower(value);
    // The whole word must match. Abbreviations work for option names, through getopt_long, but not
    // for values: "--type wa" is refused.
    for (const word<T>& w : words)
        if (key == w.text) return w.value;
    // what opens the message and expected closes it, as in: unknown output type 'mp3' (raw, wav or
    // aiff). expected is written by hand at each call, so it must follow its table.
    throw usage_error(what + " " + shell_quoted(value) + " (" + expected + ")");
}

// A whole number from 1 to most, or a usage error naming what.
std::uint16_t count_of(std::string_view value, std::uint16_t most, const std::string& what) {
    // Wider than the result, so that a number over the limit can be held long enough to be
    // noticed.
    unsigned number = 0;
    for (const char c : value) {
        // The limit is tested before another digit is added, so the number cannot grow until it
        // wraps. With most at 64, "640" passes this test at its last digit with 64 and is refused
        // after the loop as 640; "6400" stops here at its fourth digit.
        if (c < '0' || c > '9' || number > most) {
            // 0 is below the accepted range, so a stray character and an endless number both end
            // in the one error below.
            number = 0;
            break;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    // An empty value and "0" are refused here as well. Leading zeros are accepted: "007" is 7.
    if (value.empty() || number < 1 || number > most)
        throw usage_error("invalid " + what + " " + shell_quoted(value) + " (1 to " +
                          std::to_string(most) + ")");
    // The cast loses nothing, since number is at most most, itself a 16-bit value.
    return static_cast<std::uint16_t>(number);
}

// "3,1,2": the source channel of each output channel, 1-based.
std::vector<std::uint16_t> channel_list(const std::string& value) {
    // Order and repeats are kept as given: "1,1" yields two entries, both channel 1. Whether the
    // source has such a channel is not checked here, only the range up to max_channels.
    std::vector<std::uint16_t> order;
    // An empty value gives an empty list instead of count_of's error; channel_list_refusal has its
    // own case for a list that names no channel.
    if (value.empty()) return order;
    std::size_t from = 0;
    // One pass for each item. For "3,1,2" the commas found are at 1 and 3, then none, and the
    // items are 3, 1 and 2.
    for (;;) {
        const std::size_t comma = value.find(',', from);
        // For the last item comma is npos, and substr cuts the huge length down to what is left. A
        // doubled or trailing comma leaves an empty item, which count_of refuses: "3," reads 3 and
        // then fails on the nothing after it.
        order.push_back(count_of(std::string_view(value).substr(from, comma - from), max_channels,
                                 "channel in --channel-order"));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return order;
}

// The names allowed between braces in a --name. They are compared as they stand, without lowering,
// so {Stem} is an unknown field; a new row should also be added to the error text in
// name_template_of.
constexpr word<name_field> field_words[] = {{"stem", name_field::stem},
                                            {"name", name_field::name},
                                            {"ch", name_field::ch},
                                            {"track", name_field::track},
                                            {"n", name_field::n}};

// A --name: a preset's word, or a template of text and {field}s.
name_template name_template_of(const std::string& value) {
    // Lowered for the presets only: "ProTools" is the preset, while a template keeps its capitals
    // in the output names.
    const std::string key = lower(value);
    // Pro Tools pairs split stereo by take.L / take.R and names the tracks
    // of more as take.A1 ..; field recorders' splitters name T01_1 ...
    if (key == "protools")
        return {{{"", name_field::stem}, {"."}, {"", name_field::ch}}, channel_labels::a_numbers};
    // Same shape as the other preset, but with the default channel labels. Typing {stem}_{ch}
    // gives the same three pieces; typing {stem}.{ch} is not quite protools, because a template
    // does not ask for a_numbers.
    if (key == "recorder") return {{{"", name_field::stem}, {"_"}, {"", name_field::ch}}};
    if (value.empty()) throw usage_error("--name must not be empty");
    if (value.find('/') != std::string::npos)
        throw usage_error("--name " + shell_quoted(value) +
                          " must not contain '/': outputs go to the output directory");
    // Filled left to right with pieces that are either plain text or one field. "{stem}-x" becomes
    // the field stem, then the text "-x".
    name_template format;
    std::size_t at = 0;
    // at is the first character not yet taken. A value that ends in a field leaves at equal to the
    // size and ends the loop; one that ends in text leaves through the break.
    while (at < value.size()) {
        const std::size_t open = value.find('{', at);
        // Text stands before the next brace, or up to the end when there is none. Without this
        // test, two fields side by side would get an empty text piece between them.
        if (open != at) {
            // With no brace left, open is npos and substr takes all that remains. A '}' outside a
            // field is ordinary text, so "a}b" is one piece; a '{' has no escape and must open a
            // field.
            format.pieces.push_back({value.substr(at, open - at)});
            if (open == std::string::npos) break;
        }
        // The search runs from the brace just found, so a '}' earlier in the text cannot be taken
        // for its end.
        const std::size_t close = value.find('}', open);
        if (close == std::string::npos)
            throw usage_error("--name " + shell_quoted(value) + ": '{' without '}'");
        // Only what lies between the braces: in "{ch}" open is 0 and close 3, which leaves the 2
        // characters "ch". "{}" gives an empty name, which matches no field.
        const std::string_view inside = std::string_view(value).substr(open + 1, close - open - 1);
        const word<name_field>* known =
            std::find_if(std::begin(field_words), std::end(field_words),
                         [&](const word<name_field>& w) { return inside == w.text; });
        if (known == std::end(field_words))
            throw usage_error("unknown field " + shell_quoted(value.substr(open, close - open + 1)) +
                              " in --name ({stem}, {name}, {ch}, {track} or {n})");
        // The empty text is what tells a field's piece from a literal one; the literal pieces
        // above are never empty.
        format.pieces.push_back({"", known->value});
        at = close + 1;
    }
    return format;
}

// A whole number of bytes or frames, 0 or more, or a usage error naming what.
std::int64_t amount_of(const std::string& value, const std::string& what) {
    // Far past any file, and small enough that no sum of a few overflows.
    constexpr std::int64_t most = unknown_size;
    // Counted in 64 bits, unlike count_of, because byte and frame amounts may be far larger than a
    // channel count.
    std::int64_t number = 0;
    // An empty value would pass through the loop untouched and read as 0, so it is marked invalid
    // from the start. A written "0" is valid.
    bool valid = !value.empty();
    for (const char c : value) {
        // Asks whether number * 10 + digit would pass most, without computing it. If most were 25,
        // after a 2 the digit 5 gives (25 - 5) / 10 = 2 and is taken, while 6 gives (25 - 6) / 10
        // = 1 and is refused. A sign is no digit, so "-5" stops here too.
        if (c < '0' || c > '9' || number > (most - (c - '0')) / 10) {
            valid = false;
            break;
        }
        number = number * 10 + (c - '0');
    }
    if (!valid)
        throw usage_error("invalid " + what + " " + shell_quoted(value) +
                          " (a whole number, 0 or more)");
    return number;
}

// rate_from_text does the reading and gives nothing for text it does not take; this only turns
// that nothing into a usage error.
std::int32_t checked_rate(const std::string& value) {
    if (const auto rate_hz = rate_from_text(value)) return *rate_hz;
    throw usage_error("invalid sample rate " + shell_quoted(value) +
                      " (a whole number of Hz, 1 to " + std::to_string(max_rate_hz) + ")");
}

// What getopt_long returns for each option: a short option's own
// character; for a long option without one, a code past every character;
// and getopt's own two for what it refused.
enum class option_code : int {
    // These codes are the letters themselves, so "-o" and "--output" arrive as one code and share
    // one case. Each letter must also stand in short_options, with ':' after it if it takes a
    // value.
    output = 'o',
    dry_run = 'n',
    keep_going = 'k',
    quiet = 'q',
    help = 'h',
    null = '0',
    no_clobber = 'N',
    // This and the next are getopt_long's own returns, not options, and have no row in
    // long_options.
    missing_value = ':',
    refused = '?',
    // The first value no unsigned char can have. The rest count up from it (src_channels is 257,
    // bits 258), so new codes belong after this line; their order is free, since the table and the
    // switch use the names. A new option needs a code, a row in long_options, a case in
    // parse_options and its help text.
    src_type = 256,
    src_channels,
    bits,
    src_order,
    type,
    channels,
    rate,
    order,
    ext,
    out,
    files_from,
    version,
    encoding,
    out_encoding,
    join,
    channel_order,
    name,
    skip,
    frames,
    guess,
    strict,
    metadata,
};

// A scoped enum does not turn into an int by itself, and both struct option and getopt_long deal
// in ints.
constexpr int code_of(option_code code) {
    return static_cast<int>(code);
}

// Every option as getopt_long takes it, in the order an ambiguous
// abbreviation lists them.
constexpr struct option long_options[] = {
    {"src-type", required_argument, nullptr, code_of(option_code::src_type)},
    {"src-channels", required_argument, nullptr, code_of(option_code::src_channels)},
    {"bits", required_argument, nullptr, code_of(option_code::bits)},
    {"src-order", required_argument, nullptr, code_of(option_code::src_order)},
    {"type", required_argument, nullptr, code_of(option_code::type)},
    {"channels", required_argument, nullptr, code_of(option_code::channels)},
    {"rate", required_argument, nullptr, code_of(option_code::rate)},
    {"order", required_argument, nullptr, code_of(option_code::order)},
    {"ext", required_argument, nullptr, code_of(option_code::ext)},
    {"out", required_argument, nullptr, code_of(option_code::out)},
    {"files-from", required_argument, nullptr, code_of(option_code::files_from)},
    {"encoding", required_argument, nullptr, code_of(option_code::encoding)},
    {"out-encoding", required_argument, nullptr, code_of(option_code::out_encoding)},
    {"join", required_argument, nullptr, code_of(option_code::join)},
    {"channel-order", required_argument, nullptr, code_of(option_code::channel_order)},
    {"name", required_argument, nullptr, code_of(option_code::name)},
    {"skip", required_argument, nullptr, code_of(option_code::skip)},
    {"frames", required_argument, nullptr, code_of(option_code::frames)},
    {"guess", required_argument, nullptr, code_of(option_code::guess)},
    {"strict", no_argument, nullptr, code_of(option_code::strict)},
    {"metadata", required_argument, nullptr, code_of(option_code::metadata)},
    {"version", no_argument, nullptr, code_of(option_code::version)},
    {"output", required_argument, nullptr, code_of(option_code::output)},
    {"dry-run", no_argument, nullptr, code_of(option_code::dry_run)},
    {"keep-going", no_argument, nullptr, code_of(option_code::keep_going)},
    {"quiet", no_argument, nullptr, code_of(option_code::quiet)},
    {"help", no_argument, nullptr, code_of(option_code::help)},
    {"null", no_argument, nullptr, code_of(option_code::null)},
    {"no-clobber", no_argument, nullptr, code_of(option_code::no_clobber)},
    {nullptr, 0, nullptr, 0},
};
// ':' first: a missing value comes back as ':', told apart from an unknown option.
constexpr char short_options[] = ":o:nkqh0N";

// Finds an option's row by its code, and through it the long name of a short letter: 'q' leads to
// "quiet". The walk stops at the row with a null name, so a code of 0 finds nothing rather than
// that closing row.
const struct option* option_with_code(int code) {
    for (const struct option* o = long_options; o->name != nullptr; ++o)
        if (o->val == code) return o;
    return nullptr;
}

// The long options a word abbreviates, as getopt_long matches them.
std::vector<std::string> options_starting(std::string_view word) {
    // Kept in table order, which is the order the message about an ambiguous word lists them in.
    std::vector<std::string> names;
    for (const struct option* o = long_options; o->name != nullptr; ++o) {
        const std::string_view name = o->name;
        // An exact name wins over the longer ones it begins: "out" returns "out" alone, although
        // "out-encoding" and "output" start with it too. A mere beginning such as "ch" returns
        // both "channels" and "channel-order".
        if (name == word) return {std::string(name)};
        if (name.substr(0, word.size()) == word) names.emplace_back(name);
    }
    return names;
}

// What getopt_long refused, in a sentence. argument: the one it stopped
// at, which tells a long option from a short one.
usage_error refusal(int code, int bad_option, const std::string& argument) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    const bool is_long = argument.rfind("--", 0) == 0;
    // Cuts off the dashes and any attached value: in "--typ=wav" the '=' is at 5, so 3 characters
    // from position 2 give "typ". Without an '=', npos - 2 is still far past the end and substr
    // takes the rest.
    const std::string word = is_long ? argument.substr(2, argument.find('=') - 2) : std::string();
    // For a known option, getopt_long reports its code in optopt; for an unknown or ambiguous long
    // one it reports 0, which gives null here. The cases below lean on that difference.
    const struct option* known = option_with_code(bad_option);
    // Must come before the test for a known option: "--type" without its value is known as well,
    // and would otherwise be told that it takes no value.
    if (code == ':') {
        // Uses the full name from the table, so a shortened "--typ" is answered with '--type'.
        if (is_long && known != nullptr)
            return usage_error("option '--" + std::string(known->name) + "' needs a value");
        return usage_error("option '-" + std::string(1, static_cast<char>(bad_option)) +
                           "' needs a value");
    }
    // A known option refused for any reason but a missing value was a flag given one, as in
    // "--quiet=1".
    if (is_long && known != nullptr)
        return usage_error("option '--" + std::string(known->name) + "' takes no value");
    if (is_long) {
        const std::vector<std::string> names = options_starting(word);
        // Several names mean an abbreviation that fits more than one: "--n" lists --name, --null
        // and --no-clobber.
        if (names.size() > 1) {
            std::string list;
            for (const std::string& name : names)
                list += (list.empty() ? "--" : ", --") + name;
            return usage_error("option " + shell_quoted("--" + word) + " is ambiguous (" + list +
                               ")");
        }
        // Nothing in the table begins with the word, as with "--bogus".
        return usage_error("unknown option " + shell_quoted("--" + word));
    }
    // For a short option optopt is the letter itself, so from a bundle only the letter that failed
    // is named.
    return usage_error("unknown option " +
                       shell_quoted("-" + std::string(1, static_cast<char>(bad_option))));
}

} // namespace

// A view of a constant that lives as long as the program, so it may be kept.
std::string_view usage_text() { return usage; }

// Looks in the source table because it holds every container in type_words and au besides; one
// function thus serves sources and outputs.
std::string_view type_word(std::optional<container> type) { return word_of(src_type_words, type); }
std::string_view src_channels_word(std::optional<source_layout> layout) {
    // Empty for a source given by a count above 2, since parse_options then leaves the layout
    // unset.
    return word_of(src_channels_words, layout);
}
std::string_view channels_word(std::optional<output_layout> layout) {
    return word_of(channels_words, layout);
}
std::string_view order_word(std::optional<byte_order> order) {
    return word_of(order_words, order);
}
std::string_view encoding_word(std::optional<sample_coding> coding) {
    return word_of(encoding_words, coding);
}

// Options are applied in the order given, and a repeated setting takes the last value. Values are
// checked one by one; settings that contradict each other are mostly not noticed here. The caller
// catches usage_error.
cli_options parse_options(const std::vector<std::string>& args) {
    // getopt_long permutes what it is given: a copy, with a program name first.
    std::vector<std::string> words{"sonmira-cli"};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, so nothing may be added to words from here
    // on: growing it could move the strings and leave the pointers dangling. getopt_long reorders
    // the pointers, not the strings.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The argument array must end in a null pointer, as main's does; argc below is taken from
    // words and does not count it.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    cli_options options;
    // 0: start over, whatever an earlier parse left in getopt's state.
    optind = 0;
    // Stops getopt_long from printing its own complaints to stderr; refusal words them instead.
    opterr = 0;
    for (;;) {
        // The last argument could receive the row's index in long_options, but the returned code
        // already tells the options apart.
        const int code = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
        // No options are left, or a "--" ended them; what remains are files.
        if (code == -1) break;
        // A flag has no value: "" stands in for it. Each option refuses a
        // bad value in its own words.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (static_cast<option_code>(code)) {
        case option_code::dry_run:
            options.dry_run = true;
            break;
        case option_code::quiet:
            options.quiet = true;
            break;
        case option_code::keep_going:
            options.keep_going = true;
            break;
        // Only noted, so parsing goes on: a bad option after --help still throws. The same holds
        // for --version.
        case option_code::help:
            options.help = true;
            break;
        case option_code::null:
            options.null_separated = true;
            break;
        case option_code::no_clobber:
            options.no_clobber = true;
            break;
        case option_code::version:
            options.version = true;
            break;
        case option_code::strict:
            options.strict = true;
            break;
        case option_code::src_type:
            options.src_type =
                choice(value, src_type_words, "unknown source type", "raw, wav, aiff or au");
            break;
        case option_code::src_channels:
            // The first character decides how the value is read, so "2x" is reported as an invalid
            // count, not as an unknown word. An empty value goes to choice, which refuses it.
            if (!value.empty() && std::isdigit(static_cast<unsigned char>(value.front()))) {
                // The layouts' own counts keep their layouts' words.
                const std::uint16_t count = count_of(value, max_channels, "source channels");
                // Layout and count are both assigned on every path, so an earlier --src-channels
                // leaves nothing behind. 1 and 2 become mono and stereo with no count; 6 leaves
                // the layout unset and stores 6.
                options.src_layout = count == 1   ? std::optional(source_layout::mono)
                                     : count == 2 ? std::optional(source_layout::stereo)
                                                  : std::nullopt;
                options.src_channels = count > 2 ? std::optional(count) : std::nullopt;
            } else {
                options.src_layout = choice(value, src_channels_words, "unknown source channels",
                                            "mono, dualmono, stereo or a count from 1 to 64");
                // Clears the count of an earlier use: after "--src-channels 6 --src-channels
                // stereo" only stereo holds.
                options.src_channels.reset();
            }
            break;
        case option_code::join:
            options.join_count = count_of(value, max_channels, "number of files to join");
            // count_of accepts 1, but a single file is no join, so that gets its own message.
            if (options.join_count < 2) throw usage_error("--join needs 2 files or more");
            // A join is the dual mono layout with a count of its own, and it replaces any layout
            // or count given before it.
            options.src_layout = source_layout::dual_mono;
            options.src_channels.reset();
            break;
        case option_code::channel_order:
            options.channel_order = channel_list(value);
            break;
        case option_code::skip:
            options.skip_bytes = amount_of(value, "number of bytes to skip");
            break;
        case option_code::frames:
            // 0 is accepted by the parser here, as it is for --skip.
            options.frames = amount_of(value, "number of frames");
            break;
        case option_code::bits:
            options.bits =
                choice(value, bits_words, "unsupported bits per sample", "8, 16, 24, 32 or 64");
            break;
        case option_code::encoding:
            options.coding = choice(value, encoding_words, "unknown sample encoding",
                                    "signed, unsigned, float, ulaw or alaw");
            break;
        case option_code::out_encoding:
            options.dst_coding =
                choice(value, encoding_words, "unknown output encoding", "signed or unsigned");
            // The table also knows float, ulaw and alaw, so these reach this message, which says
            // why they are refused; a word such as "pcm" has already failed in choice as unknown.
            if (options.dst_coding != sample_coding::signed_int &&
                options.dst_coding != sample_coding::unsigned_int)
                throw usage_error(
                    "--out-encoding is signed or unsigned: floats and laws stay as they are");
            break;
        case option_code::metadata:
            options.metadata = choice(value, metadata_words, "unknown metadata rule", "keep or strip");
            break;
        case option_code::guess:
            options.guess_content = choice(value, guess_words, "unknown guess", "content");
            break;
        case option_code::src_order:
            options.src_order =
                choice(value, order_words, "unknown source byte order", "big or little");
            break;
        case option_code::type:
            options.dst_type = choice(value, type_words, "unknown output type", "raw, wav or aiff");
            break;
        case option_code::channels:
            options.dst_layout = choice(value, channels_words, "unknown output channels",
                                        "mono, dualmono, stereo or stereo-rl");
            break;
        case option_code::rate:
            options.rate_hz = checked_rate(value);
            break;
        case option_code::order:
            options.dst_order =
                choice(value, order_words, "unknown output byte order", "big or little");
            break;
        // "wav" is stored as ".wav" and ".aif" as it is. An empty value stays empty and gets no
        // dot.
        case option_code::ext:
            // The extension ends a file name; a slash would make it a path.
            if (value.find('/') != std::string::npos)
                throw usage_error("extension " + shell_quoted(value) + " must not contain '/'");
            // "aif" and ".aif" both mean the extension as it is written on files.
            options.extension = value.empty() || value.front() == '.' ? value : "." + value;
            break;
        case option_code::name:
            options.name = name_template_of(value);
            // The text is kept as typed beside the parsed pieces, a preset's word included.
            options.name_text = value;
            break;
        case option_code::out:
            if (value.empty()) throw usage_error("output directory must not be empty");
            options.out_dir = value;
            break;
        // "-" is stored like any other name; nothing here gives it a meaning. The same goes for
        // --files-from and --out.
        case option_code::output:
            if (value.empty()) throw usage_error("output file name must not be empty");
            options.output_path = value;
            break;
        case option_code::files_from:
            if (value.empty()) throw usage_error("list file name must not be empty");
            options.files_from = value;
            break;
        case option_code::missing_value:
        case option_code::refused:
            // optopt holds the code or letter that was refused. The lower bound of 1 keeps the
            // index off the program name in argv[0] when optind is still 1. The throw also drops
            // the options gathered so far.
            throw refusal(code, optopt, argv[std::max(optind - 1, 1)]);
        }
    }
    // getopt_long has by now moved the arguments that are not options to the end, in the order
    // given, so files may stand before or between options. Words after "--" and a lone "-" are
    // among them. They are read from argv, because words still has the first order.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    // A call without files is in order when a list will name them, or when only the help or
    // version is wanted. Whether the list holds any names is not known yet.
    if (options.files.empty() && !options.files_from && !options.help && !options.version)
        throw usage_error("no input files");
    return options;
}

} // namespace sonmira
