#pragma once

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
    std::uint32_t encoding = 0; // 1 u-law, 2..5 linear 8..32, 6 float, 7 double, 27 A-law ...
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    // No size was written: the data run to the end of the file, as
    // programs writing to a pipe leave it.
    bool size_open_ended = false;
};

bool is_sun_audio(file_stream& stream);
sun_audio_header read_sun_audio_header(file_stream& stream);

} // namespace sonmira
