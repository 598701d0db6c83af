#include "guess.h"

#include "aifftools.h"
#include "file_stream.h"
#include "sample_encoding.h"
#include "sonmira_error.h"
#include "source_header.h"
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

guess_result guess_wave(const source_header& header, const std::string& path) {
    guess_result result;
    result.header_type = 1;
    if (header.wave == wave_container::wave64) {
        result.src_type = 1;
        result.note = " wave-file...  unsupported sample format (" + wave64_encoding().name +
                      ") ... ";
        return result;
    }
    if (header.wav.format_search == chunk_search::broken)
        throw sonmira_error(error_kind::damaged_header, path);
    const wave_format& format = header.wav.format;
    if (header.wav.format_search != chunk_search::found || format.bits == 0) {
        result.error_message = "no wave-format description found in file";
        return result;
    }
    result.src_type = 1;
    result.note = " wave-file... ";
    apply_header_values(result, format.channels, format.sample_rate, format.bits,
                        wave_encoding(format, header.wave == wave_container::rifx));
    return result;
}

guess_result guess_aiff(const source_header& header) {
    guess_result result;
    result.header_type = 2;
    if (header.aiff_error) throw *header.aiff_error;
    const aiff_info& info = header.aiff_values;
    if (info.bits == 0) {
        result.error_message = "no aif-format description found in file";
        return result;
    }
    result.src_type = 2;
    result.note = " aiff-file... ";
    apply_header_values(result, info.channels, info.sample_rate, info.bits, aiff_encoding(info));
    return result;
}

guess_result guess_raw(std::int64_t size_bytes) {
    guess_result result;
    result.note = " not a wave-file... ";
    result.bitrate = bitrate_from_size(size_bytes);
    result.src_most = channels_from_size(size_bytes);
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

guess_result guess_from_header(const source_header& header, const std::string& path) {
    if (header.wave != wave_container::none) return guess_wave(header, path);
    if (header.aiff) return guess_aiff(header);
    return guess_raw(header.size_bytes);
}

guess_result guess_source(const std::string& path, const scan_progress& progress) {
    file_stream file = file_stream::open_read(path);
    const source_header header = read_source_header(file, progress);
    file.close();
    return guess_from_header(header, path);
}

} // namespace sonmira
