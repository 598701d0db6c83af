#include "byte_order.h"

#include "sonmira_error.h"

namespace sonmira {

std::uint16_t le16_to_int(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t le32_to_int(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void int_to_le16(std::uint16_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void int_to_le32(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint16_t be16_to_int(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t be32_to_int(const std::uint8_t* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

void int_to_be16(std::uint16_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

void int_to_be32(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

namespace {

// The 80-bit extended layout: sign and 15-bit exponent in the first two bytes,
// then the 64-bit significand whose top bit is the explicit integer bit.
constexpr int extended_bias = 16383;
constexpr std::uint16_t extended_exponent_max = 0x7FFF;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;

[[noreturn]] void invalid_rate() { throw sonmira_error(error_kind::invalid_rate, {}); }

} // namespace

std::array<std::uint8_t, 10> real_to_be80(std::uint32_t value) {
    std::array<std::uint8_t, 10> bytes{};
    if (value == 0) return bytes; // zero is all zero bits, exponent included
    int top_bit = 31;
    while ((value & (std::uint32_t{1} << top_bit)) == 0) --top_bit;
    // Normalised: the highest set bit becomes the integer bit.
    const std::uint64_t significand = static_cast<std::uint64_t>(value) << (63 - top_bit);
    const auto exponent = static_cast<std::uint16_t>(extended_bias + top_bit);
    int_to_be16(exponent, bytes.data());
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<std::uint8_t>(significand >> (56 - 8 * i));
    return bytes;
}

std::int32_t be80_to_rate(const std::uint8_t* bytes) {
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    std::uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) significand = (significand << 8) | bytes[2 + i];

    // Infinity and every NaN: no number to truncate.
    if (exponent == extended_exponent_max) invalid_rate();
    // Zero and denormals (exponent field 0) are far below 1: they truncate to 0.
    if (exponent == 0 || significand == 0) return 0;
    // A non-zero exponent without the integer bit is an "unnormal", which the
    // x87 itself refuses as an invalid operand.
    if ((significand & integer_bit) == 0) invalid_rate();

    const int power = exponent - extended_bias; // value = significand * 2^(power - 63)
    if (power < 0) return 0;                    // magnitude below 1, -0.x included
    // At least 1 below zero, or 2^31 and up: no rate a 32-bit signed number holds.
    if (negative || power > 30) invalid_rate();
    return static_cast<std::int32_t>(significand >> (63 - power));
}

} // namespace sonmira
