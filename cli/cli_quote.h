#pragma once

#include <string>
#include <string_view>

namespace sonmira {

// How the terminal is shown a name, or a text taken from inside a file:
// where every byte is printable UTF-8, as it is (bare) or in single quotes
// (quoted); otherwise as the shell's $'...' with every control character
// and every byte outside UTF-8 escaped, as GNU ls does, so that no name
// can move the cursor, recolour the screen or break a line in two, and the
// text shown can be pasted back into a shell.
enum class quoting { bare, quoted };
std::string terminal_text(std::string_view text, quoting style);

inline std::string shown(std::string_view text) {
    return terminal_text(text, quoting::bare);
}
inline std::string shell_quoted(std::string_view text) {
    return terminal_text(text, quoting::quoted);
}

} // namespace sonmira
