/*
 * Maps layouts to channel counts and parses a typed rate.
 */
#include "audio.h"

namespace sonmira {

std::uint16_t channels_of(std::optional<source_layout> layout) {
    if (!layout) return 0;
    return *layout == source_layout::stereo ? 2 : 1;
}

std::uint16_t channels_of(output_layout layout) {
    return layout == output_layout::stereo_lr || layout == output_layout::stereo_rl ? 2 : 1;
}

std::optional<std::int32_t> rate_from_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value never exceeds 2147483647 before the next
        // multiplication and cannot overflow 64 bits.
        if (value > max_rate_hz) return std::nullopt;
    }
    // Refuses 0 and 000; leading zeros otherwise pass: 0800 gives 800.
    if (value < 1) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace sonmira
