#include "find_tag.h"

#include "file_stream.h"
#include "sonmira_error.h"
#include "stop_flag.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace sonmira {

namespace {
constexpr std::size_t max_tag_length = 8;
// Blocks start small, as most headers are, and grow to this on long scans.
constexpr std::size_t first_block_bytes = 64 * 1024;
constexpr std::size_t scan_block_bytes = 1 << 20;
} // namespace

// The result is that of a byte-by-byte scan from offset 0 which stops at the
// first candidate lying too close to the end to hold the whole tag; reading
// in blocks only saves the per-byte reads on long files.
std::int64_t find_tag(file_stream& stream, std::string_view tag) {
    if (tag.empty() || tag.size() > max_tag_length)
        throw std::invalid_argument("find_tag: a tag has 1 to 8 characters");
    const std::size_t len = tag.size();
    const auto first = static_cast<std::uint8_t>(tag[0]);

    std::vector<std::uint8_t> window; // bytes from file offset `base` on
    std::int64_t base = 0;
    std::size_t next = 0; // index in window of the next byte to look at
    bool at_end = false;
    std::size_t block_bytes = first_block_bytes;
    stream.seek(0);
    for (;;) {
        if (next < window.size()) {
            const void* hit = std::memchr(window.data() + next, first, window.size() - next);
            next = hit != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) -
                                                             window.data())
                                  : window.size();
        }
        if (next < window.size() && next + len <= window.size()) {
            if (std::memcmp(window.data() + next, tag.data(), len) == 0) {
                const std::int64_t offset = base + static_cast<std::int64_t>(next);
                stream.seek(offset + static_cast<std::int64_t>(len));
                return offset;
            }
            ++next; // overlapping occurrences start inside a failed candidate
            continue;
        }
        if (at_end) {
            // No later offset can hold the whole tag either.
            stream.seek(base + static_cast<std::int64_t>(window.size()));
            return -1;
        }
        if (stop_requested) throw sonmira_error(error_kind::interrupted, stream.path());
        // Keep a candidate cut off by the block end, drop what was passed over.
        window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(next));
        base += static_cast<std::int64_t>(next);
        next = 0;
        const std::size_t kept = window.size();
        window.resize(kept + block_bytes);
        const std::int64_t got =
            stream.read(window.data() + kept, static_cast<std::int64_t>(block_bytes));
        window.resize(kept + static_cast<std::size_t>(got));
        if (got < static_cast<std::int64_t>(block_bytes)) at_end = true;
        block_bytes = std::min(2 * block_bytes, scan_block_bytes);
    }
}

bool find_tags(file_stream& stream, std::int64_t from, std::int64_t until,
               const std::vector<const char*>& tags,
               const std::function<bool(const tag_hit&)>& on_hit, const scan_progress& progress) {
    const std::int64_t file_size = stream.size();
    until = std::min(until, file_size);
    if (from >= until) return false;
    // A place just before `until` still shows its look bytes behind it.
    const std::int64_t read_end =
        std::min(file_size, until + static_cast<std::int64_t>(tag_look_bytes) - 1);
    // Bytes from file offset `base` on: a tail kept from the last block, then
    // the next block, in one buffer that is never cleared before a read.
    const auto buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(scan_block_bytes + 2 * tag_look_bytes);
    std::uint8_t* const window = buffer.get();
    std::size_t filled = 0;
    std::int64_t base = from;
    std::size_t block_bytes = first_block_bytes;
    struct candidate {
        std::size_t at;
        std::size_t tag;
        bool operator<(const candidate& other) const { return at < other.at; }
    };
    std::vector<candidate> candidates;
    // Shows on_hit the places in window[0, limit) before `until`, in file
    // order; true when it wants no more.
    const auto report = [&](std::size_t limit) {
        limit = std::min(limit, static_cast<std::size_t>(until - base));
        candidates.clear();
        for (std::size_t t = 0; t < tags.size(); ++t) {
            std::size_t next = 0;
            while (next < limit) {
                const void* hit = std::memchr(window + next, tags[t][0], limit - next);
                if (hit == nullptr) break;
                const auto at =
                    static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - window);
                if (at + 4 <= filled && std::memcmp(window + at, tags[t], 4) == 0)
                    candidates.push_back({at, t});
                next = at + 1;
            }
        }
        std::sort(candidates.begin(), candidates.end());
        for (const candidate& c : candidates) {
            const tag_hit hit{base + static_cast<std::int64_t>(c.at), c.tag, window + c.at,
                              std::min(filled - c.at, tag_look_bytes)};
            if (on_hit(hit)) return true;
        }
        return false;
    };
    stream.seek(from);
    for (;;) {
        if (stop_requested) throw sonmira_error(error_kind::interrupted, stream.path());
        const std::int64_t read_at = base + static_cast<std::int64_t>(filled);
        // A hole of a sparse file reads as zeros, where no tag starts: the
        // places kept get their look bytes from its first zeros, and the
        // scan goes on where there are data again. A terabyte of holes
        // costs a few calls, not a terabyte of reads.
        const std::int64_t data_at = stream.next_data(read_at);
        if (data_at - read_at >= static_cast<std::int64_t>(tag_look_bytes)) {
            std::memset(window + filled, 0, tag_look_bytes);
            filled += tag_look_bytes;
            if (report(filled)) return true;
            if (progress) progress(std::min(data_at, until), file_size);
            if (data_at >= until) return false;
            base = data_at;
            filled = 0;
            stream.seek(base);
            continue;
        }
        const auto wanted = static_cast<std::int64_t>(
            std::min<std::uint64_t>(block_bytes, static_cast<std::uint64_t>(read_end - read_at)));
        const std::int64_t got = stream.read(window + filled, wanted);
        filled += static_cast<std::size_t>(got);
        const auto end = base + static_cast<std::int64_t>(filled);
        const bool at_end = got < wanted || end >= read_end;
        block_bytes = std::min(2 * block_bytes, scan_block_bytes);
        if (progress) progress(end, file_size);

        // Places whose look bytes are not all here yet wait for the next block.
        const std::size_t limit = at_end ? filled : filled - std::min(filled, tag_look_bytes - 1);
        if (report(limit)) return true;
        if (at_end || base + static_cast<std::int64_t>(limit) >= until) return false;
        std::memmove(window, window + limit, filled - limit);
        filled -= limit;
        base += static_cast<std::int64_t>(limit);
        // on_hit may have read elsewhere in the file.
        stream.seek(base + static_cast<std::int64_t>(filled));
    }
}

} // namespace sonmira
