#include "sample_encoding.h"

#include "aifftools.h"
#include "wavetools.h"

#include <cstdio>

namespace sonmira {

namespace {

// WAVE format codes (mmreg.h), as far as a user would recognise them.
constexpr std::uint16_t wave_pcm = 0x0001;
constexpr std::uint16_t wave_ms_adpcm = 0x0002;
constexpr std::uint16_t wave_ieee_float = 0x0003;
constexpr std::uint16_t wave_alaw = 0x0006;
constexpr std::uint16_t wave_mulaw = 0x0007;
constexpr std::uint16_t wave_ima_adpcm = 0x0011;
constexpr std::uint16_t wave_gsm610 = 0x0031;
constexpr std::uint16_t wave_mpeg_layer3 = 0x0055;

std::string float_name(std::uint16_t bits) { return std::to_string(bits) + "-bit float"; }

std::string hex_code(std::uint16_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

} // namespace

sample_encoding wave_encoding(const wave_format& format, bool rifx) {
    sample_encoding encoding;
    encoding.big_endian = rifx;
    const std::uint16_t code = effective_format_tag(format);
    if (code == wave_pcm) return encoding;
    encoding.integer_pcm = false;
    switch (code) {
    case wave_ieee_float: encoding.name = float_name(format.bits); break;
    case wave_alaw: encoding.name = "A-law"; break;
    case wave_mulaw: encoding.name = "u-law"; break;
    case wave_ms_adpcm: encoding.name = "MS ADPCM"; break;
    case wave_ima_adpcm: encoding.name = "IMA ADPCM"; break;
    case wave_gsm610: encoding.name = "GSM 6.10"; break;
    case wave_mpeg_layer3: encoding.name = "MP3"; break;
    // An extensible header whose SubFormat is no standard format code.
    case 0: encoding.name = "unknown extensible sub-format"; break;
    default: encoding.name = "format tag " + hex_code(code); break;
    }
    return encoding;
}

sample_encoding aiff_encoding(const aiff_info& info) {
    sample_encoding encoding;
    const std::string& type = info.compression;
    // Plain AIFF reads as "NONE"; AIFF-C names its integer PCM 'NONE',
    // 'twos' (big-endian) or 'sowt' (little-endian).
    if (type == "NONE" || type == "twos") {
        encoding.big_endian = true;
        return encoding;
    }
    if (type == "sowt") return encoding;
    encoding.integer_pcm = false;
    encoding.big_endian = true;
    if (type == "fl32" || type == "FL32") encoding.name = "32-bit float";
    else if (type == "fl64" || type == "FL64") encoding.name = "64-bit float";
    else if (type == "ulaw" || type == "ULAW") encoding.name = "u-law";
    else if (type == "alaw" || type == "ALAW") encoding.name = "A-law";
    else if (type == "ima4") encoding.name = "IMA ADPCM";
    else encoding.name = "compression '" + type + "'";
    return encoding;
}

sample_encoding wave64_encoding() {
    sample_encoding encoding;
    encoding.integer_pcm = false;
    encoding.name = "Sony Wave64";
    return encoding;
}

bool convertible(const sample_encoding& encoding, std::uint16_t bits, std::uint16_t channels) {
    return encoding.integer_pcm && (bits == 16 || bits == 24) && (channels == 1 || channels == 2);
}

} // namespace sonmira
