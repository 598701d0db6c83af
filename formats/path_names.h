#pragma once

#include <string>
#include <string_view>

namespace sonmira {

// A path split at its last '/', the only separator the program knows.
// Nothing here looks at the file system: "a/b" is split the same whether
// b is a file, a directory or nothing at all.

// What follows the last '/': the whole path when it has none.
std::string_view file_name_of(std::string_view path);

// What comes before the file name, its last '/' included: "" for a bare
// name, so that directory_part_of(p) + file_name_of(p) is p.
std::string_view directory_part_of(std::string_view path);

// The directory the file name is in, as a path to open: "." for a bare
// name, "/" for a name in the root.
std::string directory_of(std::string_view path);

// A file name without its last extension; a name whose only dot starts it
// (".take", a hidden file) has none.
std::string_view stem_of(std::string_view name);

// What follows a file name's last dot, without the dot: "" when it has
// none (as ".take" has none).
std::string_view extension_of(std::string_view name);

} // namespace sonmira
