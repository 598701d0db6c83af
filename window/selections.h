#pragma once

#include "audio.h"
#include "conversion.h"
#include "run_settings.h"

#include <optional>
#include <string>

namespace sonmira {

// The window's lists and boxes in the engine's words, and back. A selection
// is the 0-based entry number of a list, -1 for none; this is the one place
// that knows which entry stands for what.

// raw PCM, WAV, AIFF (src_type and dst_type)
std::optional<container> container_at(int entry);
int entry_of(std::optional<container> value);
// Mono, DualMono, Stereo (src_most)
std::optional<source_layout> source_layout_at(int entry);
int entry_of(std::optional<source_layout> value);
// Mono, DualMono, Stereo L/R, Stereo R/L (dst_most)
std::optional<output_layout> output_layout_at(int entry);
int entry_of(std::optional<output_layout> value);
// BigEndian (Mac), LittleEndian (Intel) (src_byteord and dst_byteord)
std::optional<byte_order> byte_order_at(int entry);
int entry_of(std::optional<byte_order> value);
// "16", "24" (bitrate)
std::optional<std::uint16_t> bits_at(int entry);
int bits_entry_of(std::optional<std::uint16_t> bits);
// "44100", "48000" (dst_srate's list); -1 for a rate the list lacks, which
// the box then holds as typed text.
int rate_entry_of(std::int64_t rate_hz);
// The rate the box's text stands for, chosen from the list or typed.
std::optional<std::int32_t> rate_of_box(const std::string& text);

// What "Do it" reads, as the engine takes it.
conversion_request request_for(const run_settings& settings);

} // namespace sonmira
