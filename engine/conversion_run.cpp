#include "conversion_run.h"

#include "block_transfer.h"
#include "conv_job.h"
#include "conv_settings.h"
#include "output_file.h"
#include "output_headers.h"
#include "run_window.h"
#include "sonmira_error.h"

#include <algorithm>
#include <optional>
#include <string>

namespace sonmira {

namespace {

constexpr int bitrate_items = 2;  // "16", "24"
constexpr int type_items = 3;     // raw PCM, WAV, AIFF
constexpr int dst_most_items = 4; // Mono, DualMono, Stereo L/R, Stereo R/L
constexpr int byteord_items = 2;  // BigEndian (Mac), LittleEndian (Intel)
constexpr int dst_most_stereo_lr = 2;

bool chosen(int selection, int items) {
    return selection >= 0 && selection < items;
}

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

std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creating an output empties it, so an output that is one of the listed
// sources would destroy it: before it is read when it is this entry's, or
// before its own turn when it is a later one's.
void refuse_overwriting_sources(const std::string& final_path, const run_settings& settings) {
    const std::string temp_path = output_file::temp_path_for(final_path);
    for (const std::string& source : settings.src_files) {
        if (same_file(final_path, source) || same_file(temp_path, source))
            throw sonmira_error(format_message("Datei %s kann nicht erstellt werden", final_path));
    }
}

void append_status(run_window& window, const std::string& text) {
    window.set_status_text(window.status_text() + text);
}

void show_ready(run_window& window) {
    window.set_controls_enabled(true);
    window.set_bye_caption("Bye");
    window.set_doit_caption("Do it");
}

// One entry (a pair in mode_join): from "preparing..." to closed outputs.
void convert_entry(conv_job& job, const run_settings& settings, const std::string& dest_path,
                   const output_format& format, run_window& window) {
    window.set_status_text("preparing...");
    const int first_entry = job.file_index;
    const std::string& first_source = settings.src_files[static_cast<std::size_t>(first_entry)];
    job.src = file_stream::open_read(first_source);
    if (channel_mode == mode_join) {
        ++job.file_index;
        job.src2 =
            file_stream::open_read(settings.src_files[static_cast<std::size_t>(job.file_index)]);
        job.inputs = 2;
    }

    // Located before any output exists, so a source without data leaves
    // nothing created or emptied behind.
    const source_data data = locate_source_data(job.src, settings.src_type, first_source);
    job.data_offset = data.offset;
    job.data_length = data.length;
    if (channel_mode == mode_join) {
        const std::string& second_source =
            settings.src_files[static_cast<std::size_t>(job.file_index)];
        const source_data data2 = locate_source_data(job.src2, settings.src_type, second_source);
        job.data_offset2 = data2.offset;
        job.data_length2 = data2.length;
        job.data_length = std::min(data.length, data2.length);
    }

    // In mode_join the index stands at the pair's second entry: the output
    // is named after it.
    const std::string base =
        dest_path + file_name_of(settings.src_files[static_cast<std::size_t>(job.file_index)]);
    const bool split = channel_mode == mode_split;
    const std::string first_output = base + (split ? "_L" : "") + settings.extension;
    const std::string second_output = split ? base + "_R" + settings.extension : std::string();

    const std::int64_t stated_bytes = output_data_length(channel_mode, job.data_length);
    check_header_fits(format.type, stated_bytes, first_output);
    refuse_overwriting_sources(first_output, settings);
    if (split) refuse_overwriting_sources(second_output, settings);

    job.dst = output_file::create(first_output);
    if (split) {
        job.dst2 = output_file::create(second_output);
        job.outputs = 2;
    }
    write_output_headers(job, format, stated_bytes);

    append_status(window, "processing...");
    transfer_blocks(job, job.inputs, job.outputs, byte_pattern, window);
    append_status(window, "cleaning...");

    // A stop or a source that shrank leaves less than the header promised.
    if (job.bytes_written != stated_bytes) write_output_headers(job, format, job.bytes_written);
    job.src.close();
    job.src2.close();
    job.dst.commit();
    job.dst2.commit();
    ++job.file_index;
}

} // namespace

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
    // A stop belongs to the run it was asked for in.
    stop_requested = 0;
    window.set_controls_enabled(false);
    std::string dest_path = settings.dest_path;
    if (dest_path.back() != '/') {
        dest_path += '/';
        window.set_dest_path(dest_path);
    }
    window.set_bye_caption("Stop it");

    conv_job job;
    job.bits = settings.bitrate == 0 ? 16 : 24;
    job.inputs = 1;
    job.outputs = 1;
    byte_pattern = pattern_for(job.bits, channel_mode, swap_bytes != 0);
    job.file_index = 0;

    output_format format;
    format.type = settings.dst_type;
    format.sample_rate_hz = rate_hz.value_or(0);
    format.channels = settings.dst_most >= dst_most_stereo_lr ? 2 : 1;
    format.bits = job.bits;

    const int entries = static_cast<int>(settings.src_files.size());
    try {
        while (job.file_index < entries && !stop_requested)
            convert_entry(job, settings, dest_path, format, window);
    } catch (...) {
        job.src.close();
        job.src2.close();
        job.dst.discard();
        job.dst2.discard();
        window.reset_progress();
        show_ready(window);
        stop_requested = 0;
        throw;
    }

    show_ready(window);
    if (stop_requested) {
        stop_requested = 0;
        window.set_status_text("user interruption, " + std::to_string(job.file_index - job.inputs) +
                               " file(s) completely processed");
        return run_result::stopped;
    }
    window.set_status_text("finished: " + std::to_string(job.file_index) + " file(s) processed");
    return run_result::finished;
}

} // namespace sonmira
