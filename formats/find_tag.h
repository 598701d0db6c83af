#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace sonmira {

class file_stream;

// Told how far a long read of a damaged header got: bytes passed, of the
// file's size. Called after every block read (about every MiB), so a front
// end can decide itself when a read has taken long enough to be shown.
using scan_progress = std::function<void(std::int64_t done_bytes, std::int64_t total_bytes)>;

// Offset of the first occurrence of tag's bytes (1 to 8 characters) in the
// stream, scanning every byte from offset 0; -1 when it does not occur.
std::int64_t find_tag(file_stream& stream, std::string_view tag);

// One place where a tag of find_tags occurs, with the bytes from there on
// (up to tag_look_bytes; fewer only at the end of the file).
inline constexpr std::size_t tag_look_bytes = 24;
struct tag_hit {
    std::int64_t offset = 0;
    std::size_t tag = 0; // its index in the tags searched for
    const std::uint8_t* bytes = nullptr;
    std::size_t available = 0;
};

// The byte scan of a damaged chunk list: one pass over the stream from
// `from` to `until` for several four-character tags at once, the holes of
// a sparse file passed over. on_hit sees every occurrence that starts
// before `until`, in file order, and returns true when nothing more is
// wanted; so does find_tags then (false: the scan reached `until`). The
// stream's position is left anywhere. Throws interrupted when
// stop_requested is set.
bool find_tags(file_stream& stream, std::int64_t from, std::int64_t until,
               const std::vector<const char*>& tags,
               const std::function<bool(const tag_hit&)>& on_hit,
               const scan_progress& progress = {});

} // namespace sonmira
