#pragma once

#include "audio.h"
#include "conv_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sonmira {

// What a front end has chosen so far; an empty optional is not chosen yet.
struct conversion_request {
    std::optional<container> src_container;
    std::optional<std::uint16_t> bits;
    std::optional<source_layout> src_layout;
    std::optional<byte_order> src_order;
    std::optional<container> dst_container;
    std::optional<output_layout> dst_layout;
    std::optional<byte_order> dst_order;
    std::optional<std::int32_t> rate_hz;
};

// The settings a run cannot go without, in the order they are asked for.
enum class missing_setting {
    bits,          // no sample width
    rate,          // a WAV or AIFF output (or none chosen yet) without a rate
    dst_container, // no output container
    dst_layout,    // no output channel layout
    byte_order,    // the source's or the output's byte order
    pairs,         // a join of an odd number of sources
    src_container, // no source container
};

// The first setting the request lacks for a run over source_count sources.
std::optional<missing_setting> first_missing(const conversion_request& request,
                                             std::size_t source_count);

// One entry's conversion, every choice made.
struct conversion {
    container src_container = container::raw;
    sample_format src_format;                // the output's samples are as wide
    std::optional<source_layout> src_layout; // none: the channels are taken as found
    container dst_container = container::raw;
    output_layout dst_layout = output_layout::mono;
    byte_order dst_order = byte_order::little;
    std::int32_t rate_hz = 0; // stated by an output header; 0 where none is needed
};

// The conversion a request stands for once first_missing finds nothing.
conversion conversion_for(const conversion_request& request);

channel_mode_t channel_mode_for(const conversion& how);
// The sample bytes of a frame change their order.
bool swaps_bytes(const conversion& how);

} // namespace sonmira
