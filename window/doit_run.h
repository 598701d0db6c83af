#pragma once

#include "conversion.h"
#include "run_entries.h"
#include "run_events.h"
#include "run_settings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

// What "Do it" needs of the window: its status line, captions, bar, the
// setting controls, the event processing between blocks, a message box.
// The Qt window implements it, and so do the tests.
class window_surface {
public:
    virtual ~window_surface() = default;

    // A box with one OK button and no icon; returns when it was closed.
    virtual void message_box(const std::string& text, const std::string& title) = 0;
    virtual void set_status_text(const std::string& text) = 0;
    virtual void set_bye_caption(const std::string& caption) = 0;
    virtual void set_doit_caption(const std::string& caption) = 0;
    // Progress in bytes; the window scales it to whatever its bar can show.
    virtual void set_progress_max(std::int64_t maximum) = 0;
    virtual void step_progress(std::int64_t step) = 0; // position stays within 0..maximum
    virtual void reset_progress() = 0;                  // position 0
    virtual void process_events() = 0;
    virtual void set_controls_enabled(bool enabled) = 0;
    virtual void set_dest_path(const std::string& text) = 0;
};

// The checks "Do it" makes before anything is opened, in the order it makes
// them: the engine's missing settings, then the window's own directory box.
enum class run_check {
    bitrate,
    samplerate,
    output_type,
    channels,
    byte_order,
    pairs,
    source_type,
    output_directory,
};

// The message box for a failed check.
struct check_message {
    const char* text;
    const char* title;
};
check_message message_for(run_check check);

// The first check the settings fail, or none.
std::optional<run_check> failed_check(const run_settings& settings);

// The status of a long header search ("reading the header of F... 40%"),
// once it has taken more than a second: short ones never show. Shared by
// the run's check and Guess.
class scan_status {
public:
    // The text to show now, or empty while the search is young.
    std::string text_for(const std::string& path, std::int64_t done_bytes,
                         std::int64_t total_bytes);

private:
    std::string path_;
    std::chrono::steady_clock::time_point started_{};
};

// The run's reports in the window's words: its captions, status texts and
// bar, on the surface given.
class window_wording final : public run_events {
public:
    explicit window_wording(window_surface& surface) : surface_(surface) {}

    void run_started(const std::vector<run_entry>& entries) override;
    void header_read(const std::string& path, std::int64_t done_bytes,
                     std::int64_t total_bytes) override;
    void entry_started(std::size_t index, std::size_t list_index) override;
    void transfer_started(std::size_t index, std::int64_t input_bytes) override;
    void block_moved(std::int64_t taken_bytes, std::int64_t left_bytes) override;
    void transfer_ended(std::size_t index) override;
    void entry_finished(std::size_t index) override;
    void run_ended(const run_outcome& outcome) override;

private:
    void set_status(std::string text);
    // What the status line adds after the run's count: the converted
    // sources that held fewer samples than their headers state.
    std::string cut_short_note() const;

    window_surface& surface_;
    // The window's own check before the run's reports the run as started
    // already, so that a long header read shows with "Stop it".
    bool started_ = false;
    std::string status_;
    std::size_t list_index_ = 0;
    scan_status header_scan_;
    const std::vector<run_entry>* entries_ = nullptr; // the run's, checked by it
    // The converted sources cut short, in the run's order: path, bytes the
    // file holds, bytes its header states.
    struct cut_short {
        std::string path;
        std::int64_t held_bytes = 0;
        std::int64_t stated_bytes = 0;
    };
    std::vector<cut_short> cut_short_;
};

enum class doit_result {
    check_failed, // a check's message box was shown; nothing was touched
    finished,     // every entry converted
    stopped,      // "Stop it" ended the run after a block
};

// "Do it": the checks, then every entry of settings.src_files in order.
// A failed run has shown the window ready again; its error is thrown for
// the window to show in its box.
doit_result run_conversion(const run_settings& settings, window_surface& surface);

} // namespace sonmira
