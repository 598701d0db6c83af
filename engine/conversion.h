#pragma once

#include "audio.h"
#include "conv_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The source's samples beyond their width: a header states its own;
    // raw PCM is signed integers unless told otherwise.
    std::optional<sample_coding> coding;
    std::uint16_t valid_bits = 0; // 0: all of the width
    // A source's channel count where no layout names it (a raw file of six
    // channels, a header's four); the layouts' own counts need none.
    std::optional<std::uint16_t> src_channels;
    // Mono files joined into one file: two (dual mono) or more.
    std::uint16_t join_count = 2;
    // The source channel (1-based) each output channel takes, in output
    // order; empty: as the output layout says.
    std::vector<std::uint16_t> channel_order;
    // The output's integer coding where its container leaves a choice (raw
    // 8-bit); none: the container's rule.
    std::optional<sample_coding> dst_coding;
    // As in conversion.
    std::int64_t skip_bytes = 0;
    std::optional<std::int64_t> frame_limit;
    // As in conversion.
    metadata_rule metadata = metadata_rule::keep;
    const char* program = "sonmira";
};

// The settings a run cannot go without, in the order they are asked for.
enum class missing_setting {
    bits,          // no sample width
    rate,          // a WAV or AIFF output (or none chosen yet) without a rate
    dst_container, // no output container
    dst_layout,    // no output channel layout
    byte_order,    // the source's or the output's byte order
    pairs,         // a join whose sources do not make whole groups
    src_container, // no source container
};

// The width a coding gives samples whose width is not chosen: a u-law or
// A-law sample is a byte, a float 32 bits; none for integers.
std::optional<std::uint16_t> width_of_coding(std::optional<sample_coding> coding);

// Every setting the request lacks for a run over source_count sources, in
// the order they are asked for, so that one message can name them all. A
// width not chosen may still need a byte order; whether a join's sources
// make whole groups is asked once its layout is chosen.
std::vector<missing_setting> all_missing(const conversion_request& request,
                                         std::size_t source_count);
// The first of them, for a front end that asks one at a time.
std::optional<missing_setting> first_missing(const conversion_request& request,
                                             std::size_t source_count);

// A join's source after the first, where the sources lie in other
// containers or byte orders: each is read as it is.
struct joined_source {
    container in = container::raw;
    byte_order order = byte_order::little;
    bool operator==(const joined_source&) const = default;
};

// One entry's conversion, every choice made.
struct conversion {
    container src_container = container::raw;
    sample_format src_format;                // the output's samples are as wide
    std::optional<source_layout> src_layout; // none: the channels are taken as found
    // A join's sources after the first, each as it lies; empty when all lie
    // as the first.
    std::vector<joined_source> joined;
    container dst_container = container::raw;
    output_layout dst_layout = output_layout::mono;
    byte_order dst_order = byte_order::little;
    std::int32_t rate_hz = 0; // stated by an output header; 0 where none is needed
    // The user named the rate: the sources' own rates need not agree.
    bool rate_as_given = false;
    // Channels of each source; 0: as its header states, or as src_layout says.
    std::uint16_t src_channels = 0;
    std::uint16_t join_count = 2;              // sources per entry of a join
    std::vector<std::uint16_t> channel_order;  // as in conversion_request
    sample_coding dst_coding = sample_coding::signed_int; // the outputs' samples' coding
    // The output coding the user chose where the container leaves a choice
    // (raw 8-bit), from which dst_coding follows; none: the container's rule.
    std::optional<sample_coding> dst_coding_chosen;
    // The bytes at the start of a raw source that are not its samples (a
    // device's own header): the samples start after them. A header
    // locates its own samples.
    std::int64_t skip_bytes = 0;
    // The most frames the entry takes of each source; none: all it holds.
    std::optional<std::int64_t> frame_limit;
    metadata_rule metadata = metadata_rule::keep;
    // The front end and its version, as an output's CodingHistory names
    // it: text of static storage ("sonmira-cli 0.31").
    const char* program = "sonmira";
    // Entries of one conversion share one plan of how their samples move.
    bool operator==(const conversion&) const = default;
};

// The conversion a request stands for once first_missing finds nothing.
conversion conversion_for(const conversion_request& request);

// A header states what its samples are, whatever the settings say of them
// (those are for raw PCM): the conversion takes the coding and valid bits
// the entry's first source states, and the output's coding follows. The
// width and channels stay the settings', which the header must match; a
// width given as the header's valid bits (24 of a 24-in-32 file) names
// the same samples, and is taken as their container's.
void take_stated_samples(conversion& how, const sample_format& stated);

channel_mode_t channel_mode_for(const conversion& how);
// The channels a source's header must state for the conversion: the count
// chosen, else the layout's; 0 when neither says.
std::uint16_t expected_channels(const conversion& how);
// The sample bytes of a frame change their order.
bool swaps_bytes(const conversion& how);
// The byte pattern of a join of two or a split into two, 16 or 24 bits:
// pattern_for its mode and swap, or for a join whose second source is in
// another byte order, each input's own.
std::string pattern_of(const conversion& how);
// The container and byte order of the entry's source at index.
container container_of_source(const conversion& how, std::size_t index);
byte_order order_of_source(const conversion& how, std::size_t index);
// The integer coding an output container gives samples of that width and
// coding: 8-bit WAV unsigned, every other integer signed (in raw PCM too,
// unless the user chose otherwise); floats and laws stay as they are.
sample_coding output_coding(container output, const sample_format& source,
                            std::optional<sample_coding> chosen);

} // namespace sonmira
