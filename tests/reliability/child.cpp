/*
 * Runs a function in a forked child and carries its text back through a pipe. The pipe is made
 * before the fork so that both processes hold it; the child then restricts itself, runs the body
 * and writes the report, while the parent reads to the end and collects the exit status. Lowered
 * limits and dropped privileges vanish with the child.
 */
#include "child.h"

#include <cerrno>
#include <csignal>
#include <exception>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonmira::test {

namespace {

constexpr uid_t nobody_id = 65534;

void write_all_to(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text at once, so the loop continues from what was
        // accepted.
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

[[noreturn]] void run_child(const child_limits& limits, const std::function<std::string()>& body,
                            int report_fd) {
    std::string report;
    try {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (limits.unprivileged && ::geteuid() == 0 &&
            (::setgid(nobody_id) != 0 || ::setuid(nobody_id) != 0))
            throw std::runtime_error("cannot become nobody");
        if (limits.file_size_limit_bytes != 0) {
            // By default this signal kills the process; ignored, it lets the write fail with an
            // error the body can observe.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limits.file_size_limit_bytes;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                throw std::runtime_error("cannot limit file sizes");
        }
        report = body();
    } catch (const std::exception& error) {
        report = std::string("child setup failed: ") + error.what();
    }
    write_all_to(report_fd, report);
    ::close(report_fd);
    // No destructors and no atexit handlers: they belong to the parent.
    ::_exit(0);
}

} // namespace

std::string report_from_child(const child_limits& limits,
                              const std::function<std::string()>& body) {
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(report[0]);
        run_child(limits, body, report[1]);
    }
    ::close(report[1]);
    // Reading comes before waiting: a report larger than the pipe's buffer would block the child's
    // write while the parent waited for its exit. End of file arrives only because the parent has
    // closed its own write end.
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // Text already received is dropped if the child was killed or exited with another code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended abnormally";
    return text;
}

void lift_file_size_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Raising the soft limit as far as the hard one needs no privilege, so this works after the
    // switch to nobody too.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace sonmira::test
