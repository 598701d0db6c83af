#pragma once

#include "list_chunk.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// A recording's titles, artist, copyright and comments: WAV's LIST/INFO
// items, AIFF's text chunks (NAME, AUTH, "(c) ", ANNO, COMT), and the one
// table that maps them.

inline constexpr char info_MARKER[4] = {'I', 'N', 'F', 'O'};
inline constexpr char comt_MARKER[4] = {'C', 'O', 'M', 'T'};

// The AIFF text chunk an INFO item goes to; nullptr where AIFF has none.
const char* aiff_text_id(const char* info_id);

// NAME, AUTH, "(c) ", ANNO or COMT.
bool is_aiff_text(const char* id);

// The texts of one AIFF text chunk (COMT: each comment; the others: one);
// none when it is no text chunk or a COMT cut short.
std::optional<std::vector<std::string>> read_aiff_text(const char* id,
                                                       std::span<const std::uint8_t> body);

struct aiff_text_chunk {
    char id[4] = {};
    std::vector<std::string> texts; // as read_aiff_text gives them
};

// An INFO list of AIFF's texts, in the order of their chunks; the
// comments and annotations joined into one ICMT, which comes last.
list_fields info_of_aiff_texts(std::span<const aiff_text_chunk> chunks);

} // namespace sonmira
