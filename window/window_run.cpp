#include "window_run.h"

#include "sonmira1.h"
#include "toolkit.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace sonmira {

void window_run::message_box(const std::string& text, const std::string& title) {
    form_.boxes().message_box(&form_, QString::fromStdString(text), QString::fromStdString(title));
}

void window_run::set_status_text(const std::string& text) {
    form_.StatusBar->setText(QString::fromStdString(text));
}

void window_run::set_bye_caption(const std::string& caption) {
    form_.bye->setText(QString::fromStdString(caption));
}

void window_run::set_doit_caption(const std::string& caption) {
    doit_caption_ = caption;
    doit_caption_pending_ = true;
    show_unless_running();
}

void window_run::set_progress_max(std::int64_t maximum) {
    // A bar cannot go below its minimum of 0.
    maximum_bytes_ = std::max<std::int64_t>(maximum, 0);
    position_bytes_ = std::min(position_bytes_, maximum_bytes_);
    show_unless_running();
}

void window_run::step_progress(std::int64_t step) {
    position_bytes_ = std::clamp<std::int64_t>(position_bytes_ + step, 0, maximum_bytes_);
    show_unless_running();
}

void window_run::reset_progress() {
    position_bytes_ = 0;
    show_unless_running();
}

void window_run::show_unless_running() {
    if (!in_run_) show_progress();
}

void window_run::show_progress() {
    if (doit_caption_pending_) {
        form_.doit->setText(QString::fromStdString(doit_caption_));
        doit_caption_pending_ = false;
    }
    // The bar counts in int; files beyond that range are shown in units of
    // 2, 4, 8 ... bytes, which keeps the proportion exact enough to see.
    int shift = 0;
    while ((maximum_bytes_ >> shift) > INT_MAX)
        ++shift;
    // A range of 0..0 would turn the bar into a busy indicator.
    form_.ProgressBar1->setRange(0, std::max(1, static_cast<int>(maximum_bytes_ >> shift)));
    form_.ProgressBar1->setValue(static_cast<int>(position_bytes_ >> shift));
}

void window_run::process_events() {
    if (since_events_.isValid() &&
        std::chrono::milliseconds(since_events_.elapsed()) < event_interval_)
        return;
    show_progress();
    process_pending_events();
    // Counted from the end, so that a slow repaint cannot take every block.
    since_events_.start();
}

void window_run::start_run() {
    in_run_ = true;
    since_events_.invalidate();
}

void window_run::end_run() {
    in_run_ = false;
    show_progress();
}

void window_run::set_controls_enabled(bool enabled) {
    form_.set_controls_enabled(enabled);
    // Switching the controls off took the focus from "Do it"; "Stop it" is
    // then one key away.
    if (!enabled && form_.focusWidget() == nullptr) form_.bye->setFocus();
}

void window_run::set_dest_path(const std::string& text) {
    form_.dest_path->setText(QString::fromStdString(text));
}

} // namespace sonmira
