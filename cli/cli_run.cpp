#include "cli_run.h"

#include "conversion_run.h"
#include "run_window.h"
#include "sonmira_error.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>

#ifndef SONMIRA_VERSION
#define SONMIRA_VERSION "unknown"
#endif

namespace sonmira {

namespace {

constexpr std::string_view program_name = "sonmira-cli";
constexpr std::string_view help_hint = "Try 'sonmira-cli --help' for more information.";

// The option that answers each check of the run, for a second line under
// its message; the window's texts speak of controls a terminal lacks.
std::string_view option_for_check(std::string_view message) {
    const struct {
        std::string_view message;
        std::string_view option;
    } hints[] = {
        {"please select a bitrate", "--bits 16|24"},
        {"please enter a samplerate", "--rate N"},
        {"please select an output type", "--type raw|wav|aiff"},
        {"please select mono or stereo", "--channels mono|dualmono|stereo|stereo-rl"},
        {"please select Big- or LittleEndian", "--src-order and --order big|little"},
        {"please select a source type", "--src-type raw|wav|aiff"},
        {"please select an output directory", "--out DIR"},
    };
    for (const auto& hint : hints)
        if (hint.message == message) return hint.option;
    return {};
}

// The run's window on a terminal: status texts become lines on stdout, a
// check's box a message on stderr, and the progress bar an optional line on
// stderr that is redrawn in place.
class cli_window : public run_window {
public:
    cli_window(std::ostream& out, std::ostream& err, bool quiet, bool progress_line,
               std::size_t file_count)
        : out_(out), err_(err), quiet_(quiet), progress_line_(progress_line && !quiet),
          file_count_(file_count), started_(clock::now()) {}

    void message_box(const std::string& text, const std::string& /*title*/) override {
        clear_progress();
        err_ << program_name << ": " << text << '\n';
        const std::string_view option = option_for_check(text);
        if (!option.empty()) err_ << program_name << ": set it with " << option << '\n';
        err_.flush();
    }

    std::string status_text() override { return status_; }

    void set_status_text(const std::string& text) override {
        status_ = text;
        if (quiet_) return;
        clear_progress();
        // Flushed line by line: scripts read these while the run goes on.
        out_ << text << std::endl;
    }

    void set_bye_caption(const std::string&) override {}

    void set_doit_caption(const std::string& caption) override {
        // "N: bytes to go" during a transfer; N is the 1-based list entry.
        const auto colon = caption.find(':');
        if (colon == std::string::npos || colon == 0) return;
        int entry = 0;
        for (std::size_t i = 0; i < colon; ++i) {
            if (caption[i] < '0' || caption[i] > '9') return;
            entry = entry * 10 + (caption[i] - '0');
        }
        entry_ = entry;
    }

    void set_progress_max(std::int64_t maximum) override {
        maximum_ = maximum < 0 ? 0 : maximum;
        position_ = 0;
    }

    void step_progress(std::int64_t step) override {
        const std::int64_t before = position_;
        position_ += step;
        if (position_ < 0) position_ = 0;
        if (position_ > maximum_) position_ = maximum_;
        done_bytes_ += position_ - before;
    }

    std::int64_t progress_position() override { return position_; }
    void reset_progress() override { position_ = 0; }

    void process_events() override {
        if (!progress_line_) return;
        const auto now = clock::now();
        if (drawn_ && now - last_drawn_ < redraw_interval) return;
        last_drawn_ = now;
        draw_progress(now);
    }

    void set_controls_enabled(bool) override {}
    void set_dest_path(const std::string&) override {}

    // Leaves the terminal line empty for what is printed next.
    void clear_progress() {
        if (!drawn_) return;
        err_ << "\r\033[K";
        err_.flush();
        drawn_ = false;
    }

private:
    using clock = std::chrono::steady_clock;
    static constexpr auto redraw_interval = std::chrono::milliseconds(100);

    void draw_progress(clock::time_point now) {
        constexpr double mib = 1024.0 * 1024.0;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double done_mib = static_cast<double>(done_bytes_) / mib;
        const double rate_mib_s = seconds > 0 ? done_mib / seconds : 0.0;
        char line[128];
        std::snprintf(line, sizeof line, "\rfile %d/%zu  %.1f MiB  %.1f MiB/s\033[K", entry_,
                      file_count_, done_mib, rate_mib_s);
        err_ << line;
        err_.flush();
        drawn_ = true;
    }

    std::ostream& out_;
    std::ostream& err_;
    bool quiet_;
    bool progress_line_;
    std::size_t file_count_;
    std::string status_;
    std::int64_t maximum_ = 0;
    std::int64_t position_ = 0;
    std::int64_t done_bytes_ = 0; // over the whole run, bytes of one input
    int entry_ = 0;
    clock::time_point started_;
    clock::time_point last_drawn_{};
    bool drawn_ = false;
};

// The window puts the directory of the list's first entry into dest_path:
// everything up to and including its last separator.
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

// The extension that choosing the output type puts in the box; ".pcm" is
// what the box holds before any type is chosen.
std::string extension_for(int dst_type) {
    switch (dst_type) {
    case 1: return ".wav";
    case 2: return ".aif";
    default: return ".pcm";
    }
}

// src_mostClick: a mono source gives a mono output, dual mono and stereo a
// "Stereo L/R" one (which is a join for dual mono).
int dst_most_for(int src_most) {
    switch (src_most) {
    case 0: return 0;
    case 1:
    case 2: return 2;
    default: return -1;
    }
}

// dst_typeClick: WAV is little-endian, AIFF big-endian; raw keeps the
// source's order, so a raw output is a plain copy unless asked otherwise.
int dst_byteord_for(int dst_type, int src_byteord) {
    switch (dst_type) {
    case 0: return src_byteord;
    case 1: return 1;
    case 2: return 0;
    default: return -1;
    }
}

std::string rate_text_from(const guess_result& guess) {
    if (guess.dst_srate && *guess.dst_srate == 0) return "44100";
    if (guess.dst_srate && *guess.dst_srate == 1) return "48000";
    if (guess.dst_srate_text) return *guess.dst_srate_text;
    return {};
}

} // namespace

bool needs_guess(const cli_options& options) {
    const bool rate_needed = !options.rate_hz_text && options.dst_type.value_or(-1) != 0;
    return !options.src_type || !options.src_most || !options.bitrate || !options.src_byteord ||
           rate_needed;
}

run_settings settings_for(const cli_options& options, const guess_result* guess) {
    const auto guessed = [guess](std::optional<int> guess_result::*field) {
        return guess != nullptr ? (guess->*field).value_or(-1) : -1;
    };
    run_settings settings;
    settings.src_type = options.src_type.value_or(guessed(&guess_result::src_type));
    settings.src_most = options.src_most.value_or(guessed(&guess_result::src_most));
    settings.bitrate = options.bitrate.value_or(guessed(&guess_result::bitrate));
    settings.src_byteord = options.src_byteord.value_or(guessed(&guess_result::src_byteord));

    settings.dst_type = options.dst_type.value_or(-1);
    settings.dst_most = options.dst_most.value_or(dst_most_for(settings.src_most));
    settings.dst_byteord =
        options.dst_byteord.value_or(dst_byteord_for(settings.dst_type, settings.src_byteord));
    if (options.rate_hz_text) settings.dst_srate = *options.rate_hz_text;
    else if (guess != nullptr) settings.dst_srate = rate_text_from(*guess);
    settings.extension = options.extension.value_or(extension_for(settings.dst_type));

    settings.src_files = options.files;
    if (options.out_dir) settings.dest_path = *options.out_dir;
    else if (!options.files.empty()) settings.dest_path = directory_of(options.files.front());
    return settings;
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool progress_line) {
    cli_options options;
    try {
        options = parse_options(args);
    } catch (const usage_error& error) {
        err << program_name << ": " << error.what() << '\n' << help_hint << '\n';
        return exit_usage;
    }
    if (options.help) {
        out << usage_text();
        return exit_finished;
    }
    if (options.version) {
        out << program_name << ' ' << SONMIRA_VERSION << '\n';
        return exit_finished;
    }

    cli_window window(out, err, options.quiet, progress_line, options.files.size());
    try {
        std::optional<guess_result> guess;
        if (needs_guess(options)) {
            guess = guess_source(options.files.front());
            if (guess->error_message) {
                // The window's box: nothing is taken from the file, and the
                // run's checks then name what is missing.
                err << program_name << ": " << *guess->error_message << ' '
                    << options.files.front() << '\n';
                guess.reset();
            } else {
                window.set_status_text("done: " + guess->note);
            }
        }
        const run_result result = run_conversion(settings_for(options, guess ? &*guess : nullptr),
                                                 window);
        window.clear_progress();
        switch (result) {
        case run_result::finished: return exit_finished;
        case run_result::stopped: return exit_interrupted;
        case run_result::check_failed: return exit_usage;
        }
        return exit_error;
    } catch (const std::exception& error) {
        // sonmira_error carries the user-facing text; anything else is
        // unexpected but still deserves a message rather than an abort.
        window.clear_progress();
        err << program_name << ": " << error.what() << '\n';
        return exit_error;
    }
}

} // namespace sonmira
