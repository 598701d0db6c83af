/*
 * Recognises a Sun audio file by its first four bytes, decodes its fixed header and turns the
 * encoding code into a sample format or a codec name. The numeric fields are kept as stored.
 */
#include "sun_audio.h"

#include "byte_order.h"
#include "file_stream.h"

#include <cstring>
#include <string>

namespace sonmira {

namespace {
constexpr std::uint32_t size_unknown = 0xFFFFFFFF;
} // namespace

bool is_sun_audio(file_stream& stream) {
    std::uint8_t magic[4];
    stream.seek(0);
    // The length is tested first, so a file under 4 bytes never has unset bytes compared.
    return stream.read(magic, 4) == 4 && std::memcmp(magic, snd_MARKER, 4) == 0;
}

sun_audio_header read_sun_audio_header(file_stream& stream) {
    std::uint8_t raw[sun_audio_header_bytes];
    sun_audio_header header;
    stream.seek(0);
    // On a short read or another marker, found stays false and the other fields stay zero.
    if (stream.read(raw, sun_audio_header_bytes) < sun_audio_header_bytes ||
        std::memcmp(raw, snd_MARKER, 4) != 0)
        return header;
    header.found = true;
    header.data_offset = be32_to_int(raw + 4);
    header.data_size = be32_to_int(raw + 8);
    header.encoding = be32_to_int(raw + 12);
    header.sample_rate = be32_to_int(raw + 16);
    header.channels = be32_to_int(raw + 20);
    // data_size keeps 0xFFFFFFFF here, so it is no length when this flag is set.
    header.size_open_ended = header.data_size == size_unknown;
    return header;
}

stated_samples sun_audio_samples(const sun_audio_header& header) {
    const sun_audio_encoding* row = nullptr;
    for (const sun_audio_encoding& known : sun_audio_encodings)
        if (known.code == header.encoding) row = &known;
    stated_samples samples;
    samples.format.order = byte_order::big;
    // Bits of 0 go with a codec name: code 23 gives "G.721 ADPCM", while code 9, in no row, gives
    // "Sun audio encoding 9".
    if (row == nullptr || !row->coding) {
        samples.format.bits = 0;
        samples.codec = row != nullptr ? std::string(row->name)
                                       : "Sun audio encoding " + std::to_string(header.encoding);
        return samples;
    }
    samples.format.coding = *row->coding;
    samples.format.bits = row->bits;
    return samples;
}

} // namespace sonmira
