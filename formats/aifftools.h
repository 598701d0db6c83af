#pragma once

#include <cstdint>
#include <string>

namespace sonmira {

class file_stream;

inline constexpr char form_MARKER[4] = {'F', 'O', 'R', 'M'};
inline constexpr char aiff_MARKER[4] = {'A', 'I', 'F', 'F'};
inline constexpr char aifc_MARKER[4] = {'A', 'I', 'F', 'C'};
inline constexpr char comm_MARKER[4] = {'C', 'O', 'M', 'M'};
inline constexpr char ssnd_MARKER[4] = {'S', 'S', 'N', 'D'};

struct aiff_info {
    std::uint16_t channels = 0;
    std::uint16_t bits = 0; // 0: COMM or SSND not found
    std::int32_t sample_rate = 0;
    std::int64_t data_length = 0; // numSampleFrames * channels * (bits / 8)
    std::int64_t data_offset = 0; // SSND tag offset + 16 + SSND offset field
    std::string compression = "NONE"; // AIFF-C compressionType; "sowt" is little-endian PCM
    // No size was ever written: numSampleFrames is 0, the SSND size states no
    // samples, and what follows the SSND header is no chunk, as a recorder
    // that lost power leaves it. The data then run to the end of the file.
    bool size_open_ended = false;
};

bool is_aiff(file_stream& stream);
// Fills the record in place. A missing chunk sets only bits to 0. A sample
// rate that is no finite non-negative 32-bit number throws
// "invalid sample rate in file".
void read_aiff_info(file_stream& stream, aiff_info& record);
// The same for callers that show the error to the user: an invalid rate
// reads "invalid sample rate in file <path of the stream>".
void read_aiff_info_of_file(file_stream& stream, aiff_info& record);

// The 54-byte header of an uncompressed AIFF file, in this order on a new
// file. Throw "Stream-Write-Fehler" when the bytes cannot be stored.
bool write_form_header(file_stream& stream, std::uint32_t form_size);
bool write_comm_chunk(file_stream& stream, std::uint32_t data_length, std::int32_t sample_rate,
                      std::uint16_t channels, std::uint16_t bits);
bool write_ssnd_header(file_stream& stream, std::uint32_t data_length);

} // namespace sonmira
