#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

namespace sonmira::test {

// A run takes a temporary for a dead run's only once it has gone unwritten
// for some minutes (a live run on another machine may hold no lock it can
// see). An hour is past that, whatever the program's exact limit.
inline constexpr long long aged_seconds = 60 * 60;

// Puts the file's modification time aged_seconds back, as if it had been
// left that long ago. False when it cannot be done.
inline bool make_old(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= aged_seconds;
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace sonmira::test
