/*
 * Works out the source settings a file tells of itself. guess_source reads the header, closes the
 * file and hands the header to guess_from_header, which takes one branch: a recognised WAV, AIFF
 * or Sun audio header, a foreign container, or raw. The header branches check that a format
 * description is there and then share apply_header_values, which turns the stated values into
 * settings. The raw branch has nothing but the file size to go by.
 */
#include "guess.h"

#include "aifftools.h"
#include "file_stream.h"
#include "sample_encoding.h"
#include "sonmira_error.h"
#include "source_header.h"
#include "wavetools.h"

#include <string>

namespace sonmira {

namespace {

// A raw file can only hold whole samples of the width it was written with.
bool divisible(std::int64_t size, std::int64_t by) { return size % by == 0; }

// The steps shared by every header once it gave its values.
void apply_header_values(guess_result& result, std::uint32_t channels, std::int64_t rate_hz,
                         const sample_encoding& encoding) {
    // Any other count, 0 or 6 say, leaves the layout empty, and no header is taken as dual mono.
    if (channels == 1) result.layout = source_layout::mono;
    else if (channels == 2) result.layout = source_layout::stereo;
    // The limit is tested before the cast to 16 bits, which would turn a count of 65537 into 1; a
    // count above it stays unset.
    if (channels <= max_channels) result.channels = static_cast<std::uint16_t>(channels);
    result.rate_hz = rate_hz;
    result.order = encoding.big_endian ? byte_order::big : byte_order::little;
    // A codec's width is no width to convert at.
    if (encoding.kind == sample_kind::codec) {
        // Layout, channels, rate and order are set by now and stay in the result; format and bits
        // remain empty.
        result.unsupported_format = encoding.name;
        return;
    }
    sample_format format;
    format.bits = encoding.bits;
    format.valid_bits = encoding.valid_bits;
    format.order = *result.order;
    switch (encoding.kind) {
    case sample_kind::unsigned_int: format.coding = sample_coding::unsigned_int; break;
    case sample_kind::ieee_float: format.coding = sample_coding::ieee_float; break;
    case sample_kind::mu_law: format.coding = sample_coding::mu_law; break;
    case sample_kind::a_law: format.coding = sample_coding::a_law; break;
    // Signed integers land here; a codec cannot, having returned above.
    default: format.coding = sample_coding::signed_int; break;
    }
    // Samples the engine cannot move get a name for the user instead of a format: an encoding of
    // 12 bits without a name becomes "12-bit".
    if (!movable(format)) {
        result.unsupported_format =
            encoding.name.empty() ? std::to_string(encoding.bits) + "-bit" : encoding.name;
        return;
    }
    result.format = format;
    const bool integer =
        format.coding == sample_coding::signed_int || format.coding == sample_coding::unsigned_int;
    // Narrower than format: 24-bit integers fill both fields, 32-bit floats fill format alone.
    if (integer && (format.bits == 16 || format.bits == 24)) result.bits = format.bits;
}

guess_result guess_wave(const source_header& header, const std::string& path) {
    guess_result result;
    result.found = container::wav;
    // Settled before the format search is looked at, so a Wave64 file reports its container and
    // the encoding's name, but neither rate nor channels.
    if (header.wave == wave_container::wave64) {
        result.src_container = container::wav;
        result.unsupported_format = wave64_encoding().name;
        return result;
    }
    if (header.wav.format_search == chunk_search::broken)
        throw sonmira_error(error_kind::damaged_header, path);
    const wave_format& format = header.wav.format;
    // Worked out ahead of the test below, which asks for its kind; where no format was found it is
    // dropped unused.
    const sample_encoding encoding = wave_encoding(format, header.wave == wave_container::rifx);
    // A codec may state 0 bits (GSM does): its name says what it is.
    if (header.wav.format_search != chunk_search::found ||
        (format.bits == 0 && encoding.kind != sample_kind::codec)) {
        result.no_format_description = true;
        return result;
    }
    result.src_container = container::wav;
    apply_header_values(result, format.channels, format.sample_rate, encoding);
    return result;
}

guess_result guess_aiff(const source_header& header) {
    guess_result result;
    result.found = container::aiff;
    // An error kept with the header is thrown here, before any of its values is used.
    if (header.aiff_error) throw *header.aiff_error;
    const aiff_info& info = header.aiff_values;
    if (info.bits == 0) {
        result.no_format_description = true;
        return result;
    }
    result.src_container = container::aiff;
    apply_header_values(result, info.channels, info.sample_rate, aiff_encoding(info));
    return result;
}

guess_result guess_au(const source_header& header) {
    guess_result result;
    result.found = container::au;
    const sun_audio_header& au = header.au_values;
    if (!au.found) {
        result.no_format_description = true;
        return result;
    }
    result.src_container = container::au;
    apply_header_values(result, au.channels, au.sample_rate, sun_audio_encoding(au));
    return result;
}

// Each flag is the reverse of its optional: a file of 1200 bytes, which fits both widths, leaves
// bits and layout empty and sets both flags.
guess_result guess_raw(std::int64_t size_bytes) {
    guess_result result;
    result.src_container = container::raw;
    result.bits = bits_from_size(size_bytes);
    result.layout = layout_from_size(size_bytes);
    result.bits_unknown = !result.bits;
    result.layout_unknown = !result.layout;
    return result;
}

} // namespace

// 1000 bytes divide by 2 but not by 3, so 16 bits; 999 divide by 3 only, so 24. 1200 divide by
// both, as does an empty file, and 1001 by neither.
std::optional<std::uint16_t> bits_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    if (by2 && !by3) return 16;
    if (by3 && !by2) return 24;
    return std::nullopt; // both or neither: the width is not told by the size
}

// 1006 bytes are 503 samples of 16 bits, an odd number, so mono. 1000 bytes make 250 whole stereo
// frames and tell nothing. An odd size such as 999 cannot be cut into 6-byte frames, so it is mono
// again.
std::optional<source_layout> layout_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    const bool by4 = divisible(size, 4);
    // Mono only where the size rules out whole stereo frames of the width it suggests.
    if (by2 && !by3 && !by4) return source_layout::mono;
    if (by3 && !by2) return source_layout::mono;
    return std::nullopt;
}

// The first match wins and raw comes last, so the size is consulted only when nothing was
// recognised. For a foreign container, found still reads raw and src_container stays empty: a
// caller has to look at foreign_container to tell it from a raw file.
guess_result guess_from_header(const source_header& header, const std::string& path) {
    if (header.wave != wave_container::none) return guess_wave(header, path);
    if (header.aiff) return guess_aiff(header);
    if (header.au) return guess_au(header);
    if (!header.foreign_container.empty()) {
        guess_result result;
        result.foreign_container = header.foreign_container;
        return result;
    }
    return guess_raw(header.size_bytes);
}

// The decision needs only the header, so the file is closed before it is made.
guess_result guess_source(const std::string& path, const scan_progress& progress) {
    file_stream file = file_stream::open_read(path);
    const source_header header = read_source_header(file, progress);
    file.close();
    return guess_from_header(header, path);
}

} // namespace sonmira
