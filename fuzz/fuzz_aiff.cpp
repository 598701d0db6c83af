/*
 * Writes each fuzz input to a scratch file and, when is_aiff accepts it, reads its header. A
 * sonmira_error ends the input quietly; any other exception reaches the fuzzer.
 */
#include "aifftools.h"
#include "file_stream.h"
#include "fuzz_file.h"
#include "sonmira_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sonmira;
    const std::string path = fuzz::scratch().put("in.aif", data, size);
    auto stream = file_stream::open_read(path);
    if (!is_aiff(stream)) return 0;
    aiff_info info;
    try {
        read_aiff_info(stream, info);
    } catch (const sonmira_error&) {
        // An unreadable sample rate is reported, not a crash.
    }
    return 0;
}
