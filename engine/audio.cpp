#include "audio.h"

namespace sonmira {

bool movable(const sample_format& format) {
    if (format.valid_bits > format.bits) return false;
    switch (format.coding) {
    case sample_coding::signed_int:
    case sample_coding::unsigned_int:
        return format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32;
    case sample_coding::ieee_float:
        return format.bits == 32 || format.bits == 64;
    case sample_coding::mu_law:
    case sample_coding::a_law:
        return format.bits == 8;
    }
    return false;
}

std::array<std::uint8_t, 8> silence_of(const sample_format& format) {
    std::array<std::uint8_t, 8> silence{};
    const int bytes = sample_bytes(format);
    switch (format.coding) {
    case sample_coding::unsigned_int:
        silence[format.order == byte_order::big || bytes == 1 ? 0 : bytes - 1] = 0x80;
        break;
    case sample_coding::mu_law: silence[0] = 0xFF; break;
    case sample_coding::a_law: silence[0] = 0xD5; break;
    case sample_coding::signed_int:
    case sample_coding::ieee_float: break;
    }
    return silence;
}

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
        if (value > max_rate_hz) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace sonmira
