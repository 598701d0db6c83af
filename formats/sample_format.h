#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

// What a sample is, the same whether a header states it, the settings ask
// for it or an output header writes it.

enum class byte_order : std::uint8_t { big, little };

// How a sample's bits stand for a value.
enum class sample_coding : std::uint8_t {
    signed_int,
    unsigned_int,
    ieee_float,
    mu_law,
    a_law,
};

struct sample_format {
    std::uint16_t bits = 16; // the width each sample takes in the file: 8, 16, 24, 32 or 64
    // The bits that carry the value, from the top (20 in 24); 0: all of them.
    std::uint16_t valid_bits = 0;
    sample_coding coding = sample_coding::signed_int;
    byte_order order = byte_order::little;
    bool operator==(const sample_format&) const = default;
};

inline int sample_bytes(const sample_format& format) { return format.bits / 8; }
inline std::uint16_t valid_bits_of(const sample_format& format) {
    return format.valid_bits != 0 ? format.valid_bits : format.bits;
}
// The bytes of a zero sample (silence) in the format's coding and byte
// order: 0x80 at the top of an unsigned integer, 0xFF for u-law, 0xD5 for
// A-law, all zero otherwise. Zero bytes would be full scale in the first
// three (-128, -32124, -5504).
std::array<std::uint8_t, 8> silence_of(const sample_format& format);
// Samples the engine moves: integers of 8, 16, 24 or 32 bits, IEEE floats of
// 32 or 64, u-law and A-law bytes (moved, never decoded).
bool movable(const sample_format& format);

// What a header says its samples are: a format, or something no format
// holds, by the name users know it.
struct stated_samples {
    // A codec's, only the byte order means anything: the container's.
    sample_format format;
    // Not samples but a codec ("IMA ADPCM", "compression 'ima4'"), or a
    // container or layout that is not read ("Sony Wave64"); empty for samples.
    std::string codec;
};

// Integers a header states as stated_bits wide take whole bytes, or the
// width_bits their code fixes; the stated bits below that width carry the
// value from the top (20 in 24, 12 in 16), the rest is padding.
void set_integer_width(sample_format& format, std::uint16_t stated_bits,
                       std::uint16_t width_bits = 0);

// One row of a container's table of the codes its header states samples by
// (WAV format tags, AIFF-C compression types, Sun encodings): the readers
// look a code up in it, the writers find there the code of what they write.
template <typename Code> struct sample_code {
    Code code{};
    // None: not samples but a codec, which the engine does not move.
    std::optional<sample_coding> coding;
    // The width every sample of the code takes; 0: the one the header states.
    std::uint16_t bits = 0;
    // None: the container's.
    std::optional<byte_order> order;
    // A codec's name as users know it; for samples, the name a writer puts
    // beside the code, where the container has a place for one.
    const char* name = "";
};

} // namespace sonmira
