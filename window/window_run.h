#pragma once

#include "doit_run.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <string>

namespace sonmira {

class TForm1;

// The main window as a run sees it: status line, captions, progress bar,
// the setting controls and the event processing between blocks.
//
// A run steps the bar and sets the "Do it" caption after every block. During
// a run the window keeps those values and shows them, and handles the
// user's clicks, only every event_interval: drawing after every block would
// cost the run more than the block's work. Outside a run they show at once.
class window_run final : public window_surface {
  public:
    // Often enough for a smooth bar and a prompt "Stop it".
    static constexpr std::chrono::milliseconds default_event_interval{30};

    explicit window_run(TForm1& form) : form_(form) {}

    void message_box(const std::string& text, const std::string& title) override;
    void set_status_text(const std::string& text) override;
    void set_bye_caption(const std::string& caption) override;
    void set_doit_caption(const std::string& caption) override;
    void set_progress_max(std::int64_t maximum) override;
    void step_progress(std::int64_t step) override;
    void reset_progress() override;
    // Handles the waiting events when event_interval has passed since it
    // last did, or when it has not done so yet in this run.
    void process_events() override;
    void set_controls_enabled(bool enabled) override;
    void set_dest_path(const std::string& text) override;

    // Around a run: the first block of a run is shown at once, and the last
    // values of a run are shown when it ends.
    void start_run();
    void end_run();

    void set_event_interval(std::chrono::milliseconds interval) { event_interval_ = interval; }

  private:
    // Puts the values of the bar and the caption into their controls.
    void show_progress();
    void show_unless_running();

    TForm1& form_;
    std::int64_t maximum_bytes_ = 0;
    std::int64_t position_bytes_ = 0;
    std::string doit_caption_;
    bool doit_caption_pending_ = false;
    bool in_run_ = false;
    std::chrono::milliseconds event_interval_ = default_event_interval;
    QElapsedTimer since_events_;
};

} // namespace sonmira
