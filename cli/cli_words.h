#pragma once

#include "audio.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira {

// What the CLI shows of samples and channels, the same on every line.

// "16-bit signed", "8-bit unsigned", "32-bit float", "8-bit u-law",
// "24-bit signed (20 valid)".
std::string samples_words(const sample_format& format);
// "mono", "stereo", "6 channels"; "channels unknown" for 0.
std::string channels_words(std::uint16_t channels);
// The source channels the outputs hold where --channel-order picked them
// (order: 1-based, as given; empty: none picked, and nothing is said):
// " (channels 3)", " (channels 1,1)"; a split's files one each:
// " (one a file of channels 3,4)".
std::string picked_words(const std::vector<std::uint16_t>& order, bool split);

} // namespace sonmira
