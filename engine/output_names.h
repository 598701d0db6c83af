#pragma once

#include "conv_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonmira {

// How an entry's outputs are named: the one place that knows it. By
// default an output is the source's file name with its own extension, a
// split's each with its channel ("_L"/"_R" of a stereo source, "_1" ..
// "_N" of others), then the output's extension. A template names them
// otherwise, from the fields below; the extension still follows.

enum class name_field {
    stem,  // the source's file name without its extension ("take" of "take.aif")
    name,  // the source's file name as it is
    ch,    // the channels the output holds (see channel_label)
    track, // the names the source states of those channels, else as ch
    n,     // the entry's number, from 1
};

// How a channel is labelled: L and R of a stereo source either way; of
// other sources its number (3), or after an 'A' as Pro Tools names the
// tracks of a session (A3).
enum class channel_labels { numbers, a_numbers };

// A piece of a template: text as it is, or a field.
struct name_piece {
    std::string text;
    std::optional<name_field> field;
};

struct name_template {
    std::vector<name_piece> pieces;
    channel_labels labels = channel_labels::numbers;
    bool uses(name_field field) const;
};

// What an entry's outputs are named from.
struct output_naming {
    std::string dest_dir;  // ends in '/', or empty
    std::string source;    // the source they are named after (a join's last)
    std::string extension; // as given: ".wav", or empty for none
    channel_mode_t mode = mode_plain;
    // The channels of the source (a join: its number of files), and the
    // 1-based channel each output channel takes, as the conversion's
    // channel order (empty: all, in order).
    std::uint16_t channels = 2;
    std::vector<std::uint16_t> channel_order;
    std::size_t number = 1;
    // The name the source states of each of its channels (empty: none).
    std::vector<std::string> track_names;
};

// Why a name a template made is no name for a file in the output
// directory: empty, a path, the directory itself or its parent, longer
// than a file name can be.
enum class name_fault { empty, slash, dot, too_long };

struct named_outputs {
    std::vector<std::string> paths; // one per output file, as the plan makes them
    std::optional<name_fault> fault;
    std::string faulty; // the file name at fault, as the template made it
};

// The outputs' names: by the template, or by default where it is null. A
// field that comes out empty ({ch} of an output that is no split's and
// picks no channels) takes one separator (. _ - or a space) just before it
// along. Only a template's names can be at fault.
named_outputs output_names(const output_naming& naming, const name_template* format = nullptr);

// The default names (see above), for `channels` source channels.
std::vector<std::string> output_names(const std::string& dest_dir, const std::string& source,
                                      const std::string& extension, channel_mode_t mode,
                                      std::uint16_t channels = 2);

// The names a WAV source's iXML states of its channels 1..channels, each
// empty where it names none; none at all where the file is no WAV, holds
// no iXML or cannot be read (its check says why). Reads the chunk list and
// the iXML chunk only.
std::vector<std::string> stated_track_names(const std::string& path, std::uint16_t channels);

} // namespace sonmira
