#pragma once

#include <csignal>

namespace sonmira {

// Set by "Stop it" (or a signal in the CLI), read after every block and
// every file, and by the long scans of a damaged header; cleared by the run
// when it ends after a stop or an error.
extern volatile std::sig_atomic_t stop_requested;

} // namespace sonmira
