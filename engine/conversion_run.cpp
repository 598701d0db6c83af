#include "conversion_run.h"

#include "conv_settings.h"
#include "output_headers.h"
#include "run_entries.h"
#include "run_window.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira {

namespace {

constexpr int bitrate_items = 2;  // "16", "24"
constexpr int type_items = 3;     // raw PCM, WAV, AIFF
constexpr int dst_most_items = 4; // Mono, DualMono, Stereo L/R, Stereo R/L
constexpr int byteord_items = 2;  // BigEndian (Mac), LittleEndian (Intel)

bool chosen(int selection, int items) {
    return selection >= 0 && selection < items;
}

// Every entry of the window's list gets the same settings; a join takes
// the entries two by two.
std::vector<run_entry> entries_for(const run_settings& settings, const std::string& dest_path,
                                   std::int32_t rate_hz) {
    entry_settings common;
    common.bits = settings.bitrate == 0 ? 16 : 24;
    common.src_type = settings.src_type;
    common.src_most = settings.src_most;
    common.dst_most = settings.dst_most;
    common.swap = settings.src_byteord != settings.dst_byteord;
    common.format.type = settings.dst_type;
    common.format.sample_rate_hz = rate_hz;
    common.format.channels = output_channels(settings.dst_most);
    common.format.bits = common.bits;

    const channel_mode_t mode = entry_mode(common);
    const std::size_t per_entry = mode == mode_join ? 2 : 1;
    std::vector<run_entry> entries;
    entries.reserve(settings.src_files.size() / per_entry);
    for (std::size_t i = 0; i + per_entry <= settings.src_files.size(); i += per_entry) {
        run_entry entry;
        entry.sources.assign(settings.src_files.begin() + static_cast<std::ptrdiff_t>(i),
                             settings.src_files.begin() + static_cast<std::ptrdiff_t>(i + per_entry));
        entry.settings = common;
        // A join's output is named after the second entry of its pair.
        entry.outputs = output_names(dest_path, entry.sources.back(), settings.extension, mode);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

// The rate box holds whatever was chosen or typed; only a whole decimal
// number that a header can carry counts as a rate.
std::optional<std::int32_t> rate_from_text(const std::string& text) {
    constexpr std::int64_t max_rate_hz = 2147483647;
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > max_rate_hz) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

run_result run_conversion(const run_settings& settings, run_window& window) {
    const auto refuse = [&window](const char* text, const char* title) {
        window.message_box(text, title);
        return run_result::check_failed;
    };
    const std::optional<std::int32_t> rate_hz = rate_from_text(settings.dst_srate);
    if (!chosen(settings.bitrate, bitrate_items))
        return refuse("please select a bitrate", "no bitrate");
    if (settings.dst_type != type_raw_pcm && !rate_hz)
        return refuse("please enter a samplerate", "no samplerate");
    if (!chosen(settings.dst_type, type_items))
        return refuse("please select an output type", "parameter required");
    if (!chosen(settings.dst_most, dst_most_items))
        return refuse("please select mono or stereo", "parameter required");
    if (!chosen(settings.dst_byteord, byteord_items) ||
        !chosen(settings.src_byteord, byteord_items))
        return refuse("please select Big- or LittleEndian", "byteorder required");
    channel_mode = channel_mode_for(settings.dst_most, settings.src_most);
    if (channel_mode == mode_join && settings.src_files.size() % 2 != 0)
        return refuse("there has to be an even number of source files in order to join them",
                      "source files wrong");
    if (!chosen(settings.src_type, type_items))
        return refuse("please select a source type", "parameter required");
    if (settings.dest_path.empty())
        return refuse("please select an output directory", "parameter required");

    swap_bytes = settings.src_byteord != settings.dst_byteord ? 1 : 0;
    std::string dest_path = settings.dest_path;
    if (dest_path.back() != '/') {
        dest_path += '/';
        window.set_dest_path(dest_path);
    }
    std::vector<run_entry> entries = entries_for(settings, dest_path, rate_hz.value_or(0));
    return run_entries(entries, window).result;
}

} // namespace sonmira
