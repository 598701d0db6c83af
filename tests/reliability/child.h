#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sonmira::test {

// How the child runs.
struct child_limits {
    // Soft limit on the size of any file the child writes (RLIMIT_FSIZE), 0
    // for none. A write past it comes up short instead of killing the child.
    // The hard limit stays, so the body may lift it again.
    std::size_t file_size_limit_bytes = 0;
    // Run as the unprivileged user "nobody" when started as root, so that
    // permission bits apply.
    bool unprivileged = false;
};

// Runs body in a forked child and returns the text it returned, for faults
// (size limits, lost privileges) the test process itself must not suffer.
// A child that crashes or exits otherwise yields "child ended abnormally".
std::string report_from_child(const child_limits& limits, const std::function<std::string()>& body);

// The soft file size limit back at the hard one; for use inside a body.
void lift_file_size_limit();

} // namespace sonmira::test
