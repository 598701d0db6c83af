#pragma once

#include "cli_entries.h"
#include "cli_options.h"
#include "content_guess.h"

#include <optional>
#include <string>

namespace sonmira {

// Guess by content in the CLI's words: a raw FILE whose bits, byte order
// or channels are not known is listened to, when a refusal can name what
// it sounds like, or when --guess content asks for its reading to be
// taken. Never otherwise: a run takes a content guess only when asked.

// A FILE read as raw samples from a file (a stream cannot be read twice),
// whose bits, byte order or channels are still to be told.
bool content_guess_helps(const file_settings& file, const guess_result* guess);

// The line a refusal of the FILE's missing settings adds: the clear best
// reading and the options that take it ("it looks like 16-bit signed
// little-endian stereo: --bits 16 --src-order little --src-channels
// stereo"), or none.
std::optional<std::string> content_hint(const cli_options& options, const file_settings& file);

// --guess content: the FILE's settings with its clear best reading taken
// for what the options leave open. Returns what was taken, for stderr and
// -n. Throws call_refused naming the two best readings when none is clear.
std::string take_content_guess(const cli_options& options, file_settings& file,
                               const guess_result* guess);

} // namespace sonmira
