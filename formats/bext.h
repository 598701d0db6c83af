#pragma once

#include "chunk_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// The Broadcast Wave extension chunk (EBU Tech 3285, versions 0, 1 and 2):
// read into named fields and written back field by field, so that a job can
// carry a recording's time reference and history into each of its outputs.

inline constexpr char bext_MARKER[4] = {'b', 'e', 'x', 't'};

// Everything before CodingHistory. A body shorter than this is damaged.
constexpr std::size_t bext_fixed_bytes = 602;

// Widths of the fixed text fields, in bytes.
constexpr std::size_t bext_description_bytes = 256;
constexpr std::size_t bext_originator_bytes = 32;
constexpr std::size_t bext_originator_reference_bytes = 32;
constexpr std::size_t bext_origination_date_bytes = 10;
constexpr std::size_t bext_origination_time_bytes = 8;

// A loudness field that holds no measurement (version 2).
constexpr std::int16_t bext_loudness_not_given = 0x7FFF;

// One bext body. A fixed text field holds its bytes without the NULs that
// pad it to its width; anything a writer left after its terminator stays in
// the string, so that writing it back gives the same bytes.
struct bext_fields {
    std::string description;          // 256 bytes in the file
    std::string originator;           // 32
    std::string originator_reference; // 32
    std::string origination_date;     // 10, "yyyy-mm-dd" (some write ':' or '/')
    std::string origination_time;     // 8, "hh:mm:ss"
    // The first sample's place, in samples since midnight: what editors
    // line picture up with.
    std::uint64_t time_reference_samples = 0;
    std::uint16_t version = 0;
    // Reserved in version 0; kept as bytes whatever the version.
    std::array<std::uint8_t, 64> umid = {};
    // Version 2, in hundredths of LU / dB; reserved (zero) before it, and
    // then kept as they stand.
    std::int16_t loudness_value = 0;
    std::int16_t loudness_range = 0;
    std::int16_t max_true_peak_level = 0;
    std::int16_t max_momentary_loudness = 0;
    std::int16_t max_short_term_loudness = 0;
    std::array<std::uint8_t, 180> reserved = {};
    // Everything after the fixed part, as the file holds it: lines ending
    // CR LF, and often the NULs of a writer that pads the chunk.
    std::string coding_history;
};

// The fields of a bext body whose integers are in `order` (big-endian in
// RIFX). None when the body is shorter than the fixed part: the chunk is
// damaged, and a caller drops it rather than guess the fields.
std::optional<bext_fields> read_bext(std::span<const std::uint8_t> body, chunk_byte_order order);

// The body of a bext chunk with its integers in `order`. A text longer than
// its field is cut at the field's width, as the field can hold no more.
std::vector<std::uint8_t> write_bext(const bext_fields& fields, chunk_byte_order order);

// What an output is, for its CodingHistory line.
struct coding_history_entry {
    std::uint32_t rate_hz = 0;
    std::uint16_t bits = 0;
    std::uint16_t channels = 0;
    std::string program; // "sonmira-cli 0.31": the front end names itself
};

// "A=PCM,F=48000,W=24,M=mono,T=sonmira-cli 0.31\r\n"; M is mono, stereo or
// "<n> ch", so that each output says what it holds.
std::string coding_history_line(const coding_history_entry& entry);

// Adds the output's line after the source's lines (the padding NULs after
// them dropped, their last line ended with CR LF where it was not).
void append_coding_history(bext_fields& fields, const coding_history_entry& entry);

// Where channels change, a measurement of the source describes no output:
// version 2's five loudness fields become "not given". Before version 2 the
// same bytes are reserved and stay as they are.
void clear_loudness(bext_fields& fields);

// For the output of a split that holds source_channel (counted from 1) and
// is named output_name: where the Description is a recorder's key=value
// lines (sFILENAME=, sTRK1= ..., ended by CR LF or LF), sFILENAME= takes the
// output's name and only this channel's own sTRKn= line is kept; every
// other line stays as it was. A Description that is not such lines is kept
// as it is. (An output name longer than the source's by more than the lines
// left out can make it pass its 256 bytes, where write_bext cuts it.)
void describe_split_output(bext_fields& fields, std::uint16_t source_channel,
                           const std::string& output_name);

} // namespace sonmira
