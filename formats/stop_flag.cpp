/*
 * Defines the one stop flag, of a type signal handlers may set.
 */
#include "stop_flag.h"

namespace sonmira {

volatile std::sig_atomic_t stop_requested = 0;

} // namespace sonmira
