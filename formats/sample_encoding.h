#pragma once

#include <cstdint>
#include <string>

namespace sonmira {

struct aiff_info;
struct wave_format;
struct sun_audio_header;

// How a header's samples stand for values.
enum class sample_kind : std::uint8_t {
    signed_int,   // two's complement
    unsigned_int, // offset binary: 8-bit WAV
    ieee_float,
    mu_law,
    a_law,
    codec, // anything else (ADPCM, GSM, MP3 ...): not samples we move
};

// What a WAV, AIFF or Sun audio header says its samples are.
struct sample_encoding {
    sample_kind kind = sample_kind::signed_int;
    bool big_endian = false; // byte order of the samples (RIFX, AIFF, AIFF-C 'twos', Sun)
    // The width each sample takes in the file, whole bytes (a 20-bit AIFF
    // sample takes 24); 0 where the header states none.
    std::uint16_t bits = 0;
    // The bits that carry the value, from the top; 0: all of `bits`.
    std::uint16_t valid_bits = 0;
    // For the user: "32-bit float", "u-law", "A-law" and every codec's name
    // ("IMA ADPCM", "compression 'ima4'" ...); empty for integers.
    std::string name;
};

sample_encoding wave_encoding(const wave_format& format, bool rifx);
sample_encoding aiff_encoding(const aiff_info& info);
sample_encoding sun_audio_encoding(const sun_audio_header& header);
// Sony Wave64, which we recognise but do not read.
sample_encoding wave64_encoding();

} // namespace sonmira
