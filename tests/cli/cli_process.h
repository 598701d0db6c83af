#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sonmira::test {

struct cli_outcome {
    int exit_code = 0; // -n when killed by signal n (128 + n is then the program's own)
    std::string out;
    std::string err;
};

struct cli_start {
    // Run as the unprivileged user "nobody" when the tests run as root, so
    // that permission bits apply. Nobody runs a copy of the program, from a
    // directory anyone may enter, wherever the build tree lies.
    bool unprivileged = false;
};

// The built sonmira-cli running as a child process with its stdout and
// stderr captured (stdin is /dev/null) and every signal at its default.
class cli_process {
public:
    explicit cli_process(const std::vector<std::string>& args, cli_start start = {});
    ~cli_process(); // kills and reaps a child still running
    cli_process(const cli_process&) = delete;
    cli_process& operator=(const cli_process&) = delete;

    pid_t pid() const { return pid_; }
    // Closes our end of the child's stdout, as a reader that went away
    // (`| head -1`) does: the child's next write meets a broken pipe.
    void close_stdout();
    void send_signal(int signal_number);
    // Reads to the end and reaps the child.
    cli_outcome finish();

private:
    // One poll round; false once both pipes are closed.
    bool pump();

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    cli_outcome outcome_;
};

// Polls condition every few milliseconds until it holds (true) or
// limit_seconds have passed (false).
bool wait_until(const std::function<bool()>& condition, double limit_seconds = 30);

// Files the process holds open under dir, by what /proc shows of them (an
// unnamed temporary shows as "<dir>/#<inode> (deleted)").
std::vector<std::string> open_files_under(pid_t pid, const std::string& dir);
// Waits until the process holds a file open under dir: its output is being written.
bool wait_for_open_file_under(pid_t pid, const std::string& dir, double limit_seconds = 30);
// True once the process has ended (it stays a zombie until reaped, so its
// pid cannot have been reused).
bool has_ended(pid_t pid);

inline cli_outcome run_cli_process(const std::vector<std::string>& args, cli_start start = {}) {
    return cli_process(args, start).finish();
}

} // namespace sonmira::test
