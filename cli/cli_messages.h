#pragma once

#include "sonmira_error.h"

#include <string>

namespace sonmira {

// A file error as a terminal says it: plain English, the file in quotes and
// the operating system's reason where it gave one, from the error's kind,
// path, os_error and detail (never from the window's text).
std::string error_text(const sonmira_error& error);

} // namespace sonmira
