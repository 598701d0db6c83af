#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira {

// The command line as given. Every selection is the entry number of the
// window's list it stands for; an empty optional was not given. Whatever is
// given applies to every FILE.
struct cli_options {
    // "Source is:" — what is not given comes from Guess on each file.
    std::optional<int> src_type;    // 0 raw PCM, 1 WAV, 2 AIFF
    std::optional<int> src_most;    // 0 Mono, 1 DualMono, 2 Stereo
    std::optional<int> bitrate;     // 0 "16", 1 "24"
    std::optional<int> src_byteord; // 0 BigEndian (Mac), 1 LittleEndian (Intel)

    // "Output should be:" — what is not given follows the window's interlocks.
    std::optional<int> dst_type;    // 0 raw PCM, 1 WAV, 2 AIFF
    std::optional<int> dst_most;    // 0 Mono, 1 DualMono, 2 Stereo L/R, 3 Stereo R/L
    std::optional<std::string> rate_hz_text;
    std::optional<int> dst_byteord; // 0 BigEndian (Mac), 1 LittleEndian (Intel)
    std::optional<std::string> extension;
    std::optional<std::string> out_dir;
    std::optional<std::string> output_path; // -o: the one output's whole name, "-" for stdout
    // --files-from: a list of more FILEs ("-" for stdin), one a line, or
    // separated by NUL bytes with -0.
    std::optional<std::string> files_from;
    bool null_separated = false;

    bool dry_run = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files; // "-" is stdin
};

// Bad usage: an unknown option, a missing or bad value, no file. The text
// is one line, without the program name.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws usage_error.
cli_options parse_options(const std::vector<std::string>& args);

std::string_view usage_text();

// The option words for the entries of the window's lists (empty for none).
std::string_view type_word(int type);             // raw, wav, aiff
std::string_view src_channels_word(int src_most); // mono, dualmono, stereo
std::string_view channels_word(int dst_most);     // mono, dualmono, stereo, stereo-rl
std::string_view order_word(int byteord);         // big, little

} // namespace sonmira
