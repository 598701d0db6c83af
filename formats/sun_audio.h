#pragma once

#include "sample_format.h"

#include <cstdint>

namespace sonmira {

class file_stream;

inline constexpr char snd_MARKER[4] = {'.', 's', 'n', 'd'};

// The Sun/NeXT header, six big-endian 32-bit fields:
//   0  ".snd"           4  data offset       8  data size (0xFFFFFFFF: unknown)
//  12  encoding        16  sample rate      20  channels
//  24  annotation (to the data offset), then the samples, big-endian.
inline constexpr std::int64_t sun_audio_header_bytes = 24;

struct sun_audio_header {
    bool found = false; // false: the file is shorter than the header
    std::uint32_t data_offset = 0;
    std::uint32_t data_size = 0;
    std::uint32_t encoding = 0; // see sun_audio_encodings
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    // No size was written: the data run to the end of the file, as
    // programs writing to a pipe leave it.
    bool size_open_ended = false;
};

// What each encoding code (the 4th field) says the samples are.
using sun_audio_encoding = sample_code<std::uint32_t>;
inline constexpr sun_audio_encoding sun_audio_encodings[] = {
    {.code = 1, .coding = sample_coding::mu_law, .bits = 8},
    {.code = 2, .coding = sample_coding::signed_int, .bits = 8},
    {.code = 3, .coding = sample_coding::signed_int, .bits = 16},
    {.code = 4, .coding = sample_coding::signed_int, .bits = 24},
    {.code = 5, .coding = sample_coding::signed_int, .bits = 32},
    {.code = 6, .coding = sample_coding::ieee_float, .bits = 32},
    {.code = 7, .coding = sample_coding::ieee_float, .bits = 64},
    {.code = 23, .name = "G.721 ADPCM"},
    {.code = 24, .name = "G.722 ADPCM"},
    {.code = 25, .name = "G.723 ADPCM (3-bit)"},
    {.code = 26, .name = "G.723 ADPCM (5-bit)"},
    {.code = 27, .coding = sample_coding::a_law, .bits = 8},
};

bool is_sun_audio(file_stream& stream);
sun_audio_header read_sun_audio_header(file_stream& stream);
// What the header says the samples are (big-endian): a format, or by name a
// codec or an encoding no table holds.
stated_samples sun_audio_samples(const sun_audio_header& header);

} // namespace sonmira
