#include "test_headers.h"

namespace sonmira::test {

bytes wav_header(const wav_spec& spec) {
    const auto u16 = spec.big_endian ? be16 : le16;
    const auto u32 = spec.big_endian ? be32 : le32;
    const auto frame_bytes = static_cast<std::uint16_t>(spec.channels * spec.bits / 8);
    const auto before = static_cast<std::uint32_t>(spec.before_data.size());
    return concat({text(spec.big_endian ? "RIFX" : "RIFF"),
                   u32(4 + 24 + before + 8 + spec.data_bytes), // WAVE, fmt, others, data
                   text("WAVE"),
                   text("fmt "), u32(16),
                   u16(spec.format_tag),
                   u16(spec.channels),
                   u32(spec.rate_hz),
                   u32(spec.rate_hz * frame_bytes), // byte rate
                   u16(frame_bytes),                // block align
                   u16(spec.bits),
                   spec.before_data,
                   text("data"), u32(spec.data_bytes)});
}

bytes aiff_header(const aiff_spec& spec) {
    const bool aifc = spec.compression.has_value();
    const bytes version = aifc ? concat({text("FVER"), be32(4), be32(0xA2805140)}) : bytes{};
    // AIFF-C names its compression after the type: here an empty pstring and its pad.
    const bytes compression = aifc ? concat({text(*spec.compression), {0x00, 0x00}}) : bytes{};
    const auto comm_bytes = static_cast<std::uint32_t>(18 + compression.size());
    const std::uint32_t ssnd_bytes = 8 + spec.ssnd_offset + spec.data_bytes;
    const auto form_bytes =
        static_cast<std::uint32_t>(4 + version.size() + 8 + comm_bytes + 8 + ssnd_bytes);
    return concat({text("FORM"), be32(form_bytes), text(aifc ? "AIFC" : "AIFF"),
                   version,
                   text("COMM"), be32(comm_bytes),
                   be16(spec.channels), be32(spec.frames), be16(spec.bits), spec.rate,
                   compression,
                   text("SSND"), be32(ssnd_bytes), be32(spec.ssnd_offset), be32(0) /*blockSize*/});
}

} // namespace sonmira::test
