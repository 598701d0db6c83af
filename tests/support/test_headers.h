#pragma once

#include "test_files.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira::test {

// Headers of test sources, every field named; the sizes follow from the
// fields, so a fixture states only what it is about.

// sampleRate as an 80-bit big-endian extended real, written out by hand.
// Inline, so that fixtures at namespace scope find them made.
inline const bytes rate_44100_be80 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
inline const bytes rate_48000_be80 = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};

// A WAV header: RIFF (RIFX when big_endian), a "fmt " chunk, then
// before_data (other chunks), then the "data" chunk's header. The RIFF size
// counts data_bytes after it.
struct wav_fields {
    std::uint16_t format_tag = 1; // PCM
    std::uint16_t channels = 1;
    std::uint32_t rate_hz = 44100;
    std::uint16_t bits = 16;
    std::uint32_t data_bytes = 0; // as the data chunk states it
    bytes before_data = {};
    bool big_endian = false;
    // After the 16 PCM bytes of "fmt " (which grows by its size): for
    // WAVE_FORMAT_EXTENSIBLE, cbSize, valid bits, channel mask, SubFormat.
    bytes extension = {};
};
// KSDATAFORMAT_SUBTYPE_PCM as it stands in a little-endian file.
inline const bytes pcm_guid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
bytes wav_header(const wav_fields& fields);

// An AIFF header: FORM AIFF with COMM and the SSND chunk's header; with a
// compression it is AIFF-C (FVER, and the type with an empty name in COMM).
// The FORM and SSND sizes count ssnd_offset bytes and data_bytes after it.
struct aiff_fields {
    std::uint16_t channels = 1;
    std::uint32_t frames = 0;
    std::uint16_t bits = 16;
    bytes rate = rate_44100_be80;
    std::uint32_t data_bytes = 0;
    std::uint32_t ssnd_offset = 0;
    std::optional<std::string> compression; // "NONE", "sowt" ...: AIFF-C
};
bytes aiff_header(const aiff_fields& fields);

} // namespace sonmira::test
