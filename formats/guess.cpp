#include "guess.h"

#include "aifftools.h"
#include "file_stream.h"
#include "sample_encoding.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <string>
#include <string_view>

namespace sonmira {

namespace {

// A raw file can only hold whole samples of the width it was written with.
bool divisible(std::int64_t size, std::int64_t by) { return size % by == 0; }

// The steps shared by WAV and AIFF once the header gave its values.
// guess_result is a record, so the order of these fields does not matter
// here; the window applies them in its own order.
void apply_header_values(guess_result& result, std::uint16_t channels, std::int64_t rate_hz,
                         std::uint16_t bits, const sample_encoding& encoding) {
    if (channels == 1) result.src_most = 0;
    else if (channels == 2) result.src_most = 2;
    // Any other count leaves the source channels as they were, unreported.

    result.sample_rate_hz = rate_hz;
    if (rate_hz == 44100) result.dst_srate = 0;
    else if (rate_hz == 48000) result.dst_srate = 1;
    else result.dst_srate_text = std::to_string(rate_hz);

    result.src_byteord = encoding.big_endian ? 0 : 1;
    // The width of a codec's or float's samples is no bitrate to convert at.
    if (!encoding.integer_pcm) {
        result.note += " unsupported sample format (" + encoding.name + ") ... ";
        return;
    }
    if (bits == 16) result.bitrate = 0;
    else if (bits == 24) result.bitrate = 1;
    else result.note += " unsupported bitrate (" + std::to_string(bits) + ") ... ";
}

guess_result guess_wave(file_stream& file, wave_container container) {
    guess_result result;
    result.header_type = 1;
    if (container == wave_container::wave64) {
        file.close();
        result.src_type = 1;
        result.note = " wave-file...  unsupported sample format (" + wave64_encoding().name +
                      ") ... ";
        return result;
    }
    wave_format format{};
    read_wave_format(file, format);
    file.close();
    if (format.bits == 0) {
        result.error_message = "no wave-format description found in file";
        return result;
    }
    result.src_type = 1;
    result.note = " wave-file... ";
    apply_header_values(result, format.channels, format.sample_rate, format.bits,
                        wave_encoding(format, container == wave_container::rifx));
    return result;
}

guess_result guess_aiff(file_stream& file) {
    guess_result result;
    result.header_type = 2;
    aiff_info info{};
    read_aiff_info_of_file(file, info);
    file.close();
    if (info.bits == 0) {
        result.error_message = "no aif-format description found in file";
        return result;
    }
    result.src_type = 2;
    result.note = " aiff-file... ";
    apply_header_values(result, info.channels, info.sample_rate, info.bits, aiff_encoding(info));
    return result;
}

guess_result guess_raw(file_stream& file) {
    guess_result result;
    result.note = " not a wave-file... ";
    const std::int64_t size_bytes = file.size();
    result.bitrate = bitrate_from_size(size_bytes);
    result.src_most = channels_from_size(size_bytes);
    file.close();
    result.src_type = 0;
    result.src_byteord = -1;
    result.dst_srate = -1;
    if (*result.bitrate == -1) result.note += "16 or 24 bits... ";
    if (*result.src_most == -1) result.note += "mono or stereo... ";
    return result;
}

} // namespace

int bitrate_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    if (by2 && !by3) return 0;
    if (by3 && !by2) return 1;
    return -1; // both or neither: the width is not told by the size
}

int channels_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    const bool by4 = divisible(size, 4);
    // Mono only where the size rules out whole stereo frames of the width it suggests.
    if (by2 && !by3 && !by4) return 0;
    if (by3 && !by2) return 0;
    return -1;
}

guess_result guess_source(const std::string& path) {
    file_stream file = file_stream::open_read(path);
    const wave_container container = wave_container_of(file);
    if (container != wave_container::none) return guess_wave(file, container);
    if (is_aiff(file)) return guess_aiff(file);
    return guess_raw(file);
}

} // namespace sonmira
