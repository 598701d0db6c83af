#include "file_stream.h"
#include "find_tag.h"
#include "fuzz_file.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sonmira;
    if (size < 1) return 0;
    // The first byte picks the tag length (1 to 8); the tag is the next bytes.
    const std::size_t tag_length = 1 + data[0] % 8;
    if (size < 1 + tag_length) return 0;
    const std::string_view tag(reinterpret_cast<const char*>(data + 1), tag_length);
    const std::uint8_t* body = data + 1 + tag_length;
    const std::size_t body_size = size - 1 - tag_length;
    const std::string path = fuzz::scratch().put("in.bin", body, body_size);
    auto stream = file_stream::open_read(path);
    const auto found = find_tag(stream, tag);
    // The scan must agree with a plain search of the same bytes.
    const std::string_view haystack(reinterpret_cast<const char*>(body), body_size);
    const auto expected = haystack.find(tag);
    const std::int64_t want = expected == std::string_view::npos ? -1 : std::int64_t(expected);
    if (found != want) std::abort();
    return 0;
}
