#include "guess.h"

#include "aifftools.h"
#include "file_stream.h"
#include "foreign_container.h"
#include "sample_encoding.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <string>

namespace sonmira {

namespace {

// A raw file can only hold whole samples of the width it was written with.
bool divisible(std::int64_t size, std::int64_t by) { return size % by == 0; }

// The steps shared by WAV and AIFF once the header gave its values.
void apply_header_values(guess_result& result, std::uint16_t channels, std::int64_t rate_hz,
                         std::uint16_t bits, const sample_encoding& encoding) {
    if (channels == 1) result.layout = source_layout::mono;
    else if (channels == 2) result.layout = source_layout::stereo;
    // Any other count leaves the source channels as they were, unreported.
    result.rate_hz = rate_hz;
    result.order = encoding.big_endian ? byte_order::big : byte_order::little;
    // The width of a codec's or float's samples is no width to convert at.
    if (!encoding.integer_pcm) {
        result.unsupported_format = encoding.name;
        return;
    }
    if (bits == 16 || bits == 24) result.bits = bits;
    else result.unsupported_bits = bits;
}

guess_result guess_wave(file_stream& file, wave_container found) {
    guess_result result;
    result.found = container::wav;
    if (found == wave_container::wave64) {
        file.close();
        result.src_container = container::wav;
        result.unsupported_format = wave64_encoding().name;
        return result;
    }
    wave_format format{};
    read_wave_format(file, format);
    file.close();
    if (format.bits == 0) {
        result.no_format_description = true;
        return result;
    }
    result.src_container = container::wav;
    apply_header_values(result, format.channels, format.sample_rate, format.bits,
                        wave_encoding(format, found == wave_container::rifx));
    return result;
}

guess_result guess_aiff(file_stream& file) {
    guess_result result;
    result.found = container::aiff;
    aiff_info info{};
    read_aiff_info_of_file(file, info);
    file.close();
    if (info.bits == 0) {
        result.no_format_description = true;
        return result;
    }
    result.src_container = container::aiff;
    apply_header_values(result, info.channels, info.sample_rate, info.bits, aiff_encoding(info));
    return result;
}

guess_result guess_raw(file_stream& file) {
    guess_result result;
    const std::int64_t size_bytes = file.size();
    file.close();
    result.src_container = container::raw;
    result.bits = bits_from_size(size_bytes);
    result.layout = layout_from_size(size_bytes);
    result.bits_unknown = !result.bits;
    result.layout_unknown = !result.layout;
    return result;
}

} // namespace

std::optional<std::uint16_t> bits_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    if (by2 && !by3) return 16;
    if (by3 && !by2) return 24;
    return std::nullopt; // both or neither: the width is not told by the size
}

std::optional<source_layout> layout_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    const bool by4 = divisible(size, 4);
    // Mono only where the size rules out whole stereo frames of the width it suggests.
    if (by2 && !by3 && !by4) return source_layout::mono;
    if (by3 && !by2) return source_layout::mono;
    return std::nullopt;
}

guess_result guess_source(const std::string& path) {
    file_stream file = file_stream::open_read(path);
    const wave_container found = wave_container_of(file);
    if (found != wave_container::none) return guess_wave(file, found);
    if (is_aiff(file)) return guess_aiff(file);
    if (const std::string_view name = foreign_container_of(file); !name.empty()) {
        guess_result result;
        result.foreign_container = name;
        return result;
    }
    return guess_raw(file);
}

} // namespace sonmira
