#pragma once

#include <cstdint>
#include <string>

namespace sonmira {

struct aiff_info;
struct wave_format;

// What a WAV or AIFF header says its samples are.
struct sample_encoding {
    bool integer_pcm = true;  // plain two's-complement integers, no codec
    bool big_endian = false;  // byte order of the samples (RIFX, AIFF, AIFF-C 'twos')
    std::string name;         // for the user when not integer PCM: "32-bit float", "u-law" ...
};

sample_encoding wave_encoding(const wave_format& format, bool rifx);
sample_encoding aiff_encoding(const aiff_info& info);
// Sony Wave64, which we recognise but do not read.
sample_encoding wave64_encoding();

// The samples we convert: integer PCM of 16 or 24 bits in one or two channels.
bool convertible(const sample_encoding& encoding, std::uint16_t bits, std::uint16_t channels);

} // namespace sonmira
