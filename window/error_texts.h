#pragma once

#include "sonmira_error.h"

#include <string>

namespace sonmira {

// The window's wording of an error: the texts the program has always shown
// (the platform's German ones for files it cannot open, create, read or
// write), each naming the file.
std::string window_error_text(const sonmira_error& error);
// The box's title; empty means the program's own.
std::string window_error_title(const sonmira_error& error);

} // namespace sonmira
