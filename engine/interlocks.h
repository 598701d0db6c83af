#pragma once

#include "audio.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonmira {

// The rules that tie one setting to another, for every front end: the
// output layouts a source layout leaves open, and the byte order each
// container fixes.

// Output layouts a source layout allows: mono only mono; dual mono only
// stereo L/R (the join); stereo dual mono, stereo L/R and stereo R/L; no
// source layout chosen every one.
std::span<const output_layout> allowed_layouts(std::optional<source_layout> source);
bool layout_allowed(std::optional<source_layout> source, output_layout output);
// The same for a source of that many channels (0: unknown). One of more
// than two, which no layout names, allows dual mono (a file per channel)
// and stereo L/R (every channel kept); mono would claim one channel of
// many, R/L swaps only two.
std::span<const output_layout> allowed_layouts(std::optional<source_layout> source,
                                               std::uint16_t channels);
bool layout_allowed(std::optional<source_layout> source, std::uint16_t channels,
                    output_layout output);
// What choosing the source layout selects for the output: mono for mono,
// stereo L/R for dual mono and stereo, nothing without a layout.
std::optional<output_layout> default_layout(std::optional<source_layout> source);
// The same for a source of that many channels (0: unknown): one of more
// than two keeps its channels as they are (stereo L/R, which moves every
// channel in its place).
std::optional<output_layout> default_layout(std::optional<source_layout> source,
                                            std::uint16_t channels);

// The byte order a container's header fixes: WAV little-endian, AIFF
// big-endian; none for raw PCM, whose byte order is free.
std::optional<byte_order> fixed_order(container output);
// What choosing the output container selects: its order, or for raw PCM
// the source's, so that a raw output is a plain copy unless asked otherwise.
std::optional<byte_order> default_order(container output, std::optional<byte_order> source);
// The extension an output container gives its files: ".pcm" for raw PCM
// (and before any container is chosen), ".wav", ".aif".
std::string default_extension(std::optional<container> output);
// The container a file name's extension names, compared without case, as
// other tools take an output's type from its name: .wav .wave .bwf .rf64
// WAV, .aif .aiff .aifc AIFF, .pcm .raw raw PCM, .au .snd Sun audio (which
// is read, never written); none for another extension or none at all.
std::optional<container> container_of_name(std::string_view file_name);

} // namespace sonmira
