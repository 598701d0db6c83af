#include "cli_file_list.h"

#include "file_stream.h"
#include "sonmira_error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sonmira {

std::vector<std::string> read_file_list(const std::string& path, bool null_separated) {
    const bool standard = path == standard_stream_name;
    // Any kind of file will do: a list comes as often from a pipe or a
    // process substitution as from a file.
    const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        throw sonmira_error(error_kind::cannot_open, path, reason);
    }
    const char separator = null_separated ? '\0' : '\n';
    std::vector<std::string> names;
    std::string name;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int reason = errno;
            if (!standard) ::close(fd);
            throw sonmira_error(error_kind::cannot_read, path, reason);
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != separator) {
                name += buffer[i];
            } else if (!name.empty()) {
                names.push_back(std::move(name));
                name.clear();
            }
        }
    }
    if (!standard) ::close(fd);
    // The last name needs no separator after it.
    if (!name.empty()) names.push_back(std::move(name));
    return names;
}

} // namespace sonmira
