#pragma once

#include <string>
#include <vector>

namespace sonmira {

// The window's selections and texts that "Do it" reads. Selections are
// 0-based entry numbers, -1 for none.
struct run_settings {
    int bitrate = -1;         // 0 "16", 1 "24"
    int dst_type = -1;        // 0 raw PCM, 1 WAV, 2 AIFF
    std::string dst_srate;    // the text of the rate box, chosen or typed
    int dst_most = -1;        // 0 Mono, 1 DualMono, 2 Stereo L/R, 3 Stereo R/L
    int src_most = -1;        // 0 Mono, 1 DualMono, 2 Stereo
    int src_byteord = -1;     // 0 BigEndian (Mac), 1 LittleEndian (Intel)
    int dst_byteord = -1;
    int src_type = -1;        // 0 raw PCM, 1 WAV, 2 AIFF
    std::vector<std::string> src_files;
    std::string dest_path;
    std::string extension = ".pcm";
};

} // namespace sonmira
