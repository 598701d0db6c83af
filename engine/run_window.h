#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonmira {

// What a run needs of the window it runs in. The Qt window, the CLI and
// the tests each implement it.
class run_window {
public:
    virtual ~run_window() = default;

    // A box with one OK button and no icon; returns when it was closed.
    virtual void message_box(const std::string& text, const std::string& title) = 0;
    virtual std::string status_text() = 0;
    virtual void set_status_text(const std::string& text) = 0;
    virtual void set_bye_caption(const std::string& caption) = 0;
    virtual void set_doit_caption(const std::string& caption) = 0;
    // Progress in bytes; the window scales it to whatever its bar can show.
    virtual void set_progress_max(std::int64_t maximum) = 0;
    virtual void step_progress(std::int64_t step) = 0; // position stays within 0..maximum
    virtual std::int64_t progress_position() = 0;
    virtual void reset_progress() = 0; // position 0
    virtual void process_events() = 0;
    virtual void set_controls_enabled(bool enabled) = 0;
    virtual void set_dest_path(const std::string& text) = 0;

    // Entry `index` of the run's list begins, and later has its outputs in
    // place with all its data converted. For front ends that report entries
    // one by one (the terminal); the window shows neither.
    virtual void entry_started(std::size_t /*index*/) {}
    virtual void entry_finished(std::size_t /*index*/) {}
};

} // namespace sonmira
