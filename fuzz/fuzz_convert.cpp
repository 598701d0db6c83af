#include "aifftools.h"
#include "conversion_run.h"
#include "fuzz_file.h"
#include "run_window.h"
#include "sonmira_error.h"
#include "wavetools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace sonmira;

class quiet_window : public run_window {
public:
    void message_box(const std::string&, const std::string&) override {}
    std::string status_text() override { return status_; }
    void set_status_text(const std::string& text) override { status_ = text; }
    void set_bye_caption(const std::string&) override {}
    void set_doit_caption(const std::string&) override {}
    void set_progress_max(std::int64_t maximum) override { maximum_ = maximum; }
    void step_progress(std::int64_t step) override {
        position_ += step;
        if (position_ < 0) position_ = 0;
        if (position_ > maximum_) position_ = maximum_;
    }
    std::int64_t progress_position() override { return position_; }
    void reset_progress() override { position_ = 0; }
    void process_events() override {}
    void set_controls_enabled(bool) override {}
    void set_dest_path(const std::string&) override {}

private:
    std::string status_;
    std::int64_t maximum_ = 0;
    std::int64_t position_ = 0;
};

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
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Every finished output's header must state the length of what follows it:
// the data chunk its data, the RIFF or FORM size the rest of the file, which
// for odd-sized data includes the pad byte (0) that ends it.
void check_outputs(const std::string& dir, int dst_type) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name == "in1" || name == "in2") continue;
        if (name.front() == '.') std::abort(); // a temporary file left behind
        const auto out = slurp(entry.path());
        if (dst_type == 1) {
            constexpr std::size_t head = wav_header_bytes;
            if (out.size() < head) std::abort();
            const std::size_t data = le32(&out[wav_data_size_at]);
            const std::size_t pad = data & 1;
            if (out.size() != head + data + pad || le32(&out[4]) != out.size() - 8) std::abort();
            if (pad != 0 && out.back() != 0) std::abort();
        } else if (dst_type == 2) {
            constexpr std::size_t head = aiff_header_bytes;
            if (out.size() < head) std::abort();
            // SSND's size: its offset and block size fields, then the data.
            const std::size_t ssnd = be32(&out[aiff_ssnd_size_at]);
            if (ssnd < aiff_ssnd_size_overhead) std::abort();
            const std::size_t data = ssnd - aiff_ssnd_size_overhead;
            const std::size_t pad = data & 1;
            if (out.size() != head + data + pad || be32(&out[4]) != out.size() - 8) std::abort();
            if (pad != 0 && out.back() != 0) std::abort();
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
    run_settings settings;
    settings.src_type = a % 3;
    settings.dst_type = 1 + (a >> 2) % 2;
    settings.bitrate = (a >> 3) % 2;
    settings.dst_most = b % 4;
    settings.src_most = (b >> 2) % 3;
    settings.src_byteord = (b >> 4) % 2;
    settings.dst_byteord = (b >> 5) % 2;
    settings.dst_srate = "44100";
    settings.extension = ".out";

    const auto& dir = fuzz::scratch();
    dir.clear();
    settings.dest_path = dir.path();
    settings.src_files.push_back(dir.put("in1", data + 2, size - 2));
    // A join needs pairs: the second source is the same bytes.
    settings.src_files.push_back(dir.put("in2", data + 2, size - 2));

    quiet_window window;
    try {
        if (run_conversion(settings, window) != run_result::finished) return 0;
    } catch (const sonmira_error& error) {
        if (!refusal_of_content(error.kind())) std::abort();
        return 0;
    }
    check_outputs(dir.path(), settings.dst_type);
    return 0;
}
