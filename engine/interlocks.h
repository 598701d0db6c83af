#pragma once

#include <span>
#include <string>

namespace sonmira {

// The window's interlocks as rules, for every front end: the output channel
// layouts a source layout leaves open, and the byte order each container
// fixes. Selections are the entry numbers of the window's lists.

// dst_most entries a src_most entry allows: Mono only Mono; DualMono only
// Stereo L/R (the join); Stereo DualMono, Stereo L/R and Stereo R/L; no
// source layout (-1) every one.
std::span<const int> allowed_dst_most(int src_most);
bool dst_most_allowed(int src_most, int dst_most);
// What choosing the source layout selects for the output: Mono for Mono,
// Stereo L/R for DualMono and Stereo, nothing (-1) without a layout.
int default_dst_most(int src_most);

// The dst_byteord a container's header fixes: WAV LittleEndian (1), AIFF
// BigEndian (0); -1 for raw PCM, whose byte order is free.
int fixed_byteord(int dst_type);
// What choosing the output type selects: the container's order, or for raw
// PCM the source's, so that a raw output is a plain copy unless asked otherwise.
int default_dst_byteord(int dst_type, int src_byteord);
// The extension choosing the output type puts in the box: ".pcm" for raw
// PCM (and before any type is chosen), ".wav", ".aif".
std::string default_extension(int dst_type);

} // namespace sonmira
