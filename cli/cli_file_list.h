#pragma once

#include <string>
#include <vector>

namespace sonmira {

// The names of a --files-from list: one a line, or (null_separated) ended
// by NUL bytes, as find -print0 writes them; "-" reads standard input.
// Empty names are skipped. Throws cannot_open or cannot_read naming the list.
std::vector<std::string> read_file_list(const std::string& path, bool null_separated);

} // namespace sonmira
