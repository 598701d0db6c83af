#include "text_chunks.h"

#include "chunk_fields.h"

namespace sonmira {

namespace {

constexpr char anno_MARKER[4] = {'A', 'N', 'N', 'O'};
constexpr char icmt_MARKER[4] = {'I', 'C', 'M', 'T'};

struct text_pair {
    char info[4]; // a LIST/INFO item
    char aiff[4]; // an AIFF text chunk
};

// A title, artist, copyright and comment each have an id in both.
// AIFF's COMT comments go to ICMT too (and come back as ANNO).
constexpr text_pair text_pairs[] = {
    {{'I', 'N', 'A', 'M'}, {'N', 'A', 'M', 'E'}},
    {{'I', 'A', 'R', 'T'}, {'A', 'U', 'T', 'H'}},
    {{'I', 'C', 'O', 'P'}, {'(', 'c', ')', ' '}},
    {{'I', 'C', 'M', 'T'}, {'A', 'N', 'N', 'O'}},
};

const text_pair* text_pair_of_aiff(const char* id) {
    for (const auto& pair : text_pairs)
        if (same_id(pair.aiff, id)) return &pair;
    return nullptr;
}

std::vector<std::uint8_t> info_item_text(const std::string& text) {
    std::vector<std::uint8_t> body(text.begin(), text.end());
    body.push_back(0); // INFO texts end with a NUL
    return body;
}

// COMT: numComments (16 bits), then each: timeStamp (32), marker id (16),
// count (16), text, padded to an even length.
std::optional<std::vector<std::string>> read_comt(std::span<const std::uint8_t> body) {
    field_reader r(body, chunk_byte_order::big_endian);
    const std::uint16_t count = r.u16();
    std::vector<std::string> comments;
    for (std::uint16_t i = 0; i < count; ++i) {
        r.skip(6);
        const std::uint16_t length = r.u16();
        const auto text = r.bytes(length);
        if (!r.ok()) return std::nullopt;
        comments.push_back(text_of(text));
        // The pad after the last comment is often left out.
        if ((length & 1) && r.left() > 0) r.skip(1);
    }
    return comments;
}

} // namespace

const char* aiff_text_id(const char* info_id) {
    for (const auto& pair : text_pairs)
        if (same_id(pair.info, info_id)) return pair.aiff;
    return nullptr;
}

bool is_aiff_text(const char* id) {
    return text_pair_of_aiff(id) != nullptr || same_id(id, comt_MARKER);
}

std::optional<std::vector<std::string>> read_aiff_text(const char* id,
                                                       std::span<const std::uint8_t> body) {
    if (same_id(id, comt_MARKER)) return read_comt(body);
    if (!text_pair_of_aiff(id)) return std::nullopt;
    return std::vector<std::string>{text_of(body)};
}

list_fields info_of_aiff_texts(std::span<const aiff_text_chunk> chunks) {
    list_fields info;
    set_id(info.type, info_MARKER);
    std::string comment;
    for (const auto& chunk : chunks) {
        if (same_id(chunk.id, comt_MARKER) || same_id(chunk.id, anno_MARKER)) {
            // INFO has one comment: AIFF's annotations and comments are joined.
            for (const auto& text : chunk.texts)
                comment += (comment.empty() ? "" : "\n") + text;
            continue;
        }
        const text_pair* pair = text_pair_of_aiff(chunk.id);
        if (!pair || chunk.texts.empty()) continue;
        list_item item;
        set_id(item.id, pair->info);
        item.body = info_item_text(chunk.texts.front());
        info.items.push_back(std::move(item));
    }
    if (!comment.empty()) {
        list_item item;
        set_id(item.id, icmt_MARKER);
        item.body = info_item_text(comment);
        info.items.push_back(std::move(item));
    }
    return info;
}

} // namespace sonmira
