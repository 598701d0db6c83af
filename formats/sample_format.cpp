/*
 * Answers what follows from a sample's width, coding and byte order: whether it can be moved, what
 * its silence is, and how stated bits fill whole bytes.
 */
#include "sample_format.h"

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
        // The top byte comes first in big-endian and last in little-endian: 24-bit little-endian
        // silence is 00 00 80.
        silence[format.order == byte_order::big || bytes == 1 ? 0 : bytes - 1] = 0x80;
        break;
    case sample_coding::mu_law: silence[0] = 0xFF; break;
    case sample_coding::a_law: silence[0] = 0xD5; break;
    case sample_coding::signed_int:
    case sample_coding::ieee_float: break;
    }
    return silence;
}

void set_integer_width(sample_format& format, std::uint16_t stated_bits, std::uint16_t width_bits) {
    // Rounds up to whole bytes: 20 stated bits give (20 + 7) / 8 * 8 = 24.
    format.bits =
        width_bits != 0 ? width_bits : static_cast<std::uint16_t>((stated_bits + 7) / 8 * 8);
    // Stated bits that fill the width, or none stated, leave 0, which means all of them.
    format.valid_bits = stated_bits != 0 && stated_bits < format.bits ? stated_bits : 0;
}

} // namespace sonmira
