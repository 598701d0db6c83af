/*
 * Carries out a conversion and reports its progress on a window_surface. run_conversion leads
 * through it: failed_check picks the first unmet setting, entries_for turns the source list into
 * run entries, window_check refuses samples the window cannot hold, and run_entries converts.
 * window_wording takes the reports as events and keeps what later ones need: the status text, the
 * entry list and the sources cut short. run_started has to come first, because it stores that
 * list, and run_ended gives the controls back. A failed check ends in a message box, a failed run
 * in a thrown sonmira_error.
 */
#include "doit_run.h"

#include "interlocks.h"
#include "path_names.h"
#include "selections.h"
#include "window_formats.h"

#include <cstdio>
#include <filesystem>

#include <string>
#include <vector>

namespace sonmira {

namespace {

run_check check_for(missing_setting missing) {
    switch (missing) {
    case missing_setting::bits: return run_check::bitrate;
    case missing_setting::rate: return run_check::samplerate;
    case missing_setting::dst_container: return run_check::output_type;
    case missing_setting::dst_layout: return run_check::channels;
    case missing_setting::byte_order: return run_check::byte_order;
    case missing_setting::pairs: return run_check::pairs;
    case missing_setting::src_container: return run_check::source_type;
    }
    // Reached only with a value that none of the cases names; the function still has to return a
    // check.
    return run_check::bitrate;
}

// Every entry of the window's list gets the same conversion; a join takes
// the entries two by two, and names its output after the second.
std::vector<run_entry> entries_for(const run_settings& settings, const std::string& dest_path) {
    const shared_value<conversion> how = conversion_for(request_for(settings));
    const channel_mode_t mode = channel_mode_for(how);
    std::vector<run_entry> entries;
    for (std::vector<std::string>& sources : group_sources(settings.src_files, mode)) {
        run_entry entry;
        // The names have to be made before the sources are moved into the entry, since
        // output_names reads the last of them.
        entry.outputs = output_names(dest_path, sources.back(), settings.extension, mode);
        entry.sources = std::move(sources);
        entry.how = how;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The window's choices hold only some of the samples the engine moves:
// a source they cannot hold is refused by name, as it has always been,
// before the engine compares it with those choices (which would call it a
// mismatch). The readings are kept for the run, which reads no header
// twice. Whatever else is wrong with a source is left to the run's own
// check, which finds it in the same order it always has.
std::optional<sonmira_error> window_check(const std::vector<run_entry>& entries,
                                          source_readings& known, window_wording& wording) {
    // Goes through the sources in list order and stops at the first one refused, so the error
    // names the earliest.
    for (const run_entry& entry : entries) {
        for (std::size_t index = 0; index < entry.sources.size(); ++index) {
            const std::string& path = entry.sources[index];
            const container in = container_of_source(entry.how, index);
            // A raw source is passed over unopened and gets no reading in known.
            if (in == container::raw) continue;
            std::error_code error;
            // A stream's header is read by the run alone: its bytes come once.
            if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
            try {
                file_stream source = file_stream::open_read(path);
                // The reading is stored before it is judged, and the reference points into known.
                // A path listed twice is read again, and the newer reading replaces the older.
                const source_reading& reading =
                    known
                        .insert_or_assign(path, read_source(source, in,
                                                            [&](std::int64_t done,
                                                                std::int64_t total) {
                                                                wording.header_read(path, done,
                                                                                    total);
                                                            }))
                        .first->second;
                const source_data data = locate_source_data(reading, in, path);
                if (const auto refused = window_refusal(data.format, data.channels))
                    return sonmira_error(error_kind::unsupported_format, path, 0, *refused);
            } catch (const sonmira_error&) {
                // This ends the check for the whole list, not just for this source. A refusal
                // further down therefore cannot be reported ahead of the error met here.
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Both members point to string literals, so the result may be kept for as long as the caller
// likes.
check_message message_for(run_check check) {
    switch (check) {
    case run_check::bitrate: return {"please select a bitrate", "no bitrate"};
    case run_check::samplerate: return {"please enter a samplerate", "no samplerate"};
    case run_check::output_type: return {"please select an output type", "parameter required"};
    case run_check::channels: return {"please select mono or stereo", "parameter required"};
    case run_check::byte_order:
        return {"please select Big- or LittleEndian", "byteorder required"};
    case run_check::pairs:
        return {"there has to be an even number of source files in order to join them",
                "source files wrong"};
    case run_check::source_type: return {"please select a source type", "parameter required"};
    case run_check::output_directory:
        return {"please select an output directory", "parameter required"};
    }
    return {"", ""};
}

// The directory is looked at only when the engine misses nothing, so output_directory also tells
// that every other setting passed.
std::optional<run_check> failed_check(const run_settings& settings) {
    if (const auto missing = first_missing(request_for(settings), settings.src_files.size()))
        return check_for(*missing);
    if (settings.dest_path.empty()) return run_check::output_directory;
    return std::nullopt;
}

std::string scan_status::text_for(const std::string& path, std::int64_t done_bytes,
                                  std::int64_t total_bytes) {
    const auto now = std::chrono::steady_clock::now();
    // A new path restarts the clock, so the first call for it returns an empty text.
    if (path != path_) {
        path_ = path;
        started_ = now;
    }
    // A total of zero or less is turned away here because the percentage divides by it. The
    // division drops the fraction: 3000 of 8000 bytes show as 37%.
    if (now - started_ < std::chrono::seconds(1) || total_bytes <= 0) return {};
    return "reading the header of " + std::string(file_name_of(path)) + "... " + std::to_string(done_bytes * 100 / total_bytes) + "%";
}

void window_wording::header_read(const std::string& path, std::int64_t done_bytes,
                                 std::int64_t total_bytes) {
    const std::string text = header_scan_.text_for(path, done_bytes, total_bytes);
    // While the text is empty the status line keeps what it showed, and no events are processed.
    if (text.empty()) return;
    set_status(text);
    surface_.process_events();
}

// Keeps a copy of what the surface shows, because transfer_started and transfer_ended append to
// it: "preparing...processing...cleaning...".
void window_wording::set_status(std::string text) {
    status_ = std::move(text);
    surface_.set_status_text(status_);
}

void window_wording::run_started(const std::vector<run_entry>& entries) {
    // Set ahead of the early return, so a second report still updates the list. Only the address
    // is kept: the vector must outlive the reports that use it.
    entries_ = &entries;
    if (started_) return;
    started_ = true;
    cut_short_.clear();
    surface_.set_controls_enabled(false);
    surface_.set_bye_caption("Stop it");
}

void window_wording::entry_started(std::size_t /*index*/, std::size_t list_index) {
    list_index_ = list_index;
    set_status("preparing...");
}

void window_wording::transfer_started(std::size_t /*index*/, std::int64_t input_bytes) {
    set_status(status_ + "processing...");
    surface_.set_progress_max(input_bytes);
}

// The caption counts entries from 1: with list_index_ 2 and 4096 bytes left it reads "3: 4096".
// Events are processed last, when bar and caption are both up to date.
void window_wording::block_moved(std::int64_t taken_bytes, std::int64_t left_bytes) {
    surface_.step_progress(taken_bytes);
    surface_.set_doit_caption(std::to_string(list_index_ + 1) + ": " + std::to_string(left_bytes));
    surface_.process_events();
}

void window_wording::transfer_ended(std::size_t /*index*/) {
    surface_.reset_progress();
    set_status(status_ + "cleaning...");
}

// Reads the sample data found for each source, where data[i] belongs to sources[i]. An index
// outside the list is ignored, as is a report that comes before run_started.
void window_wording::entry_finished(std::size_t index) {
    if (entries_ == nullptr || index >= entries_->size()) return;
    const run_entry& entry = (*entries_)[index];
    for (std::size_t i = 0; i < entry.data.size(); ++i)
        if (missing_bytes(entry.data[i]) > 0)
            cut_short_.push_back(
                {entry.sources[i], entry.data[i].length, entry.data[i].stated_length});
}

// Names only the first source and counts the others: with three cut short, the note ends in "and 2
// more". It is empty when none was, so callers can append it unasked.
std::string window_wording::cut_short_note() const {
    if (cut_short_.empty()) return {};
    const cut_short& first = cut_short_.front();
    // One format string, not pieces: the compiler would store short pieces
    // as fragments of words, which the package's spelling check takes for
    // misspellings.
    char counts[96];
    // Two 64-bit numbers take at most 20 characters each and the fixed text 13, so 96 bytes hold
    // the result with its end mark.
    std::snprintf(counts, sizeof counts, " (%lld of %lld bytes)",
                  static_cast<long long>(first.held_bytes),
                  static_cast<long long>(first.stated_bytes));
    std::string note = "; cut short: " + std::string(file_name_of(first.path)) + counts;
    if (cut_short_.size() > 1) {
        char others[48];
        std::snprintf(others, sizeof others, " and %zu more", cut_short_.size() - 1);
        note += others;
    }
    return note;
}

// Clearing started_ lets the next run_started set up the window again. A failed run leaves the
// status text as it stood, since its error is thrown by run_conversion.
void window_wording::run_ended(const run_outcome& outcome) {
    started_ = false;
    if (outcome.result == run_result::failed) surface_.reset_progress();
    surface_.set_controls_enabled(true);
    surface_.set_bye_caption("Bye");
    surface_.set_doit_caption("Do it");
    if (outcome.result == run_result::stopped)
        set_status("user interruption, " + std::to_string(outcome.files_done) +
                   " file(s) completely processed" + cut_short_note());
    else if (outcome.result == run_result::finished)
        set_status("finished: " + std::to_string(outcome.files_done) + " file(s) processed" +
                   cut_short_note());
}

doit_result run_conversion(const run_settings& settings, window_surface& surface) {
    // channel_mode is set on the way to the pairs check, so a later check
    // that fails finds it set already.
    const std::optional<run_check> check = failed_check(settings);
    const conversion_request request = request_for(settings);
    // The comparison relies on the order of run_check: a missing samplerate comes before pairs and
    // leaves channel_mode alone, a missing source_type comes after it and does not.
    if ((!check || *check >= run_check::pairs) && request.dst_layout)
        channel_mode = channel_mode_for(*request.dst_layout, request.src_layout);
    if (check) {
        const check_message message = message_for(*check);
        surface.message_box(message.text, message.title);
        return doit_result::check_failed;
    }
    // failed_check has refused an empty path by now, which back() requires. "/out" becomes
    // "/out/", and the surface is given the same text.
    std::string dest_path = settings.dest_path;
    if (dest_path.back() != '/') {
        dest_path += '/';
        surface.set_dest_path(dest_path);
    }
    // Declared before wording, which keeps a pointer to it, and therefore destroyed after it.
    std::vector<run_entry> entries = entries_for(settings, dest_path);
    // A stop belongs to the run it was asked for in.
    stop_requested = 0;
    window_wording wording(surface);
    source_readings known;
    // Reported before window_check so that the controls are already disabled while headers are
    // read.
    wording.run_started(entries);
    // run_entries is not reached after a refusal, so run_ended is called here; without it the
    // controls would stay disabled. The error has moved into outcome and is thrown from there.
    if (std::optional<sonmira_error> refused = window_check(entries, known, wording)) {
        run_outcome outcome;
        outcome.result = run_result::failed;
        outcome.error = std::move(refused);
        wording.run_ended(outcome);
        throw *outcome.error;
    }
    // The readings gathered by window_check go along. An error in the outcome is thrown before the
    // result is looked at, so only a stop or a finish is returned.
    const run_outcome outcome = run_entries(entries, wording, &known);
    if (outcome.error) throw *outcome.error;
    return outcome.result == run_result::stopped ? doit_result::stopped : doit_result::finished;
}

} // namespace sonmira
