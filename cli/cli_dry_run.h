#pragma once

#include "cli_entries.h"
#include "run_entries.h"

#include <string>

namespace sonmira {

// One line of a dry run for a checked entry: its source(s) with what was
// found or given (type, bits, channels, rate, byte order, duration), then
// its output(s) with their format. settings: those of the entry's first file.
std::string describe_entry(const run_entry& entry, const file_settings& settings);

} // namespace sonmira
