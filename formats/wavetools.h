#pragma once

#include <cstdint>

namespace sonmira {

class file_stream;

inline constexpr char riff_MARKER[4] = {'R', 'I', 'F', 'F'};
inline constexpr char wave_MARKER[4] = {'W', 'A', 'V', 'E'};
inline constexpr char fmt_MARKER[4] = {'f', 'm', 't', ' '};
inline constexpr char data_MARKER[4] = {'d', 'a', 't', 'a'};

// The first 24 bytes of the "fmt " chunk, field by field.
struct wave_format {
    char chunk_id[4] = {};
    std::uint32_t chunk_size = 0;
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t byte_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0; // 0: no format description found
};

struct wave_data {
    std::int64_t data_offset = 0; // first sample byte; 0: no data chunk found
    char chunk_id[4] = {};
    std::uint32_t chunk_size = 0; // as stored; 0xFFFFFFFF from unfinished recordings
};

bool is_wave(file_stream& stream);
// Fills the record in place; a reader that finds nothing sets only the
// marker field (bits / data_offset) and leaves the rest as it was.
void read_wave_format(file_stream& stream, wave_format& record);
void read_wave_data(file_stream& stream, wave_data& record);

// The 44-byte PCM header, in this order on a new file. Throw
// "Stream-Write-Fehler" when the bytes cannot be stored.
bool write_riff_header(file_stream& stream, std::uint32_t riff_size);
bool write_fmt_chunk(file_stream& stream, std::int32_t sample_rate, std::uint16_t channels,
                     std::uint16_t bits);
bool write_data_header(file_stream& stream, std::uint32_t data_length);

} // namespace sonmira
