#pragma once

#include <cstdint>
#include <string_view>

namespace sonmira {

class file_stream;

// Offset of the first occurrence of tag's bytes (1 to 8 characters) in the
// stream, scanning every byte from offset 0; -1 when it does not occur.
// The readers use it only when walking the chunk list breaks down.
std::int64_t find_tag(file_stream& stream, std::string_view tag);

} // namespace sonmira
