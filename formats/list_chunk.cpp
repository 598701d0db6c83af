/*
 * Turns a LIST body into its type and items and back, both ways in the byte order the caller
 * gives.
 */
#include "list_chunk.h"

#include "chunk_fields.h"

#include <cstring>

namespace sonmira {

std::optional<list_fields> read_list(std::span<const std::uint8_t> body, chunk_byte_order order) {
    field_reader r(body, order);
    list_fields list;
    const auto type = r.bytes(4);
    if (!r.ok()) return std::nullopt;
    std::memcpy(list.type, type.data(), 4);
    while (r.left() > 0) {
        // A writer's pad of NULs after the last item.
        if (r.left() < 8) break;
        list_item item;
        std::memcpy(item.id, r.bytes(4).data(), 4);
        const std::uint32_t size = r.u32();
        // One size past the body refuses the whole list, the items already read included.
        if (r.left() < size) return std::nullopt;
        const auto contents = r.bytes(size);
        item.body.assign(contents.begin(), contents.end());
        // The pad byte is not counted in the size, and a last odd item may end the body without
        // one: 5 bytes with nothing after them still read.
        if ((size & 1) && r.left() > 0) r.skip(1);
        list.items.push_back(std::move(item));
    }
    return list;
}

std::vector<std::uint8_t> write_list(const list_fields& list, chunk_byte_order order) {
    field_writer w(order);
    w.id(list.type);
    for (const auto& item : list.items) {
        w.id(item.id);
        w.u32(static_cast<std::uint32_t>(item.body.size()));
        w.bytes(item.body);
        w.pad_to_even();
    }
    return w.take();
}

} // namespace sonmira
