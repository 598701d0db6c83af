#include "run_entries.h"

#include "block_transfer.h"
#include "conv_job.h"
#include "output_file.h"
#include "run_window.h"
#include "sonmira_error.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace sonmira {

namespace {

constexpr int src_most_stereo = 2;

std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

using file_id = file_stream::file_identity;
struct file_id_hash {
    std::size_t operator()(const file_id& id) const {
        return std::hash<std::uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
    }
};

bool id_of(const std::string& path, file_id& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// Two spellings of one name ("out//a.wav", "link-to-out/a.wav") are one
// output even before the file exists. Resolving a directory costs a system
// call per component, so each directory is resolved once per run.
class output_names_seen {
public:
    std::string normal(const std::string& path) {
        const std::filesystem::path as_given(path);
        const std::string directory = as_given.parent_path().string();
        auto known = directories_.find(directory);
        if (known == directories_.end()) {
            std::error_code error;
            const std::filesystem::path resolved =
                std::filesystem::weakly_canonical(directory.empty() ? "." : directory, error);
            known = directories_
                        .emplace(directory, error ? std::filesystem::path(directory).lexically_normal()
                                                  : resolved)
                        .first;
        }
        return (known->second / as_given.filename()).string();
    }

private:
    std::unordered_map<std::string, std::filesystem::path> directories_;
};

source_data locate_checked(file_stream& source, const entry_settings& settings,
                           const std::string& path) {
    const source_data data = locate_source_data(source, settings.src_type, path);
    check_source_matches(data, settings.bits, source_channels(settings.src_most), path);
    return data;
}

// One entry: from "preparing..." to closed outputs. Returns true when its
// transfer reached the end of the data (even if a stop came with the last block).
bool convert_entry(conv_job& job, run_entry& entry, run_window& window) {
    const entry_settings& settings = entry.settings;
    channel_mode = entry_mode(settings);
    swap_bytes = settings.swap ? 1 : 0;
    job.bits = settings.bits;
    byte_pattern = pattern_for(job.bits, channel_mode, settings.swap);
    job.inputs = static_cast<int>(entry.sources.size());
    job.outputs = static_cast<int>(entry.outputs.size());

    window.set_status_text("preparing...");
    job.src = file_stream::open_read(entry.sources[0]);
    if (job.inputs == 2) job.src2 = file_stream::open_read(entry.sources[1]);

    // Located again: a source may have changed since the check, and is then
    // taken as it is now. Nothing is created before this succeeds.
    const source_data data = locate_checked(job.src, settings, entry.sources[0]);
    job.data_offset = data.offset;
    job.data_length = data.length;
    if (job.inputs == 2) {
        const source_data data2 = locate_checked(job.src2, settings, entry.sources[1]);
        job.data_offset2 = data2.offset;
        job.data_length2 = data2.length;
        job.data_length = std::min(data.length, data2.length);
    }

    const std::int64_t stated_bytes = output_data_length(channel_mode, job.data_length);
    check_header_fits(settings.format.type, stated_bytes, entry.outputs[0]);

    job.dst = output_file::create(entry.outputs[0]);
    if (job.outputs == 2) job.dst2 = output_file::create(entry.outputs[1]);
    write_output_headers(job, settings.format, stated_bytes);

    window.set_status_text(window.status_text() + "processing...");
    const std::optional<sonmira_error> ended_early =
        transfer_blocks(job, job.inputs, job.outputs, byte_pattern, window);
    window.set_status_text(window.status_text() + "cleaning...");

    // A stop or a source that shrank leaves less than the header promised.
    if (job.bytes_written != stated_bytes)
        write_output_headers(job, settings.format, job.bytes_written);
    write_output_pads(job, settings.format, job.bytes_written);
    job.src.close();
    job.src2.close();
    job.dst.commit();
    job.dst2.commit();
    // What the source delivered is kept, as after a stop; the run ends as
    // a failure all the same, since the output is shorter than the source was.
    if (ended_early) throw *ended_early;
    return !stop_requested || job.bytes_written == stated_bytes;
}

// What runs killed in these directories left behind goes before this run
// adds its own.
void sweep_output_directories(const std::vector<run_entry>& entries) {
    std::vector<std::string> outputs;
    for (const run_entry& entry : entries)
        outputs.insert(outputs.end(), entry.outputs.begin(), entry.outputs.end());
    remove_stale_temporaries(outputs);
}

void show_ready(run_window& window) {
    window.set_controls_enabled(true);
    window.set_bye_caption("Bye");
    window.set_doit_caption("Do it");
}

} // namespace

channel_mode_t entry_mode(const entry_settings& settings) {
    return channel_mode_for(settings.dst_most, settings.src_most);
}

std::int64_t entry_output_bytes(const run_entry& entry) {
    std::int64_t length = entry.data.empty() ? 0 : entry.data[0].length;
    for (const source_data& data : entry.data) length = std::min(length, data.length);
    return output_data_length(entry_mode(entry.settings), length);
}

std::uint16_t source_channels(int src_most) {
    if (src_most < 0) return 0;
    return src_most == src_most_stereo ? 2 : 1;
}

std::uint16_t output_channels(int dst_most) {
    constexpr int dst_most_stereo_lr = 2;
    return dst_most >= dst_most_stereo_lr ? 2 : 1;
}

std::vector<std::string> output_names(const std::string& dest_dir, const std::string& source,
                                      const std::string& extension, channel_mode_t mode) {
    const std::string base = dest_dir + file_name_of(source);
    if (mode == mode_split) return {base + "_L" + extension, base + "_R" + extension};
    return {base + extension};
}

void check_entries(std::vector<run_entry>& entries) {
    // The sources' identities, gathered once, so that each output is one
    // look-up however long the list is.
    std::unordered_set<file_id, file_id_hash> source_ids;
    for (run_entry& entry : entries) {
        entry.data.clear();
        for (const std::string& path : entry.sources) {
            if (stop_requested) throw sonmira_error(error_kind::interrupted, path);
            file_stream source = file_stream::open_read(path);
            source_ids.insert(source.identity());
            entry.data.push_back(locate_checked(source, entry.settings, path));
        }
        for (const std::string& output : entry.outputs)
            check_header_fits(entry.settings.format.type, entry_output_bytes(entry), output);
    }

    output_names_seen names;
    std::unordered_map<std::string, std::string> by_name;
    std::unordered_map<file_id, std::string, file_id_hash> by_existing;
    for (const run_entry& entry : entries) {
        for (const std::string& output : entry.outputs) {
            file_id id{};
            const bool exists = id_of(output, id);
            // Putting an output in place replaces what had its name: a
            // source there would be lost, a later entry's before its turn.
            if (exists && source_ids.count(id) != 0)
                throw sonmira_error(error_kind::output_is_source, output);
            if (!by_name.emplace(names.normal(output), output).second)
                throw sonmira_error(error_kind::output_collision, output);
            if (exists && !by_existing.emplace(id, output).second)
                throw sonmira_error(error_kind::output_collision, output);
        }
    }
}

run_outcome run_entries(std::vector<run_entry>& entries, run_window& window) {
    run_outcome outcome;
    for (const run_entry& entry : entries) outcome.files_total += static_cast<int>(entry.sources.size());

    // A stop belongs to the run it was asked for in.
    stop_requested = 0;
    window.set_controls_enabled(false);
    window.set_bye_caption("Stop it");

    conv_job job;
    try {
        check_entries(entries);
        sweep_output_directories(entries);
        int listed = 0; // sources of the entries before this one
        for (std::size_t i = 0; i < entries.size() && !stop_requested; ++i) {
            const int sources = static_cast<int>(entries[i].sources.size());
            // The caption shows the 1-based list entry; a join's, its second.
            job.file_index = listed + sources - 1;
            window.entry_started(i);
            if (convert_entry(job, entries[i], window)) {
                outcome.files_done += sources;
                window.entry_finished(i);
            }
            listed += sources;
        }
    } catch (...) {
        job.src.close();
        job.src2.close();
        job.dst.discard();
        job.dst2.discard();
        window.reset_progress();
        show_ready(window);
        stop_requested = 0;
        // A stop that came while a damaged header was searched is a stop,
        // not an error.
        try {
            throw;
        } catch (const sonmira_error& error) {
            if (error.kind() != error_kind::interrupted) throw;
        }
        window.set_status_text("user interruption, " + std::to_string(outcome.files_done) +
                               " file(s) completely processed");
        outcome.result = run_result::stopped;
        return outcome;
    }

    show_ready(window);
    if (stop_requested) {
        stop_requested = 0;
        window.set_status_text("user interruption, " + std::to_string(outcome.files_done) +
                               " file(s) completely processed");
        outcome.result = run_result::stopped;
        return outcome;
    }
    window.set_status_text("finished: " + std::to_string(outcome.files_done) +
                           " file(s) processed");
    return outcome;
}

} // namespace sonmira
