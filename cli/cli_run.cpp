#include "cli_run.h"

#include "cli_content.h"
#include "cli_dry_run.h"
#include "cli_file_list.h"
#include "cli_messages.h"
#include "cli_words.h"
#include "cli_quote.h"
#include "cli_status.h"
#include "file_stream.h"
#include "output_file.h"
#include "run_entries.h"
#include "sonmira_error.h"
#include "source_reader.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SONMIRA_VERSION
#define SONMIRA_VERSION "unknown"
#endif

namespace sonmira {

volatile std::sig_atomic_t stop_signal = 0;

int exit_status_for_stop() {
    return 128 + (stop_signal != 0 ? stop_signal : SIGINT);
}

namespace {

constexpr std::string_view help_hint = "Try 'sonmira-cli --help' for more information.";

// A stop before the run: nothing was written, nothing is said.
struct stopped_early {};

void stop_point() {
    if (stop_requested) throw stopped_early{};
}

// Why an entry (or a FILE of it) is refused, in lines for stderr, and the
// exit status it stands for.
struct refusal {
    std::vector<std::string> lines;
    int status = exit_error;
};
// The refusals among a long list, each with its place (a FILE's, an
// entry's), in the list's order: the places that pass take no room.
using refusals_by_place = std::vector<std::pair<std::size_t, refusal>>;
const refusal* refusal_at(const refusals_by_place& refusals, std::size_t place) {
    const auto found = std::lower_bound(
        refusals.begin(), refusals.end(), place,
        [](const std::pair<std::size_t, refusal>& r, std::size_t at) { return r.first < at; });
    return found != refusals.end() && found->first == place ? &found->second : nullptr;
}

// Each FILE on its own: its Guess (when a setting is left to it), its
// settings and their checks. A file Guess could not read as convertible
// samples is refused here, by the engine's own checks.
// Each source's header is read once per call: Guess's reading is kept in
// `reading` for the checks and the run, which read only a source changed since.
// What a content guess took of a FILE, by its path, for stderr and -n.
using content_notes = std::map<std::string, std::string>;

void settle_file(const cli_options& options, const std::string& path,
                 std::deque<file_settings>& files, const source_reading_options& reading,
                 content_notes& notes) {
    // The options alone first: a file whose Guess fails still keeps its
    // place in the groups of a join.
    files.push_back(settings_for(options, path, nullptr));
    std::optional<guess_result> guess;
    if (needs_guess(options)) {
        file_stream source = file_stream::open_read(path);
        source_reading read = read_source(source, [&](std::int64_t done, std::int64_t total) {
            reading.progress(path, done, total);
        });
        source.close();
        // The size tells a raw file's bits and channels by its samples
        // alone: those after the bytes --skip leaves out.
        const std::int64_t size_bytes = read.header.size_bytes;
        if (size_bytes != unknown_size)
            read.header.size_bytes = std::max<std::int64_t>(size_bytes - options.skip_bytes, 0);
        guess = guess_from_header(read.header, path);
        read.header.size_bytes = size_bytes;
        reading.known->insert_or_assign(path, std::move(read));
        // A stream has no size to tell its bits or channels by: what it
        // does not say in a header must be given.
        if (path == standard_stream_name && guess->found == container::raw) {
            guess->bits.reset();
            guess->layout.reset();
        }
    }
    const guess_result* guessed = guess ? &*guess : nullptr;
    if (guessed != nullptr) files.back() = settings_for(options, path, guessed);
    // Files of one directory (or of one --out) hold its name once.
    if (files.size() > 1 && *files[files.size() - 2].dest_dir == *files.back().dest_dir)
        files.back().dest_dir = files[files.size() - 2].dest_dir;
    // FLAC, MP3 and the like are never guessed into raw noise; the user's
    // own --src-type raw still takes them as they are.
    if (guessed != nullptr && !guessed->foreign_container.empty() && !options.src_type)
        throw sonmira_error(error_kind::not_pcm_audio, path, 0, guessed->foreign_container);
    if (left_to_engine(files.back(), guessed)) refuse_like_the_engine(files.back(), reading);
    const bool listen = content_guess_helps(files.back(), guessed);
    if (listen && options.guess_content)
        notes[path] = take_content_guess(options, files.back(), guessed);
    check_channels_allowed(options, files.back());
    try {
        check_file(files.back());
    } catch (const call_refused& refused) {
        // Settings the file's size left open: say what its samples sound like.
        if (!listen || options.guess_content) throw;
        std::vector<std::string> lines = refused.lines();
        if (const std::optional<std::string> hint = content_hint(options, files.back()))
            lines.push_back(*hint);
        throw call_refused(std::move(lines));
    }
    check_channel_list(options, files.back());
    check_skip(options, files.back());
}

// The content guess notes of an entry's sources.
std::vector<std::string> notes_of(const run_entry& entry, const content_notes& notes) {
    std::vector<std::string> found;
    for (const std::string& source : entry.sources)
        if (const auto note = notes.find(source); note != notes.end()) found.push_back(note->second);
    return found;
}

// A refused entry in the dry run's list.
std::string refused_line(const run_entry& entry, const std::string& reason) {
    std::string line;
    for (std::size_t i = 0; i < entry.sources.size(); ++i)
        line += (i > 0 ? ", " : "") + shown_name(entry.sources[i]);
    return line + ": refused: " + reason;
}

// What the settings asked of a source the engine found not matching them.
std::string asked_of(const call_plan& plan, const std::string& path) {
    for (const run_entry& entry : plan.entries) {
        for (const std::string& source : entry.sources) {
            if (source != path) continue;
            const std::uint16_t channels = expected_channels(entry.how);
            std::string asked = " (" + samples_words(entry.how->src_format);
            if (channels != 0) asked += ", " + channels_words(channels);
            return asked + ")";
        }
    }
    return {};
}

// The FILEs of the call: those given, then those of the --files-from list.
// Standard input can be read once, as a list or as one source.
void gather_files(cli_options& options) {
    if (options.files_from) {
        std::vector<std::string> listed =
            read_file_list(*options.files_from, options.null_separated);
        options.files.insert(options.files.end(), std::make_move_iterator(listed.begin()),
                             std::make_move_iterator(listed.end()));
    }
    const auto readers =
        std::count(options.files.begin(), options.files.end(), std::string(standard_stream_name)) +
        (options.files_from == standard_stream_name ? 1 : 0);
    if (readers > 1) throw call_refused({"standard input ('-') can be read only once in a call"});
    if (options.files.empty())
        throw call_refused({"no input files in " + shell_quoted(*options.files_from)});
}

// Whether an output of the call is the program's standard output: the
// lines for the terminal then go to stderr, not into the data. A name
// that leads there through links (/dev/stdout) leads to the very file
// standard output is: one look at it tells.
bool writes_to_stdout(const call_plan& plan) {
    struct stat standard {};
    const bool have_stdout = ::fstat(STDOUT_FILENO, &standard) == 0;
    for (const run_entry& entry : plan.entries) {
        for (const std::string& output : entry.outputs) {
            if (descriptor_named(output) == STDOUT_FILENO) return true;
            // The check found nothing under its name: it is not a file we hold open.
            if (entry.outputs_new) continue;
            struct stat st {};
            if (have_stdout && ::stat(output.c_str(), &st) == 0 &&
                st.st_dev == standard.st_dev && st.st_ino == standard.st_ino &&
                st.st_rdev == standard.st_rdev)
                return true;
        }
    }
    return false;
}

// A source of the entry holds fewer samples than its header states.
bool entry_cut_short(const run_entry& entry) {
    return std::any_of(entry.data.begin(), entry.data.end(),
                       [](const source_data& data) { return missing_bytes(data) > 0; });
}

// Whether standard output is open on one of the sources (`1<> v.wav`):
// the lines for the terminal would land in its bytes, so they go to
// stderr instead. Only a regular file can be written over.
bool stdout_holds_a_source(const call_plan& plan) {
    struct stat standard {};
    if (::fstat(STDOUT_FILENO, &standard) != 0 || !S_ISREG(standard.st_mode)) return false;
    const file_stream::file_identity id{static_cast<std::uint64_t>(standard.st_dev),
                                        static_cast<std::uint64_t>(standard.st_ino)};
    for (const run_entry& entry : plan.entries)
        for (const source_data& data : entry.data)
            if (data.state.identity == id) return true;
    return false;
}

std::string summary_of(const run_outcome& outcome) {
    if (outcome.result == run_result::stopped)
        return "user interruption, " + std::to_string(outcome.files_done) +
               " file(s) completely processed";
    return "finished: " + std::to_string(outcome.files_done) + " file(s) processed";
}

// The entry of the plan that reads path, if any.
const run_entry* entry_reading(const call_plan& plan, const std::string& path) {
    for (const run_entry& entry : plan.entries)
        if (std::find(entry.sources.begin(), entry.sources.end(), path) != entry.sources.end())
            return &entry;
    return nullptr;
}

std::string worded(const sonmira_error& error, const call_plan* plan) {
    if (error.kind() == error_kind::channel_not_in_source && plan != nullptr)
        if (const run_entry* entry = entry_reading(*plan, error.path()))
            return channel_list_refusal(entry->how->channel_order, error.path(),
                                        static_cast<std::uint16_t>(std::stoi(error.detail())));
    std::string text = error_text(error);
    if (error.kind() == error_kind::format_mismatch && plan != nullptr)
        text += asked_of(*plan, error.path());
    if (error.kind() == error_kind::skip_past_end && plan != nullptr && !plan->settings.empty())
        text = "--skip " + std::to_string(plan->settings.front().request.skip_bytes) + ": " + text;
    return text;
}

void say_error(std::ostream& err, const sonmira_error& error, const call_plan* plan) {
    err << program_name << ": " << worded(error, plan) << '\n';
}

// The refusal of a check that throws, or none.
template <typename Check>
std::optional<refusal> verdict_of(Check&& check, const call_plan* plan) {
    try {
        check();
    } catch (const call_refused& refused) {
        return refusal{refused.lines(), exit_usage};
    } catch (const sonmira_error& error) {
        if (error.kind() == error_kind::interrupted) throw;
        return refusal{{worded(error, plan)}, exit_error};
    }
    return std::nullopt;
}

// The refused entries' verdicts, by entry: their files' own, then the
// plan's, then the engine's checks of those that passed. Fills the
// entries' data.
refusals_by_place verdicts_of(call_plan& plan, refusals_by_place by_file,
                              const source_reading_options& reading, existing_output existing) {
    refusals_by_place verdicts;
    std::vector<std::size_t> passed;
    std::size_t file = 0; // the entry's first FILE
    auto file_refused = by_file.begin();
    auto plan_refused = plan.refusals.begin();
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const std::size_t end = file + plan.entries[i].sources.size();
        std::optional<refusal> verdict;
        for (; file_refused != by_file.end() && file_refused->first < end; ++file_refused)
            if (!verdict) verdict = std::move(file_refused->second);
        if (plan_refused != plan.refusals.end() && plan_refused->first == i) {
            if (!verdict) verdict = refusal{std::move(plan_refused->second), exit_usage};
            ++plan_refused;
        }
        file = end;
        if (verdict) verdicts.emplace_back(i, std::move(*verdict));
    }
    decltype(by_file)().swap(by_file);
    // Where every entry passed so far (the usual case) an entry's place
    // among those checked is its own.
    const bool all = verdicts.empty();
    if (!all)
        for (std::size_t i = 0; i < plan.entries.size(); ++i)
            if (refusal_at(verdicts, i) == nullptr) passed.push_back(i);
    const auto place_of = [&](std::size_t checked) { return all ? checked : passed[checked]; };
    // The check is the last to read the sources: each reading goes once
    // its entry's data are found. Where every entry passed so far (the
    // usual case), they are checked in place, not in a second list.
    source_reading_options last = reading;
    last.keep_readings = false;
    std::vector<run_entry> checked;
    if (!all) {
        checked.reserve(passed.size());
        for (const std::size_t i : passed) checked.push_back(std::move(plan.entries[i]));
    }
    const std::vector<entry_refusal> found =
        check_each_entry(all ? plan.entries : checked, last, existing);
    if (!all)
        for (std::size_t k = 0; k < passed.size(); ++k) plan.entries[passed[k]] = std::move(checked[k]);
    for (const entry_refusal& refused : found)
        verdicts.emplace_back(place_of(refused.entry),
                              refusal{{worded(refused.error, &plan)}, exit_error});
    std::sort(verdicts.begin(), verdicts.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return verdicts;
}

} // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool progress_line, std::function<int()> columns) {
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
    // One line on the terminal, for Guess's long reads and then the run's progress.
    if (!columns) columns = [] { return 80; };
    terminal_line live_line(err, progress_line && !options.quiet ? std::move(columns) : nullptr);
    header_scan_line scan_line(live_line);
    source_readings readings;
    source_reading_options reading;
    reading.known = &readings;
    reading.progress = [&scan_line](const std::string& path, std::int64_t done, std::int64_t total) {
        scan_line.report(path, done, total);
    };
    try {
        gather_files(options);
        take_type_from_output_name(options);
        check_options(options);
        // A deque, which the plan takes up from the front as it goes.
        std::deque<file_settings> files;
        content_notes guessed_notes;
        refusals_by_place by_file;
        for (std::size_t i = 0; i < options.files.size(); ++i) {
            stop_point();
            const std::string& path = options.files[i];
            if (std::optional<refusal> refused = verdict_of(
                    [&] { settle_file(options, path, files, reading, guessed_notes); }, nullptr))
                by_file.emplace_back(i, std::move(*refused));
            // Its settings hold the name from here on: a long list is not
            // held twice while the rest are settled.
            std::string().swap(options.files[i]);
        }
        std::vector<std::string>().swap(options.files);
        stop_point();
        check_join_groups(files);
        // The plan holds all the run needs of each FILE from here on: a
        // long list keeps one copy of it.
        plan = plan_call(options, std::move(files));
        stop_point();
        const refusals_by_place verdicts =
            verdicts_of(plan, std::move(by_file), reading,
                        options.no_clobber ? existing_output::kept : existing_output::replaced);
        scan_line.clear();
        std::ostream& lines = writes_to_stdout(plan) || stdout_holds_a_source(plan) ? err : out;

        int refused_status = exit_finished;
        std::size_t refused = 0;
        for (const auto& [entry, verdict] : verdicts) {
            ++refused;
            refused_status = std::max(refused_status, verdict.status);
            for (const std::string& line : verdict.lines)
                err << program_name << ": " << line << '\n';
        }

        if (options.dry_run) {
            bool cut_short = false;
            for (std::size_t i = 0; i < plan.entries.size(); ++i) {
                if (const refusal* verdict = refusal_at(verdicts, i)) {
                    if (!options.quiet)
                        lines << refused_line(plan.entries[i], verdict->lines.front()) << '\n';
                    continue;
                }
                cut_short = cut_short || entry_cut_short(plan.entries[i]);
                // Each note as the run would say it, and after the entry's
                // line (once, where those lines go to stderr too).
                std::vector<std::string> notes = notes_of(plan.entries[i], guessed_notes);
                for (std::string& note : entry_notes(plan.entries[i])) notes.push_back(std::move(note));
                if (&lines != &err || options.quiet)
                    for (const std::string& note : notes)
                        err << program_name << ": " << note << '\n';
                if (options.quiet) continue;
                lines << describe_entry(plan.entries[i], plan.settings[i]) << '\n';
                for (const std::string& note : notes) lines << note << '\n';
            }
            lines.flush();
            if (options.keep_going && refused != 0) return exit_error;
            if (refused_status == exit_finished && options.strict && cut_short) return exit_error;
            return refused_status;
        }
        if (refused != 0 && !options.keep_going) return refused_status;

        // The entries that passed, in place: the plan keeps them for the
        // wording of the run's errors, and a long list is not copied.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < plan.entries.size(); ++i)
            if (refusal_at(verdicts, i) == nullptr) {
                if (kept != i) plan.entries[kept] = std::move(plan.entries[i]);
                ++kept;
            }
        plan.entries.erase(plan.entries.begin() + static_cast<std::ptrdiff_t>(kept),
                           plan.entries.end());
        decltype(plan.refusals)().swap(plan.refusals);
        std::vector<run_entry>& passing = plan.entries;
        // A reading taken by its sound is said before anything is written.
        for (const run_entry& entry : passing)
            for (const std::string& note : notes_of(entry, guessed_notes))
                err << program_name << ": " << note << '\n';
        cli_status status(lines, err, options.quiet, live_line, passing);
        // Each of them passed check_each_entry a moment ago, data and all.
        const run_outcome outcome = run_entries(passing, status, &readings, true);
        if (outcome.error) throw *outcome.error;
        if (!options.quiet) {
            lines << summary_of(outcome);
            if (options.keep_going) lines << ", " << refused << " refused";
            lines << std::endl;
        }
        if (outcome.result == run_result::stopped) return exit_status_for_stop();
        if (options.strict && (status.saw_stream_cut_short() ||
                               std::any_of(passing.begin(), passing.end(), entry_cut_short)))
            return exit_error;
        return refused != 0 ? exit_error : exit_finished;
    } catch (const stopped_early&) {
        scan_line.clear();
        return exit_status_for_stop();
    } catch (const call_refused& refusal) {
        scan_line.clear();
        for (const std::string& line : refusal.lines())
            err << program_name << ": " << line << '\n';
        return exit_usage;
    } catch (const sonmira_error& error) {
        scan_line.clear();
        // A stop that came while a damaged header was searched is a stop.
        if (error.kind() == error_kind::interrupted) return exit_status_for_stop();
        say_error(err, error, &plan);
        return exit_error;
    } catch (const std::exception& error) {
        // Unexpected, but still worth a message rather than an abort.
        err << program_name << ": " << shown(error.what()) << '\n';
        return exit_error;
    }
}

} // namespace sonmira
