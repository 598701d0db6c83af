#include "fuzz_file.h"
#include "guess.h"
#include "sonmira_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sonmira;
    const std::string path = fuzz::scratch().put("in.snd", data, size);
    try {
        (void)guess_source(path);
    } catch (const sonmira_error& error) {
        // Reported to the user; anything else escaping is a finding, and so
        // is a regular file refused as none, unopened, or a stop nobody asked for.
        if (error.kind() != error_kind::invalid_rate && error.kind() != error_kind::damaged_header)
            std::abort();
    }
    return 0;
}
