#pragma once

#include "audio.h"
#include "stop_flag.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

enum channel_mode_t : std::uint8_t {
    mode_plain = 0, // every sample keeps its place
    mode_swap = 1,  // the two samples of each stereo frame change places
    mode_split = 2, // one interleaved file in, a mono file out per channel
    mode_join = 3,  // a group of mono files in, one interleaved file out
};

// The program-wide values of a run, set for each entry and kept after it,
// under the names the run's state has always had. The run passes its
// conversion along instead of reading them; they stay for a test or a
// front end that looks at what the last run did.
extern channel_mode_t channel_mode; // nothing reads it: kept as the last entry's mode
extern std::uint8_t swap_bytes;     // nothing reads it: kept as whether the last entry swapped
extern std::string byte_pattern;    // nothing reads it: kept as the last entry's pattern, if any
// stop_requested, the fourth of them, lives with the header scans that honour it too.

// The mode an output layout gives a source of that layout (or of none chosen).
channel_mode_t channel_mode_for(output_layout output, std::optional<source_layout> source);
// The pattern for 16 or 24 bits, a mode and swap_bytes. The k-th digit d
// sends the k-th byte of every frame to place d.
std::string pattern_for(int bits, channel_mode_t mode, bool swap);
// A join's pattern where each input has its own byte swap: a frame comes in
// as the two inputs' bytes alternating, the first's first.
std::string join_pattern_for(int bits, bool swap_first, bool swap_second);

} // namespace sonmira
