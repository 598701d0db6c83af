#pragma once

#include "guess.h"

#include <string>

namespace sonmira {

// The status note after "done: " that tells what Guess found.
std::string guess_note(const guess_result& guessed);
// The box's text for a header without its format description.
std::string no_format_text(const guess_result& guessed);

} // namespace sonmira
