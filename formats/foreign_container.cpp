#include "foreign_container.h"

#include "file_stream.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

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

bool printable_type(const std::uint8_t* type) {
    for (int i = 0; i < 4; ++i)
        if (type[i] < 0x20 || type[i] > 0x7E) return false;
    return true;
}

// RIFF and IFF files hold many things besides WAV and AIFF; the form
// type after the size says which. Those users meet most are named by
// what they are, any other by its type alone.
struct form_name {
    const char* type;
    const char* what;
};
constexpr form_name riff_forms[] = {
    {"sfbk", "SoundFont"},       {"AVI ", "video"},
    {"WEBP", "image"},           {"RMID", "MIDI"},
    {"DLS ", "DLS instruments"}, {"CDXA", "video CD"},
    {"ACON", "animated cursor"},
};
constexpr form_name iff_forms[] = {
    {"ILBM", "image"},       {"PBM ", "image"},          {"ANIM", "animation"},
    {"SMUS", "music score"}, {"16SV", "16-bit samples"},
};

// "RIFF sfbk (SoundFont)", "IFF ILBM (image)", "RIFF XYZW".
std::string form_text(std::string_view container, const std::uint8_t* type,
                      std::span<const form_name> known) {
    const std::string_view type_text(reinterpret_cast<const char*>(type), 4);
    // "AVI " and "DLS " end in a space, which says nothing to a user.
    const std::string_view shown_type = type_text.substr(0, type_text.find_last_not_of(' ') + 1);
    std::string text = std::string(container) + " " + std::string(shown_type);
    for (const form_name& form : known)
        if (type_text == form.type) return text + " (" + form.what + ")";
    return text;
}

} // namespace

std::string foreign_form_of(file_stream& stream) {
    std::uint8_t b[12];
    stream.seek(0);
    const std::int64_t got = stream.read(b, sizeof b);
    if (got < 12 || !printable_type(b + 8)) return {};
    if (starts_with(b, got, 0, "RIFF") || starts_with(b, got, 0, "RIFX"))
        return form_text(std::string_view(reinterpret_cast<const char*>(b), 4), b + 8, riff_forms);
    // The one FORM of sampled sound keeps the name it always had.
    if (starts_with(b, got, 0, "FORM") && !starts_with(b, got, 8, "8SVX"))
        return form_text("IFF", b + 8, iff_forms);
    return {};
}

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
