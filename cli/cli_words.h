#pragma once

#include "audio.h"

#include <cstdint>
#include <string>

namespace sonmira {

// What the CLI shows of samples and channels, the same on every line.

// "16-bit signed", "8-bit unsigned", "32-bit float", "8-bit u-law",
// "24-bit signed (20 valid)".
std::string samples_words(const sample_format& format);
// "mono", "stereo", "6 channels"; "channels unknown" for 0.
std::string channels_words(std::uint16_t channels);

} // namespace sonmira
