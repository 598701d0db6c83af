#pragma once

#include "sample_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sonmira {

// What audio is, in the words every front end maps its own controls or
// options to. The engine takes and gives these values only.

// The file around the samples.
enum class container : std::uint8_t {
    raw,  // headerless: the whole file is sample data
    wav,  // RIFF (and RIFX, RF64, BW64) WAVE
    aiff, // FORM AIFF and AIFF-C
    au,   // Sun/NeXT .au and .snd: read, never written
};

// What a WAV or AIFF output does with what its sources carry besides the
// samples (time reference, track names, markers, loops, tags).
enum class metadata_rule : std::uint8_t {
    keep,  // carried into every output, as each job leaves it true
    strip, // the plain headers, as if the sources carried nothing
};

// The most channels a source or output may hold.
inline constexpr std::uint16_t max_channels = 64;

// How a source's channels lie: one channel, one channel of a group of mono
// files to be joined, or two channels interleaved.
enum class source_layout : std::uint8_t { mono, dual_mono, stereo };

// How an output's channels lie: one channel, a source split into a mono
// file per channel, two channels left first or right first.
enum class output_layout : std::uint8_t { mono, dual_mono, stereo_lr, stereo_rl };

// The channels a source holds under a layout; 0 when none was chosen, which
// leaves a header's channel count unchecked.
std::uint16_t channels_of(std::optional<source_layout> layout);
// The channels each output file holds.
std::uint16_t channels_of(output_layout layout);

// The highest rate a header can state: WAV and AIFF both hold it in a
// signed 32-bit field as far as the readers of either go.
inline constexpr std::int64_t max_rate_hz = 2147483647;
// A rate typed by the user, whatever the front end: a whole decimal number
// from 1 to max_rate_hz, nothing else (no sign, blank or unit).
std::optional<std::int32_t> rate_from_text(std::string_view text);

} // namespace sonmira
