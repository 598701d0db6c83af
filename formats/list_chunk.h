#pragma once

#include "chunk_table.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonmira {

// WAV's LIST: a list type ("INFO" texts, "adtl" cue labels), then items,
// each an id, a size in the file's order, its contents and a pad byte to
// an even length.

inline constexpr char list_MARKER[4] = {'L', 'I', 'S', 'T'};

struct list_item {
    char id[4] = {};
    std::vector<std::uint8_t> body;
};

struct list_fields {
    char type[4] = {};
    std::vector<list_item> items;
};

// None when an item's size runs past the body.
std::optional<list_fields> read_list(std::span<const std::uint8_t> body, chunk_byte_order order);
std::vector<std::uint8_t> write_list(const list_fields& list, chunk_byte_order order);

} // namespace sonmira
