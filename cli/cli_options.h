#pragma once

#include "audio.h"
#include "output_names.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira {

// The command line as given; an empty optional was not given. Whatever is
// given applies to every FILE.
struct cli_options {
    // The source: what is not given comes from Guess on each file.
    std::optional<container> src_type;
    std::optional<source_layout> src_layout;
    std::optional<std::uint16_t> bits;
    std::optional<byte_order> src_order;
    std::optional<sample_coding> coding;         // --encoding
    std::optional<std::uint16_t> src_channels;   // --src-channels N past the layouts' words
    std::uint16_t join_count = 2;                // --join N
    // --channel-order, 1-based; given empty, it is refused with the
    // channels each FILE has.
    std::optional<std::vector<std::uint16_t>> channel_order;
    std::int64_t skip_bytes = 0;                 // --skip: a raw FILE's bytes before its samples
    std::optional<std::int64_t> frames;          // --frames: the most taken of each FILE
    // --guess content: a raw FILE's open settings from how its samples sound.
    bool guess_content = false;

    // The output: what is not given follows the interlocks.
    std::optional<container> dst_type;
    std::optional<output_layout> dst_layout;
    std::optional<std::int32_t> rate_hz;
    std::optional<byte_order> dst_order;
    std::optional<sample_coding> dst_coding; // --out-encoding
    metadata_rule metadata = metadata_rule::keep; // --metadata
    std::optional<std::string> extension;
    // --name: the outputs' names by a template or a preset's (none: the
    // default names); name_text as given, for messages.
    std::optional<name_template> name;
    std::string name_text;
    std::optional<std::string> out_dir;
    std::optional<std::string> output_path; // -o: the one output's whole name, "-" for stdout
    // --files-from: a list of more FILEs ("-" for stdin), one a line, or
    // separated by NUL bytes with -0.
    std::optional<std::string> files_from;
    bool null_separated = false;

    bool dry_run = false;
    bool keep_going = false;
    bool strict = false; // a FILE cut short fails the call
    bool no_clobber = false; // an existing output file refuses its FILE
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

// The option words for each value (empty for none).
std::string_view type_word(std::optional<container> type);                 // raw, wav, aiff
std::string_view src_channels_word(std::optional<source_layout> layout);   // mono, dualmono, stereo
std::string_view channels_word(std::optional<output_layout> layout); // mono, dualmono, stereo, stereo-rl
std::string_view order_word(std::optional<byte_order> order);              // big, little
std::string_view encoding_word(std::optional<sample_coding> coding); // signed, unsigned, float, ulaw, alaw

} // namespace sonmira
