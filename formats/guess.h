#pragma once

#include "chunk_table.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

struct source_header;

// Entry of `bitrate` for a raw file of that size: 0 "16", 1 "24", -1 none.
int bitrate_from_size(std::int64_t size);
// Entry of `src_most` for a raw file of that size: 0 "Mono", -1 none.
int channels_from_size(std::int64_t size);

// What "Guess" sets, decided from one file. Each optional that is empty
// leaves its control unchanged; -1 means "set to no chosen entry".
struct guess_result {
    // Set when a WAV/AIFF header has no format description: shown in a
    // message box (title "error") and nothing else changes.
    std::optional<std::string> error_message;
    // The container the file's header was recognised as (1 WAV, 2 AIFF),
    // also when error_message is set or its samples cannot be converted;
    // 0 for a file taken as raw PCM.
    int header_type = 0;

    std::optional<int> src_type;    // 0 raw PCM, 1 WAV, 2 AIFF
    std::optional<int> src_most;    // 0 Mono, 2 Stereo, -1 none
    std::optional<int> dst_srate;   // 0 "44100", 1 "48000", -1 none
    std::optional<std::string> dst_srate_text; // another rate, typed into the box
    std::optional<int> src_byteord; // 0 BigEndian, 1 LittleEndian, -1 none
    std::optional<int> bitrate;     // 0 "16", 1 "24", -1 none
    std::string note;               // shown as "done: " + note
    // The rate the header states (0 for raw files), for front ends that want
    // the number rather than the box entry.
    std::int64_t sample_rate_hz = 0;
};

// Reads the file and decides. Throws sonmira_error when it cannot be opened
// ("Datei %s kann nicht geöffnet werden"), its AIFF rate is invalid
// ("invalid sample rate in file <path>") or the chunk list is too damaged
// to find the format description in ("damaged header in file <path>").
guess_result guess_source(const std::string& path, const scan_progress& progress = {});
// The same decision from a header read before, for a caller that goes on
// to use what was read.
guess_result guess_from_header(const source_header& header, const std::string& path);

} // namespace sonmira
