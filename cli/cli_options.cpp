#include "cli_options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace sonmira {

namespace {

constexpr std::string_view usage = R"(Usage: sonmira-cli [OPTIONS] FILE...
Convert raw PCM, WAV and AIFF files (16 or 24 bits): byte order, channel
layout (swap, split, join) and container. Each FILE is taken as it is: the
source settings not given come from its own header (for a raw file, from
its size), as the window's "Guess" does. Settings that are given apply to
every FILE and must match each header.

Source is:
  --src-type raw|wav|aiff     container of every FILE
  --src-channels mono|dualmono|stereo
                              dualmono: each two FILEs, in the order given,
                              are joined into one stereo output (--channels
                              stereo); both hold one channel of equal bits
  --bits 16|24                bits per sample
  --src-order big|little      byte order of the samples

Output should be:
  --type raw|wav|aiff         container of the outputs
  --channels mono|dualmono|stereo|stereo-rl
                              only reorders channels, never mixes them:
                              stereo is L/R, stereo-rl swaps the channels,
                              dualmono splits each FILE into _L and _R.
                              A mono source allows mono, a dualmono source
                              stereo, a stereo source dualmono, stereo or
                              stereo-rl (default: mono for a mono source,
                              else stereo)
  --rate N                    sample rate in Hz that WAV and AIFF headers
                              state; a label only, the samples are never
                              resampled (default: each FILE's own rate)
  --order big|little          byte order of the output samples (default:
                              little for wav, big for aiff, which those
                              containers fix; the source order for raw)
  --ext TEXT                  appended to every output name
                              (default: .pcm, .wav or .aif, by --type)
  --out DIR                   output directory (default: each FILE's own)
  -o, --output FILE           the output's whole name, when the call makes
                              exactly one output file

Other:
  -n, --dry-run               check everything and show, for each FILE, what
                              it is and what it would become; write nothing
  -k, --keep-going            convert every FILE that passes its checks and
                              name each refused one, instead of converting
                              nothing when one is refused
  -q, --quiet                 nothing on stdout
  -h, --help                  show this help and exit
      --version               show the version and exit

An output is named DIR/NAME[_L|_R]EXT, NAME being the source's file name
with its own extension (for a join, the second FILE's); an existing file of
that name is replaced. Nothing is written unless every FILE passes the checks
(with -k, what passes is written); each refused FILE is named on stderr.
stdout shows "SOURCE -> OUTPUT" for each converted FILE, then a summary.
Ctrl-C, SIGTERM and SIGHUP stop after the current block; the output keeps
what was written, and its header says so.
Exit status: 0 finished, 1 file error (with -k: any FILE refused), 2 bad
usage or a failed check,
128+N stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).
)";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <typename T>
struct word {
    std::string_view text;
    T value;
};

constexpr word<container> type_words[] = {
    {"raw", container::raw}, {"wav", container::wav}, {"aiff", container::aiff}};
constexpr word<source_layout> src_channels_words[] = {{"mono", source_layout::mono},
                                                      {"dualmono", source_layout::dual_mono},
                                                      {"stereo", source_layout::stereo}};
constexpr word<output_layout> channels_words[] = {{"mono", output_layout::mono},
                                                  {"dualmono", output_layout::dual_mono},
                                                  {"stereo", output_layout::stereo_lr},
                                                  {"stereo-rl", output_layout::stereo_rl}};
constexpr word<std::uint16_t> bits_words[] = {{"16", 16}, {"24", 24}};
constexpr word<byte_order> order_words[] = {{"big", byte_order::big},
                                            {"little", byte_order::little}};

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
    const std::string key = lower(value);
    for (const word<T>& w : words)
        if (key == w.text) return w.value;
    throw usage_error(what + " '" + std::string(value) + "' (" + expected + ")");
}

std::int32_t checked_rate(const std::string& value) {
    if (const auto rate_hz = rate_from_text(value)) return *rate_hz;
    throw usage_error("invalid sample rate '" + value + "' (a whole number of Hz, 1 to " +
                      std::to_string(max_rate_hz) + ")");
}

// Options that take a value, as --name VALUE or --name=VALUE.
void apply_value(cli_options& options, std::string_view name, const std::string& value) {
    if (name == "--src-type") {
        options.src_type = choice(value, type_words, "unknown source type",
                                  "raw, wav or aiff");
    } else if (name == "--src-channels") {
        options.src_layout = choice(value, src_channels_words,
                                  "unknown source channels", "mono, dualmono or stereo");
    } else if (name == "--bits") {
        options.bits = choice(value, bits_words, "unsupported bits per sample", "16 or 24");
    } else if (name == "--src-order") {
        options.src_order =
            choice(value, order_words, "unknown source byte order", "big or little");
    } else if (name == "--type") {
        options.dst_type = choice(value, type_words, "unknown output type",
                                  "raw, wav or aiff");
    } else if (name == "--channels") {
        options.dst_layout = choice(value, channels_words,
                                  "unknown output channels", "mono, dualmono, stereo or stereo-rl");
    } else if (name == "--rate") {
        options.rate_hz = checked_rate(value);
    } else if (name == "--order") {
        options.dst_order =
            choice(value, order_words, "unknown output byte order", "big or little");
    } else if (name == "--ext") {
        // The extension ends a file name; a slash would make it a path.
        if (value.find('/') != std::string::npos)
            throw usage_error("extension '" + value + "' must not contain '/'");
        options.extension = value;
    } else if (name == "--out") {
        if (value.empty()) throw usage_error("output directory must not be empty");
        options.out_dir = value;
    } else if (name == "--output") {
        if (value.empty()) throw usage_error("output file name must not be empty");
        options.output_path = value;
    }
}

bool takes_value(std::string_view name) {
    for (const auto known : {"--src-type", "--src-channels", "--bits", "--src-order", "--type",
                             "--channels", "--rate", "--order", "--ext", "--out", "--output"})
        if (name == known) return true;
    return false;
}

} // namespace

std::string_view usage_text() { return usage; }

std::string_view type_word(std::optional<container> type) { return word_of(type_words, type); }
std::string_view src_channels_word(std::optional<source_layout> layout) {
    return word_of(src_channels_words, layout);
}
std::string_view channels_word(std::optional<output_layout> layout) {
    return word_of(channels_words, layout);
}
std::string_view order_word(std::optional<byte_order> order) {
    return word_of(order_words, order);
}

cli_options parse_options(const std::vector<std::string>& args) {
    cli_options options;
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file name like any other; "--" ends the options.
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
        } else if (arg == "-n" || arg == "--dry-run") {
            options.dry_run = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-k" || arg == "--keep-going") {
            options.keep_going = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            const auto equals = arg.find('=');
            // -o is the one short option with a value: "-o FILE".
            const std::string name = arg == "-o" ? "--output" : arg.substr(0, equals);
            if (!takes_value(name)) {
                const bool is_flag = name == "--quiet" || name == "--help" ||
                                     name == "--keep-going" ||
                                     name == "--version" || name == "--dry-run";
                throw usage_error(is_flag ? "option '" + name + "' takes no value"
                                          : "unknown option '" + name + "'");
            }
            if (equals != std::string::npos) {
                apply_value(options, name, arg.substr(equals + 1));
            } else {
                if (i + 1 == args.size()) throw usage_error("option '" + arg + "' needs a value");
                apply_value(options, name, args[++i]);
            }
        }
    }
    if (options.files.empty() && !options.help && !options.version)
        throw usage_error("no input files");
    return options;
}

} // namespace sonmira
