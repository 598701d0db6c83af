#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sonmira::test {

struct cli_outcome {
    int exit_code = 0; // -n when killed by signal n (128 + n is then the program's own)
    std::string out;
    std::string err;
};

// The built sonmira-cli running as a child process with its stdout and
// stderr captured (stdin is /dev/null).
class cli_process {
public:
    explicit cli_process(const std::vector<std::string>& args);
    ~cli_process(); // kills and reaps a child still running
    cli_process(const cli_process&) = delete;
    cli_process& operator=(const cli_process&) = delete;

    // Reads until stdout holds text (true) or the child closed it (false).
    bool wait_for_stdout(std::string_view text);
    void send_signal(int signal_number);
    pid_t pid() const { return pid_; }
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

inline cli_outcome run_cli_process(const std::vector<std::string>& args) {
    return cli_process(args).finish();
}

} // namespace sonmira::test
