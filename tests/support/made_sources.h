#pragma once

// Sources as other programs write them, made by sox and ffmpeg in the test
// that uses them: the engine's tests convert them, the window's word what
// Guess and the window's choices say of them.

#include "test_files.h"

#include <string>

namespace sonmira::test {

struct made_source {
    const char* name;
    // sox (S ...) or ffmpeg (F ...) arguments; S4 and S2 start from a
    // four-channel tone and from a 16-bit stereo WAV, F from the latter.
    const char* make;
};

inline constexpr made_source made_sources[] = {
    {"float.wav", "S -e floating-point -b 32"},
    {"ulaw.wav", "S -e u-law"},
    {"alaw.wav", "S -e a-law"},
    {"ima.wav", "S -e ima-adpcm"},
    {"ms.wav", "S -e ms-adpcm"},
    {"8bit.wav", "S -b 8"},
    {"32bit.wav", "S -b 32"},
    {"4ch.wav", "S4 -b 16"},
    {"extensible24.wav", "S -b 24"},
    {"rifx.wav", "S2 -b 16 -B"},
    {"rf64.wav", "F -rf64 always"},
    {"wave64.w64", "S -b 16"},
    {"fl32.aif", "F -c:a pcm_f32be -f aiff"},
    {"ulaw.aif", "F -c:a pcm_mulaw -f aiff"},
    {"ima4.aif", "F -c:a adpcm_ima_qt -f aiff"},
    {"sowt.aif", "F -c:a pcm_s16le -f aiff"},
    {"none.aifc", "S2 -b 16 -t aifc"},
    {"twos.aifc", "S2 -b 16 -t aifc"}, // NONE patched to 'twos'
    {"plain.aiff", "S2 -b 24"},
};

// Makes the file in dir with sox or ffmpeg; the S forms synthesise a tone
// (two different ones in stereo, so a channel mix-up shows). Returns its
// path, or an empty string when the program failed.
std::string make_source(const made_source& source, const temp_dir& dir);

} // namespace sonmira::test
