#pragma once

#include "aifftools.h"
#include "chunk_table.h"
#include "sonmira_error.h"
#include "sun_audio.h"
#include "wavetools.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

class file_stream;

// A source's header, read once: the container its first bytes name and
// what that container's chunks say. Nothing is refused here, as a caller
// may take the file as raw PCM whatever it begins with; the refusals wait
// in `aiff_error` and the search results until someone asks for the header.
struct source_header {
    std::int64_t size_bytes = 0;
    wave_container wave = wave_container::none; // a WAV flavour, if named
    bool aiff = false;                          // FORM AIFF or AIFC
    bool au = false;                            // Sun/NeXT ".snd"
    wave_header wav;                            // riff, rifx and rf64 only
    aiff_info aiff_values;
    // invalid_rate or damaged_header, met while reading an AIFF header,
    // naming the stream's path.
    std::optional<sonmira_error> aiff_error;
    sun_audio_header au_values;
    // Neither WAV, AIFF nor Sun audio: the name of a container of coded audio its first
    // bytes name ("FLAC", "MP3" ...), empty for anything else.
    std::string foreign_container;
};

// Reads the header of the stream's file, with one walk of its chunk list
// (and at most one search of a damaged one).
source_header read_source_header(file_stream& stream, const scan_progress& progress = {});

} // namespace sonmira
