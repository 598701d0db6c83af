#include "conversion.h"

namespace sonmira {

std::optional<missing_setting> first_missing(const conversion_request& request,
                                             std::size_t source_count) {
    if (!request.bits) return missing_setting::bits;
    // A rate is asked for before the container: without one chosen, the
    // output may still be a WAV or AIFF file that states it.
    if (request.dst_container != container::raw && !request.rate_hz) return missing_setting::rate;
    if (!request.dst_container) return missing_setting::dst_container;
    if (!request.dst_layout) return missing_setting::dst_layout;
    if (!request.dst_order || !request.src_order) return missing_setting::byte_order;
    if (channel_mode_for(*request.dst_layout, request.src_layout) == mode_join &&
        source_count % 2 != 0)
        return missing_setting::pairs;
    if (!request.src_container) return missing_setting::src_container;
    return std::nullopt;
}

conversion conversion_for(const conversion_request& request) {
    conversion how;
    how.src_container = request.src_container.value_or(container::raw);
    how.src_format.bits = request.bits.value_or(16);
    how.src_format.order = request.src_order.value_or(byte_order::little);
    how.src_layout = request.src_layout;
    how.dst_container = request.dst_container.value_or(container::raw);
    how.dst_layout = request.dst_layout.value_or(output_layout::mono);
    how.dst_order = request.dst_order.value_or(byte_order::little);
    how.rate_hz = request.rate_hz.value_or(0);
    return how;
}

channel_mode_t channel_mode_for(const conversion& how) {
    return channel_mode_for(how.dst_layout, how.src_layout);
}

bool swaps_bytes(const conversion& how) {
    return how.src_format.order != how.dst_order;
}

} // namespace sonmira

namespace sonmira {

std::string pattern_of(const conversion& how) {
    const channel_mode_t mode = channel_mode_for(how);
    if (mode != mode_join || !how.second) return pattern_for(how.src_format.bits, mode, swaps_bytes(how));
    return join_pattern_for(how.src_format.bits, swaps_bytes(how), how.second->order != how.dst_order);
}

container container_of_source(const conversion& how, std::size_t index) {
    return index == 1 && how.second ? how.second->in : how.src_container;
}

} // namespace sonmira
