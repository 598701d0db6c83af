#include "header_bytes.h"

#include "file_stream.h"

#include <vector>

namespace sonmira {

void write_header_bytes(file_stream& stream, const header_bytes& layout, std::size_t carried_at,
                        std::span<const std::uint8_t> carried) {
    stream.seek(0);
    if (carried.empty()) {
        stream.write_all(layout.data(), static_cast<std::int64_t>(layout.size()));
        return;
    }
    // Still one write: no moment at which the file holds part of its header.
    std::vector<std::uint8_t> whole;
    whole.reserve(layout.size() + carried.size());
    whole.insert(whole.end(), layout.data(), layout.data() + carried_at);
    whole.insert(whole.end(), carried.begin(), carried.end());
    whole.insert(whole.end(), layout.data() + carried_at, layout.data() + layout.size());
    stream.write_all(whole.data(), static_cast<std::int64_t>(whole.size()));
}

} // namespace sonmira
