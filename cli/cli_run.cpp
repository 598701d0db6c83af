#include "cli_run.h"

#include "cli_dry_run.h"
#include "cli_messages.h"
#include "cli_window.h"
#include "run_entries.h"
#include "sonmira_error.h"

#include <optional>
#include <ostream>

#ifndef SONMIRA_VERSION
#define SONMIRA_VERSION "unknown"
#endif

namespace sonmira {

volatile std::sig_atomic_t stop_signal = 0;

int exit_status_for_stop() {
    return 128 + (stop_signal != 0 ? stop_signal : SIGINT);
}

namespace {

constexpr std::string_view program_name = "sonmira-cli";
constexpr std::string_view help_hint = "Try 'sonmira-cli --help' for more information.";

// A stop before the run: nothing was written, nothing is said.
struct stopped_early {};

void stop_point() {
    if (stop_requested) throw stopped_early{};
}

// Each FILE on its own: its Guess (when a setting is left to it), then its
// settings. A file Guess could not read as convertible samples is refused
// here, by the engine's own checks.
std::vector<file_settings> settings_of_files(const cli_options& options) {
    std::vector<file_settings> files;
    files.reserve(options.files.size());
    const bool guessing = needs_guess(options);
    for (const std::string& path : options.files) {
        stop_point();
        std::optional<guess_result> guess;
        if (guessing) guess = guess_source(path);
        const guess_result* guessed = guess ? &*guess : nullptr;
        file_settings settings = settings_for(options, path, guessed);
        if (left_to_engine(settings, guessed)) refuse_like_the_engine(settings);
        files.push_back(std::move(settings));
    }
    stop_point();
    return files;
}

// What the settings asked of a source the engine found not matching them.
std::string asked_of(const call_plan& plan, const std::string& path) {
    for (const run_entry& entry : plan.entries) {
        for (const std::string& source : entry.sources) {
            if (source != path) continue;
            const std::uint16_t channels = channels_of(entry.how.src_layout);
            std::string asked = " (" + std::to_string(entry.how.src_format.bits) + " bits";
            if (channels != 0) asked += channels == 1 ? ", 1 channel" : ", 2 channels";
            return asked + ")";
        }
    }
    return {};
}

std::string summary_of(const run_outcome& outcome) {
    if (outcome.result == run_result::stopped)
        return "user interruption, " + std::to_string(outcome.files_done) +
               " file(s) completely processed";
    return "finished: " + std::to_string(outcome.files_done) + " file(s) processed";
}

void say_error(std::ostream& err, const sonmira_error& error, const call_plan* plan) {
    std::string text = error_text(error);
    if (error.kind() == error_kind::format_mismatch && plan != nullptr)
        text += asked_of(*plan, error.path());
    err << program_name << ": " << text << '\n';
}

} // namespace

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

    call_plan plan;
    try {
        check_options(options);
        const std::vector<file_settings> files = settings_of_files(options);
        for (const file_settings& file : files)
            check_channels_allowed(options, file);
        for (const file_settings& file : files)
            check_file(file, files.size());
        plan = plan_call(options, files);
        stop_point();

        if (options.dry_run) {
            check_entries(plan.entries);
            if (!options.quiet)
                for (std::size_t i = 0; i < plan.entries.size(); ++i)
                    out << describe_entry(plan.entries[i], plan.settings[i]) << '\n';
            out.flush();
            return exit_finished;
        }

        cli_window window(out, err, options.quiet, progress_line && !options.quiet, plan.entries);
        const run_outcome outcome = run_entries(plan.entries, window);
        if (outcome.error) throw *outcome.error;
        if (!options.quiet) out << summary_of(outcome) << std::endl;
        return outcome.result == run_result::stopped ? exit_status_for_stop() : exit_finished;
    } catch (const stopped_early&) {
        return exit_status_for_stop();
    } catch (const call_refused& refusal) {
        for (const std::string& line : refusal.lines())
            err << program_name << ": " << line << '\n';
        return exit_usage;
    } catch (const sonmira_error& error) {
        // A stop that came while a damaged header was searched is a stop.
        if (error.kind() == error_kind::interrupted) return exit_status_for_stop();
        say_error(err, error, &plan);
        return exit_error;
    } catch (const std::exception& error) {
        // Unexpected, but still worth a message rather than an abort.
        err << program_name << ": " << error.what() << '\n';
        return exit_error;
    }
}

} // namespace sonmira
