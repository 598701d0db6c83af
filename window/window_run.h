#pragma once

#include "run_window.h"

#include <cstdint>

namespace sonmira {

class TForm1;

// The main window as a run sees it: status line, captions, progress bar,
// the setting controls and the event processing between blocks.
class window_run final : public run_window {
  public:
    explicit window_run(TForm1& form) : form_(form) {}

    void message_box(const std::string& text, const std::string& title) override;
    std::string status_text() override;
    void set_status_text(const std::string& text) override;
    void set_bye_caption(const std::string& caption) override;
    void set_doit_caption(const std::string& caption) override;
    void set_progress_max(std::int64_t maximum) override;
    void step_progress(std::int64_t step) override;
    std::int64_t progress_position() override { return position_bytes_; }
    void reset_progress() override;
    void process_events() override;
    void set_controls_enabled(bool enabled) override;
    void set_dest_path(const std::string& text) override;

  private:
    void show_progress();

    TForm1& form_;
    std::int64_t maximum_bytes_ = 0;
    std::int64_t position_bytes_ = 0;
};

} // namespace sonmira
