#pragma once

#include <string>
#include <string_view>

namespace sonmira {

class file_stream;

// The name of a container of audio (or music) that is not PCM we read, told
// by its first bytes: "FLAC", "Ogg", "MP3", "MP4/M4A", "CAF", "IFF 8SVX",
// "Creative VOC", "MIDI". Empty for anything else, raw PCM included. Such a
// file taken as raw would turn its header and codec into noise.
std::string_view foreign_container_of(file_stream& stream);
// A RIFF, RIFX or IFF FORM file of a form other than those read as audio
// (WAVE, AIFF, AIFC) or named above (8SVX): its container and form type,
// with what that form holds where it is a common one ("RIFF sfbk
// (SoundFont)", "RIFF AVI (video)", "IFF ILBM (image)"). Empty for
// anything else. Asked only of a file no reader took.
std::string foreign_form_of(file_stream& stream);

} // namespace sonmira
