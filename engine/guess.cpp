/*
 * Works out the settings of one audio source from its header, or from its size alone when it is
 * taken as raw. guess_source reads the header and closes the file; guess_from_header describes it
 * and takes one of three ways: the header's values, a foreign container named and nothing more, or
 * a guess by divisibility of the size.
 */
#include "guess.h"

#include "file_stream.h"
#include "sonmira_error.h"
#include "source_header.h"
#include "source_reader.h"

#include <string>

namespace sonmira {

namespace {

// A raw file can only hold whole samples of the width it was written with.
bool divisible(std::int64_t size, std::int64_t by) { return size % by == 0; }

// What a header states, where it states a format, as settings.
void apply_header_values(guess_result& result, const source_description& d) {
    if (d.channels == 1) result.layout = source_layout::mono;
    else if (d.channels == 2) result.layout = source_layout::stereo;
    if (d.channels <= max_channels) result.channels = static_cast<std::uint16_t>(d.channels);
    result.rate_hz = d.rate_hz;
    result.order = d.format.order;
    // Layout, channels, rate and order are set by now and stay; format and bits are left empty.
    if (!d.unsupported.empty()) {
        result.unsupported_format = d.unsupported;
        return;
    }
    result.format = d.format;
    const bool integer = d.format.coding == sample_coding::signed_int ||
                         d.format.coding == sample_coding::unsigned_int;
    if (integer && (d.format.bits == 16 || d.format.bits == 24)) result.bits = d.format.bits;
}

guess_result guess_header(const source_description& d) {
    guess_result result;
    result.found = d.type;
    if (d.container_unread) {
        result.src_container = d.type;
        result.unsupported_format = d.unsupported;
        return result;
    }
    if (d.format_error) throw *d.format_error;
    // src_container stays empty here, though found already names the container.
    if (!d.format_found) {
        result.no_format_description = true;
        return result;
    }
    result.src_container = d.type;
    apply_header_values(result, d);
    return result;
}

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

// 1000 bytes divide by 2 and not by 3: 16 bits. 999 divide by 3 and not by 2: 24 bits. 1200 divide
// by both, as does 0, and 1001 by neither.
std::optional<std::uint16_t> bits_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    if (by2 && !by3) return 16;
    if (by3 && !by2) return 24;
    return std::nullopt; // both or neither: the width is not told by the size
}

// 1006 bytes are 503 samples of 16 bits, an odd count, so mono; 1000 are 500 and may be either.
std::optional<source_layout> layout_from_size(std::int64_t size) {
    const bool by2 = divisible(size, 2);
    const bool by3 = divisible(size, 3);
    const bool by4 = divisible(size, 4);
    // Mono only where the size rules out whole stereo frames of the width it suggests.
    if (by2 && !by3 && !by4) return source_layout::mono;
    // An odd size never divides by 6, the bytes of a 24-bit stereo frame.
    if (by3 && !by2) return source_layout::mono;
    return std::nullopt;
}

guess_result guess_from_header(const source_header& header, const std::string& path) {
    const source_description d = describe_source(header, path);
    if (d.type != container::raw) return guess_header(d);
    // A foreign container also has type raw, so it is caught before the size guess, which would
    // read a width out of coded bytes.
    if (!d.foreign_container.empty()) {
        guess_result result;
        result.foreign_container = d.foreign_container;
        return result;
    }
    return guess_raw(header.size_bytes);
}

guess_result guess_source(const std::string& path, const scan_progress& progress) {
    file_stream file = file_stream::open_read(path);
    const source_header header = read_source_header(file, progress);
    file.close();
    return guess_from_header(header, path);
}

} // namespace sonmira
