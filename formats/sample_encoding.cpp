#include "sample_encoding.h"

#include "aifftools.h"
#include "sun_audio.h"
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

// Sun/NeXT encoding codes (the 4th header field).
constexpr std::uint32_t sun_mulaw_8 = 1;
constexpr std::uint32_t sun_linear_8 = 2;
constexpr std::uint32_t sun_linear_16 = 3;
constexpr std::uint32_t sun_linear_24 = 4;
constexpr std::uint32_t sun_linear_32 = 5;
constexpr std::uint32_t sun_float = 6;
constexpr std::uint32_t sun_double = 7;
constexpr std::uint32_t sun_g721 = 23;
constexpr std::uint32_t sun_g722 = 24;
constexpr std::uint32_t sun_g723_3 = 25;
constexpr std::uint32_t sun_g723_5 = 26;
constexpr std::uint32_t sun_alaw_8 = 27;

std::string float_name(std::uint16_t bits) { return std::to_string(bits) + "-bit float"; }

std::string hex_code(std::uint16_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// Integers of `stated` bits take whole bytes; the bits below the stated
// ones are padding (20 in 24, 12 in 16).
void set_integer_width(sample_encoding& encoding, std::uint16_t stated) {
    encoding.bits = static_cast<std::uint16_t>((stated + 7) / 8 * 8);
    encoding.valid_bits = stated != encoding.bits ? stated : 0;
}

sample_encoding law(sample_kind kind, bool big_endian) {
    sample_encoding encoding;
    encoding.kind = kind;
    encoding.big_endian = big_endian;
    encoding.bits = 8;
    encoding.name = kind == sample_kind::mu_law ? "u-law" : "A-law";
    return encoding;
}

sample_encoding ieee(std::uint16_t bits, bool big_endian) {
    sample_encoding encoding;
    encoding.kind = sample_kind::ieee_float;
    encoding.big_endian = big_endian;
    encoding.bits = bits;
    encoding.name = float_name(bits);
    return encoding;
}

// The container's byte order stands for a codec's too, as Guess reports it.
sample_encoding codec(std::string name, bool big_endian) {
    sample_encoding encoding;
    encoding.kind = sample_kind::codec;
    encoding.big_endian = big_endian;
    encoding.name = std::move(name);
    return encoding;
}

// The block align states the bytes of a frame, and some recorders (ALSA's
// arecord among them) say only there that their 24-bit samples each take 4
// bytes. A wider container is taken from it when it holds a whole number
// of bytes per channel (the stated bits then carry the value, from the
// top); false for a wider block align that no layout of the stated
// samples fits, which would read as noise. One below the stated samples'
// frame is a writer's slip (2 for 20-bit mono, its 2.5 bytes cut), and the
// stated bits rule.
bool take_block_align(sample_encoding& encoding, const wave_format& format) {
    if (format.block_align == 0 || format.channels == 0) return true; // not stated
    const unsigned frame_bytes = encoding.bits / 8u * format.channels;
    if (format.block_align <= frame_bytes) return true;
    // 8-bit samples are unsigned and no wider container keeps them so.
    if (format.block_align % format.channels != 0 || encoding.bits == 8) return false;
    const unsigned container_bits = format.block_align / format.channels * 8u;
    if (container_bits > 32) return false;
    encoding.valid_bits = encoding.valid_bits != 0 ? encoding.valid_bits : encoding.bits;
    encoding.bits = static_cast<std::uint16_t>(container_bits);
    return true;
}

std::string block_align_name(const wave_format& format) {
    return std::to_string(format.bits) + "-bit samples in frames of " +
           std::to_string(format.block_align) + " bytes for " + std::to_string(format.channels) +
           " channel" + (format.channels == 1 ? "" : "s");
}

} // namespace

sample_encoding wave_encoding(const wave_format& format, bool rifx) {
    const std::uint16_t code = effective_format_tag(format);
    switch (code) {
    case wave_pcm: {
        sample_encoding encoding;
        encoding.big_endian = rifx;
        set_integer_width(encoding, format.bits);
        // WAVE_FORMAT_EXTENSIBLE states the container and the valid bits apart.
        if (format.valid_bits != 0 && format.valid_bits < encoding.bits)
            encoding.valid_bits = format.valid_bits;
        if (!take_block_align(encoding, format)) return codec(block_align_name(format), rifx);
        // 8-bit WAV samples are unsigned (128 is silence); wider ones signed.
        if (encoding.bits == 8) encoding.kind = sample_kind::unsigned_int;
        return encoding;
    }
    case wave_ieee_float: return ieee(format.bits, rifx);
    case wave_alaw: return law(sample_kind::a_law, rifx);
    case wave_mulaw: return law(sample_kind::mu_law, rifx);
    case wave_ms_adpcm: return codec("MS ADPCM", rifx);
    case wave_ima_adpcm: return codec("IMA ADPCM", rifx);
    case wave_gsm610: return codec("GSM 6.10", rifx);
    case wave_mpeg_layer3: return codec("MP3", rifx);
    // An extensible header whose SubFormat is no standard format code.
    case 0: return codec("unknown extensible sub-format", rifx);
    default: return codec("format tag " + hex_code(code), rifx);
    }
}

sample_encoding aiff_encoding(const aiff_info& info) {
    const std::string& type = info.compression;
    // Plain AIFF reads as "NONE"; AIFF-C names its integer PCM 'NONE' or
    // 'twos' (big-endian), 'sowt' (little-endian), and libsndfile's own
    // 'in24'/'in32' (big-endian) and '42n1'/'23ni' (little-endian, the
    // names spelt backwards as their bytes are).
    sample_encoding encoding;
    encoding.big_endian = true;
    if (type == "NONE" || type == "twos" || type == "sowt") {
        encoding.big_endian = type != "sowt";
        set_integer_width(encoding, info.bits);
        return encoding;
    }
    if (type == "in24" || type == "42n1" || type == "in32" || type == "23ni") {
        encoding.big_endian = type == "in24" || type == "in32";
        encoding.bits = type == "in24" || type == "42n1" ? 24 : 32;
        // A sample size below the width names the valid bits.
        if (info.bits != 0 && info.bits < encoding.bits) encoding.valid_bits = info.bits;
        return encoding;
    }
    // The sample size of floats and laws is the decoded one in some
    // writers' files (16 for u-law): the compression type states the width.
    if (type == "fl32" || type == "FL32") return ieee(32, true);
    if (type == "fl64" || type == "FL64") return ieee(64, true);
    if (type == "ulaw" || type == "ULAW") return law(sample_kind::mu_law, true);
    if (type == "alaw" || type == "ALAW") return law(sample_kind::a_law, true);
    if (type == "ima4") return codec("IMA ADPCM", true);
    return codec("compression '" + type + "'", true);
}

sample_encoding sun_audio_encoding(const sun_audio_header& header) {
    sample_encoding encoding;
    encoding.big_endian = true;
    switch (header.encoding) {
    case sun_mulaw_8: return law(sample_kind::mu_law, true);
    case sun_alaw_8: return law(sample_kind::a_law, true);
    case sun_linear_8: encoding.bits = 8; return encoding;
    case sun_linear_16: encoding.bits = 16; return encoding;
    case sun_linear_24: encoding.bits = 24; return encoding;
    case sun_linear_32: encoding.bits = 32; return encoding;
    case sun_float: return ieee(32, true);
    case sun_double: return ieee(64, true);
    case sun_g721: return codec("G.721 ADPCM", true);
    case sun_g722: return codec("G.722 ADPCM", true);
    case sun_g723_3: return codec("G.723 ADPCM (3-bit)", true);
    case sun_g723_5: return codec("G.723 ADPCM (5-bit)", true);
    default: return codec("Sun audio encoding " + std::to_string(header.encoding), true);
    }
}

sample_encoding wave64_encoding() { return codec("Sony Wave64", false); }

} // namespace sonmira
