#pragma once

#include "cli_entries.h"
#include "cli_options.h"

#include <csignal>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace sonmira {

inline constexpr int exit_finished = 0;
inline constexpr int exit_error = 1; // a file could not be read or written
inline constexpr int exit_usage = 2; // bad usage, or a check of the call failed

// The signal that asked for a stop (SIGINT, SIGTERM, SIGHUP), 0 for none;
// main's handler sets it together with stop_requested.
extern volatile std::sig_atomic_t stop_signal;
// The exit status of a stopped call: 128 + the signal, as shells report it
// (130 when the stop came without one).
int exit_status_for_stop();

// Parses args (without the program name), guesses each file, checks the
// whole call, runs it, and returns the exit status. Lines for finished
// entries and the final text go to out, messages to err; with
// progress_line a live line is redrawn in place on err, fitted to the
// columns the terminal has when it is drawn (80 where none are given).
// Installing the signal handlers is main's business.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool progress_line, std::function<int()> columns = {});

} // namespace sonmira
