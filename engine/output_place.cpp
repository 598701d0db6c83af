/*
 * Settles an output's place from the cheapest question on: the name's length, then its directory,
 * looked up once and remembered, then what already stands there; the first errno met is the
 * answer.
 */
#include "output_place.h"

#include "path_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonmira {

namespace {

// The longest file name the file systems we write to take, in bytes.
constexpr std::size_t longest_name_bytes = 255;

} // namespace

const output_places::directory_state& output_places::directory(const std::string& path) {
    auto known = directories_.find(path);
    if (known != directories_.end()) return known->second;
    directory_state state;
    // stat refuses an empty name with ENOENT, so an empty path is asked about as the current
    // directory.
    const std::string name = path.empty() ? "." : path;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        state.error = errno;
    else if (!S_ISDIR(st.st_mode))
        state.error = ENOTDIR;
    else if (::faccessat(AT_FDCWD, name.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        state.error = errno;
    // After a failed stat these come from the zeroed st; refusal_for returns the error before
    // reading them.
    state.sticky = (st.st_mode & S_ISVTX) != 0;
    state.owner = st.st_uid;
    return directories_.emplace(path, state).first->second;
}

int output_places::refusal_for(const std::string& output, const std::optional<struct stat>& found) {
    if (file_name_of(output).size() > longest_name_bytes) return ENAMETOOLONG;
    const directory_state& place = directory(directory_of(output));
    if (place.error != 0) return place.error;
    if (!found) return 0;
    const struct stat& st = *found;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    const uid_t us = ::geteuid();
    // In a directory of mode 1777, only root, the file's owner or the directory's owner may
    // replace a file.
    if (place.sticky && us != 0 && st.st_uid != us && place.owner != us) return EPERM;
    return 0;
}

} // namespace sonmira
