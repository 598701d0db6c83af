#include "aifftools.h"
#include "fuzz_file.h"
#include "run_entries.h"
#include "run_events.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace sonmira;

std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
    std::vector<std::uint8_t> content(std::filesystem::file_size(path));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) std::abort();
    if (!content.empty() && std::fread(content.data(), 1, content.size(), in) != content.size())
        std::abort();
    std::fclose(in);
    return content;
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) {
    return le32(p) | std::uint64_t(le32(p + 4)) << 32;
}
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Where the samples of a finished output lie, by a walk of its chunks:
// after the header of the data (WAV) or SSND chunk (AIFF), whose size and
// RIFF/FORM size (or RF64's ds64 sizes) are returned.
struct output_layout_found {
    std::size_t head = 0;
    std::uint64_t data = 0;
    std::uint64_t container_size = 0;
};
output_layout_found walk_output(const std::vector<std::uint8_t>& out, container dst_type) {
    const bool wav = dst_type == container::wav;
    const char* sample_id = wav ? data_MARKER : ssnd_MARKER;
    if (out.size() < 12) std::abort();
    output_layout_found found;
    found.container_size = wav ? le32(&out[4]) : be32(&out[4]);
    std::uint64_t ds64_data = 0;
    for (std::size_t at = 12;;) {
        if (at + 8 > out.size()) std::abort(); // no sample chunk
        const std::uint32_t size = wav ? le32(&out[at + 4]) : be32(&out[at + 4]);
        if (wav && std::memcmp(&out[at], ds64_MARKER, 4) == 0) {
            if (at + 32 > out.size() || std::memcmp(&out[0], rf64_MARKER, 4) != 0) std::abort();
            found.container_size = le64(&out[at + 8]);
            ds64_data = le64(&out[at + 16]);
        }
        if (std::memcmp(&out[at], sample_id, 4) == 0) {
            if (wav) {
                found.head = at + 8;
                found.data = size == 0xFFFFFFFF && ds64_data != 0 ? ds64_data : size;
            } else {
                // SSND's size: its offset and block size fields, then the data.
                if (size < aiff_ssnd_size_overhead) std::abort();
                found.head = at + 16;
                found.data = size - aiff_ssnd_size_overhead;
            }
            return found;
        }
        at += 8 + size + (size & 1);
    }
}

// Every finished output's header must state the length of what follows it:
// the data chunk its data, the RIFF or FORM size the rest of the file, which
// for odd-sized data includes the pad byte (0) after the data, and any
// chunks carried after them.
void check_outputs(const std::string& dir, container dst_type) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name == "in1" || name == "in2") continue;
        if (name.front() == '.') std::abort(); // a temporary file left behind
        if (dst_type == container::raw) continue;
        const auto out = slurp(entry.path());
        const output_layout_found found = walk_output(out, dst_type);
        const std::uint64_t pad = found.data & 1;
        const std::uint64_t data_end = found.head + found.data + pad;
        if (out.size() < data_end || found.container_size != out.size() - 8) std::abort();
        if (pad != 0 && out[data_end - 1] != 0) std::abort();
        // What follows the data are whole chunks carried from the source,
        // which end where the file ends.
        for (std::uint64_t at = data_end; at != out.size();) {
            if (at + 8 > out.size()) std::abort();
            const std::uint32_t size = dst_type == container::wav ? le32(&out[at + 4]) : be32(&out[at + 4]);
            at += 8 + std::uint64_t{size} + (size & 1);
            if (at > out.size()) std::abort();
        }
    }
}

// What a regular source file of any content may be refused for. Failing to
// open, read, create or write a scratch file, taking it for no regular
// file, or a stop nobody asked for are faults of the program.
bool refusal_of_content(error_kind kind) {
    switch (kind) {
    case error_kind::invalid_rate:
    case error_kind::no_sample_data:
    case error_kind::damaged_header:
    case error_kind::unsupported_format:
    case error_kind::format_mismatch:
    case error_kind::header_too_large:
    case error_kind::header_field_overflow:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Two bytes choose the settings; the rest is the source file.
    const std::uint8_t a = data[0], b = data[1];
    conversion how;
    how.src_container = std::array{container::raw, container::wav, container::aiff}[a % 3];
    how.dst_container = (a >> 2) % 2 == 0 ? container::wav : container::aiff;
    how.src_format.bits = (a >> 3) % 2 == 0 ? 16 : 24;
    how.src_format.order = (b >> 4) % 2 == 0 ? byte_order::big : byte_order::little;
    how.src_layout = std::array{source_layout::mono, source_layout::dual_mono,
                                source_layout::stereo}[(b >> 2) % 3];
    how.dst_layout = std::array{output_layout::mono, output_layout::dual_mono,
                                output_layout::stereo_lr, output_layout::stereo_rl}[b % 4];
    how.dst_order = (b >> 5) % 2 == 0 ? byte_order::big : byte_order::little;
    how.rate_hz = 44100;
    const channel_mode_t mode = channel_mode_for(how);

    const auto& dir = fuzz::scratch();
    dir.clear();
    std::vector<std::string> sources = {dir.put("in1", data + 2, size - 2)};
    // A join needs pairs: the second source is the same bytes.
    sources.push_back(dir.put("in2", data + 2, size - 2));
    std::vector<run_entry> entries;
    for (std::vector<std::string>& group : group_sources(sources, mode)) {
        run_entry entry;
        entry.outputs = output_names(dir.path() + "/", group.back(), ".out", mode);
        entry.sources = std::move(group);
        entry.how = how;
        entries.push_back(std::move(entry));
    }

    run_events quiet;
    const run_outcome outcome = run_entries(entries, quiet);
    if (outcome.error) {
        if (!refusal_of_content(outcome.error->kind())) std::abort();
        return 0;
    }
    if (outcome.result != run_result::finished) return 0;
    check_outputs(dir.path(), how.dst_container);
    return 0;
}
