#pragma once

#include "conversion.h"
#include "sample_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonmira {

// How an entry's channels go from its sources to its outputs: the one
// place that knows what a split, a join, a swap and a channel order do.
struct channel_plan {
    std::vector<std::uint16_t> in_channels;  // of each source file
    std::vector<std::uint16_t> out_channels; // of each output file
    std::vector<sample_move> moves;          // one per output channel
};

// The channels of each source the entry takes: what its header states
// (found, 0 for raw PCM), else the count the user chose, else what the
// output layout makes of the frames.
std::uint16_t source_channels(const conversion& how, std::uint16_t found);

// The plan for sources of that many channels each. A channel order takes
// the channels it names, each as often as named (a split: one file each);
// one naming a channel the sources do not have throws channel_not_in_source.
// A swap of other than two channels or a join of sources of more than one
// channel throws channels_unfit.
channel_plan plan_channels(const conversion& how, std::uint16_t channels);

// How an entry's samples move: its channel plan, and the byte pattern that
// moves them where one serves (none: a sample_map does).
struct entry_motion {
    channel_plan plan;
    std::optional<std::string> pattern;
};
// For sources that state found channels each (0: raw PCM).
entry_motion motion_of(const conversion& how, std::uint16_t found_channels);
// The bytes of one frame of the entry's source at index: its channels'
// samples of one instant. Only whole frames go to the outputs: a trailing
// partial frame is left out.
std::int64_t source_frame_bytes(const conversion& how, const channel_plan& plan,
                                std::size_t index);
// Sample bytes each output gets from sources of input_bytes each (a
// group's longest): their whole frames.
std::int64_t output_bytes_of(const conversion& how, const entry_motion& motion,
                             std::int64_t input_bytes);

// The byte pattern that moves the plan's frames where one serves (frames
// of up to seven bytes in one or two files, no top bit flipped); none
// where the entry needs a sample_map.
std::optional<std::string> pattern_of(const conversion& how, const channel_plan& plan);
// The sample_map for the plan.
sample_map map_of(const conversion& how, const channel_plan& plan);

} // namespace sonmira
