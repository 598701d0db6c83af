#pragma once

#include "cli_options.h"
#include "guess.h"
#include "run_settings.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace sonmira {

inline constexpr int exit_finished = 0;
inline constexpr int exit_error = 1;        // a file could not be read or written
inline constexpr int exit_usage = 2;        // bad usage, or a check of the run failed
inline constexpr int exit_interrupted = 130; // stopped by SIGINT, as shells report it

// True when a setting is left to Guess on the first file.
bool needs_guess(const cli_options& options);

// The run's settings: the options given, then what Guess set (guess may be
// null), then the defaults the window's interlocks would choose.
run_settings settings_for(const cli_options& options, const guess_result* guess);

// Parses args (without the program name), guesses, runs, and returns the
// exit status. Status lines go to out, messages to err; with progress_line
// a live line is redrawn in place on err. Signals are main's business.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool progress_line);

} // namespace sonmira
