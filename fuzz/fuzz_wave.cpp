/*
 * Runs each fuzz input through the WAVE readers in order: container check, format, then location
 * of the data. No exception is caught here, so one thrown by a reader reaches the fuzzer as a
 * finding.
 */
#include "file_stream.h"
#include "fuzz_file.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sonmira;
    const std::string path = fuzz::scratch().put("in.wav", data, size);
    auto stream = file_stream::open_read(path);
    if (wave_container_of(stream) == wave_container::none) return 0;
    wave_format format;
    read_wave_format(stream, format);
    wave_data located;
    read_wave_data(stream, located);
    // What the reader reports must lie inside the file it read.
    if (located.data_offset != 0 && (located.data_offset < 8 || located.data_offset > stream.size() + 8))
        std::abort();
    return 0;
}
