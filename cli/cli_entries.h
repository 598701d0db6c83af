#pragma once

#include "cli_options.h"
#include "conversion.h"
#include "guess.h"
#include "run_entries.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira {

// One FILE of the call and what is known of it.
struct file_settings {
    std::string path;
    conversion_request request;
    std::string extension;
    // Ends in '/', or empty for a bare name's own; a list of files of one
    // directory shares it.
    shared_value<std::string> dest_dir;
};

// True when a setting is left to Guess on each file.
bool needs_guess(const cli_options& options);

// One FILE's settings: the options given, then what Guess on it found
// (guess may be null), then the defaults the interlocks choose. dest_dir
// is the --out directory or the file's own.
file_settings settings_for(const cli_options& options, const std::string& file,
                           const guess_result* guess);

// A header Guess recognised but could not read as samples we convert (no
// format description, a codec, float, more channels): the engine's checks
// say why, with the file's own reason.
bool left_to_engine(const file_settings& file, const guess_result* guess);
// The engine's refusal of a file that left_to_engine: throws its
// sonmira_error (returns only if the file reads well after all).
void refuse_like_the_engine(const file_settings& file, const source_reading_options& reading = {});

// The call refused before anything is opened for writing. Each line goes to
// stderr after the program's name; the status is exit_usage.
class call_refused : public std::runtime_error {
public:
    explicit call_refused(std::vector<std::string> lines)
        : std::runtime_error(lines.empty() ? std::string() : lines.front()),
          lines_(std::move(lines)) {}
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Refusals on the options alone: an --order the output container fixes
// otherwise, -o beside --out or --ext.
void check_options(const cli_options& options);
// Without --type, an -o whose extension names a container (x.aif) gives
// the outputs' type; a --type that differs from it, or a name of a
// container the program only reads (.au), is refused.
void take_type_from_output_name(cli_options& options);
// The refusal of an explicit --channels that the file's source layout rules out.
void check_channels_allowed(const cli_options& options, const file_settings& file);
// A --channel-order given empty, refused with the channels the file has
// (the engine refuses a channel it does not have). After check_file.
void check_channel_list(const cli_options& options, const file_settings& file);
// The setting a file lacks, with the option that answers it.
void check_file(const file_settings& file);
// --skip for a FILE that is not taken as raw PCM: a header locates its
// own samples.
void check_skip(const cli_options& options, const file_settings& file);
// A join of FILEs that make no whole groups, refused for the whole call.
void check_join_groups(const std::deque<file_settings>& files);

// The entries of the call, one per FILE (a join: per group, in order), each
// with its own conversion, its outputs next to its source unless --out or
// -o says otherwise. files[i] holds the settings of options.files[i]. A
// group whose files differ in bits or encoding is refused (refusals), an
// -o for a call that does not make exactly one output file refuses the call.
struct call_plan {
    std::vector<run_entry> entries;
    // The settings of each entry's first file: what the entry was built
    // from. Only the dry run describes every entry by them: a run keeps
    // the first entry's alone, so that a long list holds no second copy.
    std::vector<file_settings> settings;
    // The refusals by the plan itself, in lines, each with its entry's
    // index, in the entries' order: those that pass take no room.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> refusals;
};
// Takes the files' settings up as it goes, a few at a time from the front,
// so that a long list is not held twice, as settings and as entries.
call_plan plan_call(const cli_options& options, std::deque<file_settings> files);

} // namespace sonmira
