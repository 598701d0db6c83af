/*
 * Builds WAV and AIFF header bytes from named fields, working out the chunk sizes first and then
 * joining the parts in file order. The sizes count the sample data, which is not part of the
 * result.
 */
#include "test_headers.h"

namespace sonmira::test {

bytes wav_header(const wav_fields& fields) {
    const auto u16 = fields.big_endian ? be16 : le16;
    const auto u32 = fields.big_endian ? be32 : le32;
    // Stereo at 16 bits gives 2 * 16 / 8 = 4, hence a byte rate of 176400 at 44100 Hz.
    const auto frame_bytes = static_cast<std::uint16_t>(fields.channels * fields.bits / 8);
    const auto before = static_cast<std::uint32_t>(fields.before_data.size());
    const auto extension = static_cast<std::uint32_t>(fields.extension.size());
    // The RIFF size leaves out its own 8 bytes; a plain header with 100 data bytes states 4 + 24 +
    // 8 + 100 = 136.
    return concat({text(fields.big_endian ? "RIFX" : "RIFF"),
                   u32(4 + 24 + extension + before + 8 + fields.data_bytes), // WAVE, fmt, others, data
                   text("WAVE"),
                   text("fmt "), u32(16 + extension),
                   u16(fields.format_tag),
                   u16(fields.channels),
                   u32(fields.rate_hz),
                   u32(fields.rate_hz * frame_bytes), // byte rate
                   u16(frame_bytes),                // block align
                   u16(fields.bits),
                   fields.extension,
                   fields.before_data,
                   text("data"), u32(fields.data_bytes)});
}

bytes aiff_header(const aiff_fields& fields) {
    const bool aifc = fields.compression.has_value();
    const bytes version = aifc ? concat({text("FVER"), be32(4), be32(0xA2805140)}) : bytes{};
    // AIFF-C names its compression after the type: here an empty pstring and its pad.
    const bytes compression = aifc ? concat({text(*fields.compression), {0x00, 0x00}}) : bytes{};
    // Channels 2, frames 4, bits 2 and rate 10 bytes make 18; "NONE" and its empty name make it
    // 24.
    const auto comm_bytes = static_cast<std::uint32_t>(18 + compression.size());
    const std::uint32_t ssnd_bytes = 8 + fields.ssnd_offset + fields.data_bytes;
    // A plain AIFF without data states 4 + 26 + 16 = 46.
    const auto form_bytes =
        static_cast<std::uint32_t>(4 + version.size() + 8 + comm_bytes + 8 + ssnd_bytes);
    return concat({text("FORM"), be32(form_bytes), text(aifc ? "AIFC" : "AIFF"),
                   version,
                   text("COMM"), be32(comm_bytes),
                   be16(fields.channels), be32(fields.frames), be16(fields.bits), fields.rate,
                   compression,
                   text("SSND"), be32(ssnd_bytes), be32(fields.ssnd_offset), be32(0) /*blockSize*/});
}

} // namespace sonmira::test
