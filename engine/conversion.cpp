/*
 * Turns a front end's partly filled request into a complete conversion, and answers questions
 * about that conversion for a run. The list of missing settings comes first, because building the
 * conversion fills every gap with a default and reports nothing. What a source's header states can
 * then replace the sample coding and valid bits. Channel mode, byte swap and byte pattern are
 * worked out from the conversion on each call, so they follow such a change. The output coding is
 * stored, so it has to be derived again.
 */
#include "conversion.h"

#include <algorithm>

namespace sonmira {

// An empty optional equals no coding, so a request without one falls through to no width.
std::optional<std::uint16_t> width_of_coding(std::optional<sample_coding> coding) {
    if (coding == sample_coding::mu_law || coding == sample_coding::a_law) return 8;
    if (coding == sample_coding::ieee_float) return 32;
    return std::nullopt;
}

namespace {

// A chosen width wins over the one its coding implies.
std::optional<std::uint16_t> bits_of(const conversion_request& request) {
    return request.bits ? request.bits : width_of_coding(request.coding);
}

} // namespace

// The order of the pushes is part of the result, since first_missing returns the front element.
std::vector<missing_setting> all_missing(const conversion_request& request,
                                         std::size_t source_count) {
    std::vector<missing_setting> missing;
    const std::optional<std::uint16_t> bits = bits_of(request);
    if (!bits) missing.push_back(missing_setting::bits);
    // A rate is asked for before the container: without one chosen, the
    // output may still be a WAV or AIFF file that states it.
    if (request.dst_container != container::raw && !request.rate_hz)
        missing.push_back(missing_setting::rate);
    if (!request.dst_container) missing.push_back(missing_setting::dst_container);
    if (!request.dst_layout) missing.push_back(missing_setting::dst_layout);
    // A byte has no order to ask for.
    if (bits != 8 && (!request.dst_order || !request.src_order))
        missing.push_back(missing_setting::byte_order);
    // A join count of 0 is taken as 1, which avoids a division by zero and lets every source count
    // pass. With a count of 2, five sources leave a remainder of 1 and are reported; no sources at
    // all pass.
    if (request.dst_layout &&
        channel_mode_for(*request.dst_layout, request.src_layout) == mode_join &&
        source_count % std::max<std::size_t>(request.join_count, 1) != 0)
        missing.push_back(missing_setting::pairs);
    if (!request.src_container) missing.push_back(missing_setting::src_container);
    return missing;
}

std::optional<missing_setting> first_missing(const conversion_request& request,
                                             std::size_t source_count) {
    const std::vector<missing_setting> missing = all_missing(request, source_count);
    if (missing.empty()) return std::nullopt;
    return missing.front();
}

// The fields joined and rate_as_given have no counterpart in the request and keep their defaults
// here.
conversion conversion_for(const conversion_request& request) {
    conversion how;
    how.src_container = request.src_container.value_or(container::raw);
    how.src_format.bits = bits_of(request).value_or(16);
    how.src_format.order = request.src_order.value_or(byte_order::little);
    how.src_layout = request.src_layout;
    how.dst_container = request.dst_container.value_or(container::raw);
    how.dst_layout = request.dst_layout.value_or(output_layout::mono);
    how.dst_order = request.dst_order.value_or(byte_order::little);
    how.rate_hz = request.rate_hz.value_or(0);
    how.src_format.coding = request.coding.value_or(sample_coding::signed_int);
    how.src_format.valid_bits = request.valid_bits;
    how.src_channels = request.src_channels.value_or(0);
    how.join_count = request.join_count;
    how.channel_order = request.channel_order;
    how.dst_coding_chosen = request.dst_coding;
    // Has to follow the lines that set the output container, the source width and coding, and the
    // chosen coding, as it reads them all.
    how.dst_coding = output_coding(how.dst_container, how.src_format, how.dst_coding_chosen);
    how.skip_bytes = request.skip_bytes;
    how.frame_limit = request.frame_limit;
    how.metadata = request.metadata;
    how.program = request.program;
    return how;
}

void take_stated_samples(conversion& how, const sample_format& stated) {
    if (how.src_format.bits == valid_bits_of(stated)) how.src_format.bits = stated.bits;
    how.src_format.coding = stated.coding;
    how.src_format.valid_bits = stated.valid_bits;
    // Starts from the user's choice, not from the old dst_coding, so that an earlier derived value
    // is never mistaken for a choice.
    how.dst_coding = output_coding(how.dst_container, how.src_format, how.dst_coding_chosen);
}

channel_mode_t channel_mode_for(const conversion& how) {
    return channel_mode_for(how.dst_layout, how.src_layout);
}

std::uint16_t expected_channels(const conversion& how) {
    return how.src_channels != 0 ? how.src_channels : channels_of(how.src_layout);
}

// Looks at the first source only; pattern_of compares a join's second source itself.
bool swaps_bytes(const conversion& how) {
    return how.src_format.order != how.dst_order;
}

} // namespace sonmira

namespace sonmira {

std::string pattern_of(const conversion& how) {
    const channel_mode_t mode = channel_mode_for(how);
    if (mode != mode_join || how.joined.empty())
        return pattern_for(how.src_format.bits, mode, swaps_bytes(how));
    // For 16 bits with a little-endian first source, a big-endian second and little-endian output,
    // the swaps are false and true, which picks "1423": the second input's two bytes change places
    // and the first's do not.
    return join_pattern_for(how.src_format.bits, swaps_bytes(how),
                            order_of_source(how, 1) != how.dst_order);
}

// Index 0 is the first source, which joined does not hold, hence the shift by one. An index past
// the list, or any index when it is empty, gets the first source's container.
container container_of_source(const conversion& how, std::size_t index) {
    return index > 0 && index <= how.joined.size() ? how.joined[index - 1].in : how.src_container;
}

byte_order order_of_source(const conversion& how, std::size_t index) {
    return index > 0 && index <= how.joined.size() ? how.joined[index - 1].order
                                                   : how.src_format.order;
}

sample_coding output_coding(container output, const sample_format& source,
                            std::optional<sample_coding> chosen) {
    // Floats and laws leave before the container or the user's choice is looked at.
    if (source.coding != sample_coding::signed_int && source.coding != sample_coding::unsigned_int)
        return source.coding;
    switch (output) {
    case container::wav:
        // The choice is not consulted here: signed chosen for 8-bit WAV still gives unsigned.
        return source.bits == 8 ? sample_coding::unsigned_int : sample_coding::signed_int;
    case container::aiff:
    case container::au:
        return sample_coding::signed_int;
    case container::raw:
        // Only raw output gets as far as the user's choice, at any width.
        break;
    }
    // Raw PCM is signed unless told otherwise, as a raw source is read: a
    // raw output read back with no coding named holds the samples it was
    // made of.
    return chosen.value_or(sample_coding::signed_int);
}

} // namespace sonmira
