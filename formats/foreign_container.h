#pragma once

#include <string_view>

namespace sonmira {

class file_stream;

// The name of a container of audio (or music) that is not PCM we read, told
// by its first bytes: "FLAC", "Ogg", "MP3", "MP4/M4A", "CAF", "IFF 8SVX",
// "Creative VOC", "MIDI". Empty for anything else, raw PCM included. Such a
// file taken as raw would turn its header and codec into noise.
std::string_view foreign_container_of(file_stream& stream);

} // namespace sonmira
