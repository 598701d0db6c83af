#pragma once

#include "run_settings.h"

namespace sonmira {

class run_window;

enum class run_result {
    check_failed, // a check's message box was shown; nothing was touched
    finished,     // every entry converted
    stopped,      // "Stop it" ended the run after a block
};

// "Do it": the checks, then every entry of settings.src_files in order.
// On an error the run closes its streams, removes the unfinished outputs,
// restores the window to Ready and rethrows the sonmira_error for the front
// end to show.
run_result run_conversion(const run_settings& settings, run_window& window);

} // namespace sonmira
