#pragma once

#include "audio.h"
#include "guess.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

// The samples the window's choices hold: integers of 16 or 24 bits (its
// bitrate list) in one or two channels (mono, dual mono, stereo). For any
// other source, the name its refusal gives ("8-bit", "32-bit float",
// "u-law", "4 channels"), as the window has always named them.
std::optional<std::string> window_refusal(const sample_format& format, std::uint16_t channels);
// The same for the samples alone, whatever their channels.
std::optional<std::string> samples_refusal(const sample_format& format);

// What Guess shows of a file: what the engine found, but a container the
// window has no entry for (Sun audio) is named as a format it does not
// take, and nothing of it is applied.
guess_result window_guess(const guess_result& found);

} // namespace sonmira
