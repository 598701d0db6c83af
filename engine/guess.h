#pragma once

#include "audio.h"
#include "chunk_table.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

struct source_header;

// The sample width of a raw file of that size: 16 or 24 where the size
// allows only one of them, none where it allows both or neither.
std::optional<std::uint16_t> bits_from_size(std::int64_t size);
// Mono where the size rules out whole stereo frames of the width it
// suggests; none where it does not tell.
std::optional<source_layout> layout_from_size(std::int64_t size);

// What one file tells of itself. A file taken as raw decides every source
// setting, an empty one meaning "none can be told"; a file with a header
// decides only what its header states, and leaves the rest as it was.
struct guess_result {
    // The container the file's header was recognised as (WAV, AIFF, Sun
    // audio), also when that header has no format description or its
    // samples cannot be converted;
    // raw for a file taken as headerless.
    container found = container::raw;
    // A WAV or AIFF header without its format description (a Sun audio
    // header cut off): nothing else was decided.
    bool no_format_description = false;

    std::optional<container> src_container;
    // The header's width where its samples are integers of 16 or 24 bits,
    // the widths a choice of bits has always named; see `format` for all.
    std::optional<std::uint16_t> bits;
    // One channel or two; see `channels` for any count.
    std::optional<source_layout> layout;
    std::optional<byte_order> order;
    std::optional<std::int64_t> rate_hz; // as the header states it
    // What the header states of samples the engine moves: width, valid
    // bits, coding, byte order (none for a codec, see unsupported_format).
    std::optional<sample_format> format;
    std::optional<std::uint16_t> channels; // the header's count, whatever it is

    // A container of coded audio (FLAC, MP3 ...) that no setting makes PCM:
    // nothing else was decided.
    std::string foreign_container;

    // What could not be told or taken, for the user.
    std::string unsupported_format; // samples no setting moves: a codec's name ("IMA ADPCM")
    bool bits_unknown = false;   // raw: the size allows 16 and 24 bits alike (or neither)
    bool layout_unknown = false; // raw: the size allows stereo frames
};

// Reads the file and decides. Throws sonmira_error when it cannot be opened
// (cannot_open), its AIFF rate is invalid (invalid_rate) or its chunk list
// is too damaged to find the format description in (damaged_header). A long
// read of a damaged header tells `progress` how far it got.
guess_result guess_source(const std::string& path, const scan_progress& progress = {});
// The same decision from a header read before, for a caller that goes on
// to use what was read (the checks and the run of the same call).
guess_result guess_from_header(const source_header& header, const std::string& path);

} // namespace sonmira
