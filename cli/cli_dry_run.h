#pragma once

#include "run_entries.h"
#include "run_settings.h"

#include <string>

namespace sonmira {

// One line of a dry run for a checked entry: its source(s) with what was
// found or given (type, bits, channels, rate, byte order, duration), then
// its output(s) with their format. settings: those of the entry's first file.
std::string describe_entry(const run_entry& entry, const run_settings& settings);

} // namespace sonmira
