#include "cli_options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>

namespace sonmira {

namespace {

constexpr std::string_view usage = R"(Usage: sonmira-cli [OPTIONS] FILE...
Convert raw PCM, WAV and AIFF files (16 or 24 bits): byte order, channel
layout (swap, split, join) and container. Source settings that are not
given are guessed from the first FILE, as the window's "Guess" does.

Source is:
  --src-type raw|wav|aiff     container of every FILE
  --src-channels mono|dualmono|stereo
                              dualmono: each two FILEs are joined into one
                              stereo output (--channels stereo, the default)
  --bits 16|24                bits per sample
  --src-order big|little      byte order of the samples

Output should be:
  --type raw|wav|aiff         container of the outputs
  --channels mono|dualmono|stereo|stereo-rl
                              stereo is L/R, stereo-rl swaps the channels,
                              dualmono splits each FILE into _L and _R
                              (default: mono for a mono source, else stereo)
  --rate N                    sample rate in Hz for WAV and AIFF headers
                              (default: the rate of the first FILE)
  --order big|little          byte order of the output samples
                              (default: little for wav, big for aiff,
                              the source order for raw)
  --ext TEXT                  appended to every output name
                              (default: .pcm, .wav or .aif, by --type)
  --out DIR                   output directory (default: that of the first FILE)

Other:
  -q, --quiet                 no status lines on stdout
  -h, --help                  show this help and exit
      --version               show the version and exit

An output is named DIR/NAME[_L|_R]EXT, NAME being the source's file name
with its own extension; an existing file of that name is replaced.
Ctrl-C stops after the current block; the output keeps what was written.
Exit status: 0 finished, 1 file error, 2 bad usage or a setting missing,
130 interrupted.
)";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The entry number of value in words (compared without case), or a usage
// error naming what was expected.
int choice(std::string_view value, std::initializer_list<std::string_view> words,
           const std::string& what, const std::string& expected) {
    const std::string key = lower(value);
    int entry = 0;
    for (const auto word : words) {
        if (key == word) return entry;
        ++entry;
    }
    throw usage_error(what + " '" + std::string(value) + "' (" + expected + ")");
}

// The rate goes into headers as a signed 32-bit number.
std::string checked_rate(const std::string& value) {
    constexpr std::int64_t max_rate_hz = 2147483647;
    const bool digits_only = !value.empty() && value.size() <= 10 &&
                             std::all_of(value.begin(), value.end(), [](unsigned char c) {
                                 return std::isdigit(c) != 0;
                             });
    if (digits_only) {
        const std::int64_t rate_hz = std::stoll(value);
        if (rate_hz >= 1 && rate_hz <= max_rate_hz) return std::to_string(rate_hz);
    }
    throw usage_error("invalid sample rate '" + value + "' (a whole number of Hz, 1 to " +
                      std::to_string(max_rate_hz) + ")");
}

// Options that take a value, as --name VALUE or --name=VALUE.
void apply_value(cli_options& options, std::string_view name, const std::string& value) {
    if (name == "--src-type") {
        options.src_type = choice(value, {"raw", "wav", "aiff"}, "unknown source type",
                                  "raw, wav or aiff");
    } else if (name == "--src-channels") {
        options.src_most = choice(value, {"mono", "dualmono", "stereo"},
                                  "unknown source channels", "mono, dualmono or stereo");
    } else if (name == "--bits") {
        options.bitrate = choice(value, {"16", "24"}, "unsupported bits per sample", "16 or 24");
    } else if (name == "--src-order") {
        options.src_byteord =
            choice(value, {"big", "little"}, "unknown source byte order", "big or little");
    } else if (name == "--type") {
        options.dst_type = choice(value, {"raw", "wav", "aiff"}, "unknown output type",
                                  "raw, wav or aiff");
    } else if (name == "--channels") {
        options.dst_most = choice(value, {"mono", "dualmono", "stereo", "stereo-rl"},
                                  "unknown output channels", "mono, dualmono, stereo or stereo-rl");
    } else if (name == "--rate") {
        options.rate_hz_text = checked_rate(value);
    } else if (name == "--order") {
        options.dst_byteord =
            choice(value, {"big", "little"}, "unknown output byte order", "big or little");
    } else if (name == "--ext") {
        // The extension ends a file name; a slash would make it a path.
        if (value.find('/') != std::string::npos)
            throw usage_error("extension '" + value + "' must not contain '/'");
        options.extension = value;
    } else if (name == "--out") {
        if (value.empty()) throw usage_error("output directory must not be empty");
        options.out_dir = value;
    }
}

bool takes_value(std::string_view name) {
    for (const auto known : {"--src-type", "--src-channels", "--bits", "--src-order", "--type",
                             "--channels", "--rate", "--order", "--ext", "--out"})
        if (name == known) return true;
    return false;
}

} // namespace

std::string_view usage_text() { return usage; }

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
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            const auto equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            if (!takes_value(name)) {
                const bool is_flag = name == "--quiet" || name == "--help" || name == "--version";
                throw usage_error(is_flag ? "option '" + name + "' takes no value"
                                          : "unknown option '" + name + "'");
            }
            if (equals != std::string::npos) {
                apply_value(options, name, arg.substr(equals + 1));
            } else {
                if (i + 1 == args.size()) throw usage_error("option '" + name + "' needs a value");
                apply_value(options, name, args[++i]);
            }
        }
    }
    if (options.files.empty() && !options.help && !options.version)
        throw usage_error("no input files");
    return options;
}

} // namespace sonmira
