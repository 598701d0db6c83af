#include "foreign_container.h"

#include "file_stream.h"

#include <cstdint>
#include <cstring>

namespace sonmira {

namespace {

bool starts_with(const std::uint8_t* bytes, std::int64_t got, std::int64_t at,
                 std::string_view magic) {
    return got >= at + static_cast<std::int64_t>(magic.size()) &&
           std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
}

// An MPEG audio frame header: 11 set sync bits, then a version, a layer, a
// bit rate and a sample rate that are not the reserved values. Raw samples
// can start with the sync bits too; all four fields valid is rarer.
bool mpeg_audio_frame(const std::uint8_t* b, std::int64_t got) {
    if (got < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version = (b[1] >> 3) & 3;
    const int layer = (b[1] >> 1) & 3;
    const int bitrate_index = b[2] >> 4;
    const int rate_index = (b[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate_index != 15 && rate_index != 3;
}

} // namespace

std::string_view foreign_container_of(file_stream& stream) {
    std::uint8_t b[20];
    stream.seek(0);
    const std::int64_t got = stream.read(b, sizeof b);
    if (starts_with(b, got, 0, "fLaC")) return "FLAC";
    if (starts_with(b, got, 0, "OggS")) return "Ogg";
    if (starts_with(b, got, 0, "ID3") || mpeg_audio_frame(b, got)) return "MP3";
    if (starts_with(b, got, 4, "ftyp")) return "MP4/M4A";
    if (starts_with(b, got, 0, "caff")) return "CAF";
    if (starts_with(b, got, 0, "FORM") && starts_with(b, got, 8, "8SVX")) return "IFF 8SVX";
    if (starts_with(b, got, 0, "Creative Voice File")) return "Creative VOC";
    if (starts_with(b, got, 0, "MThd")) return "MIDI";
    return {};
}

} // namespace sonmira
