#pragma once

#include "run_entries.h"
#include "run_settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

class run_window;

// The sample rate a rate text stands for: a whole decimal number from 1 to
// 2147483647, as typed; anything else is no rate.
std::optional<std::int32_t> rate_from_text(const std::string& text);

// "Do it": the checks, then every entry of settings.src_files in order.
// On an error the run closes its streams, removes the unfinished outputs,
// restores the window to Ready and rethrows the sonmira_error for the front
// end to show.
run_result run_conversion(const run_settings& settings, run_window& window);

} // namespace sonmira
