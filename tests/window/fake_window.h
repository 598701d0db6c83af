#pragma once

#include "doit_run.h"
#include "run_settings.h"
#include "error_texts.h"
#include "sonmira_error.h"
#include "doit_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sonmira::test {

// Records every call a run makes, in order, as "what:argument".
class fake_window : public window_surface {
public:
    std::vector<std::string> calls;
    std::string status;
    std::int64_t progress_max = 0;
    std::int64_t progress = 0;
    // Runs inside process_events, after the call was recorded.
    std::function<void()> on_events;

    void message_box(const std::string& text, const std::string& title) override {
        calls.push_back("message:" + text + "|" + title);
    }
    void set_status_text(const std::string& text) override {
        status = text;
        calls.push_back("status:" + text);
    }
    void set_bye_caption(const std::string& caption) override { calls.push_back("bye:" + caption); }
    void set_doit_caption(const std::string& caption) override {
        calls.push_back("doit:" + caption);
    }
    void set_progress_max(std::int64_t maximum) override {
        progress_max = maximum;
        calls.push_back("max:" + std::to_string(maximum));
    }
    void step_progress(std::int64_t step) override {
        progress = std::clamp<std::int64_t>(progress + step, 0, progress_max);
        calls.push_back("step:" + std::to_string(step));
    }
    void reset_progress() override {
        progress = 0;
        calls.push_back("reset");
    }
    void process_events() override {
        calls.push_back("events");
        if (on_events) on_events();
    }
    void set_controls_enabled(bool enabled) override {
        calls.push_back(enabled ? "controls:on" : "controls:off");
    }
    void set_dest_path(const std::string& text) override { calls.push_back("dest:" + text); }

    // The recorded calls that begin with prefix, prefix removed.
    std::vector<std::string> calls_of(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& call : calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call.substr(prefix.size()));
        return found;
    }
    // The last n calls.
    std::vector<std::string> last_calls(std::size_t n) const {
        const std::size_t from = calls.size() > n ? calls.size() - n : 0;
        return {calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end()};
    }
};

// A run with every choice made: 16-bit mono raw PCM, big-endian in and out,
// outputs with the extension ".out" into dest.
inline run_settings raw_settings(const std::string& dest, std::vector<std::string> files) {
    run_settings settings;
    settings.bitrate = 0;
    settings.dst_type = 0;
    settings.dst_most = 0;
    settings.src_most = 0;
    settings.src_byteord = 0;
    settings.dst_byteord = 0;
    settings.src_type = 0;
    settings.src_files = std::move(files);
    settings.dest_path = dest;
    settings.extension = ".out";
    return settings;
}

// A window text of a file error: template with "%s" for the file.
inline std::string format_message(const std::string& message_template, const std::string& path) {
    std::string text = message_template;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// The names of the files in a directory.
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs and returns the message of the sonmira_error the run must end with.
inline std::string run_expecting_error(const run_settings& settings, fake_window& window) {
    try {
        run_conversion(settings, window);
    } catch (const sonmira_error& error) {
        return window_error_text(error);
    }
    ADD_FAILURE() << "the run ended without an error";
    return {};
}

} // namespace sonmira::test
