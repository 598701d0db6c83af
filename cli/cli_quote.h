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
// A file name in a list (quoting::name) is shown as `ls
// --quoting-style=shell-escape` shows it: bare while a shell would read it
// as it is, in single quotes where a blank or a character the shell acts on
// would make it something else.
enum class quoting { bare, quoted, name };
std::string terminal_text(std::string_view text, quoting style);

inline std::string shown(std::string_view text) {
    return terminal_text(text, quoting::bare);
}
inline std::string shell_quoted(std::string_view text) {
    return terminal_text(text, quoting::quoted);
}
inline std::string shown_name(std::string_view name) {
    return terminal_text(name, quoting::name);
}

} // namespace sonmira
