#pragma once

#include <array>
#include <cstdint>

namespace sonmira {

// Little-endian fields of RIFF files.
std::uint16_t le16_to_int(const std::uint8_t* bytes);
std::uint32_t le32_to_int(const std::uint8_t* bytes);
void int_to_le16(std::uint16_t value, std::uint8_t* bytes);
void int_to_le32(std::uint32_t value, std::uint8_t* bytes);

// Big-endian fields of AIFF files.
std::uint16_t be16_to_int(const std::uint8_t* bytes);
std::uint32_t be32_to_int(const std::uint8_t* bytes);
void int_to_be16(std::uint16_t value, std::uint8_t* bytes);
void int_to_be32(std::uint32_t value, std::uint8_t* bytes);

// The 80-bit extended real of AIFF's sampleRate, done on the bits with
// integers so no platform long double is needed.
//
// Whole numbers from 0 to 2^32 - 1 convert exactly.
std::array<std::uint8_t, 10> real_to_be80(std::uint32_t value);
// The stored value truncated toward zero. Throws sonmira_error
// "invalid sample rate in file" when it is not finite, negative (below -0.0
// once truncated) or above 2147483647.
std::int32_t be80_to_rate(const std::uint8_t* bytes);

} // namespace sonmira
