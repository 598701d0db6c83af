#include "cli_output_stream.h"
#include "cli_run.h"
#include "cli_status.h"
#include "stop_flag.h"

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Ctrl-C, SIGTERM (kill, timeout) and SIGHUP (a closed terminal) are the
// window's "Stop it": the run finishes the block in hand, rewrites each
// header to what was written, puts the outputs in place and ends.
void on_stop_signal(int signal_number) {
    sonmira::stop_signal = signal_number;
    sonmira::stop_requested = 1;
}

void stop_on(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (current.sa_handler == SIG_IGN) return;
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    // Restarted calls keep a status line written to a pipe from failing.
    stop.sa_flags = SA_RESTART;
    sigaction(signal_number, &stop, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    stop_on(SIGINT);
    stop_on(SIGTERM);
    stop_on(SIGHUP);
    // A reader of stdout that went away (| head -1) costs the status lines,
    // not the conversion.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit then shows as a failed write instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);

    sonmira::output_stream_buffer out_buffer(STDOUT_FILENO);
    sonmira::output_stream_buffer err_buffer(STDERR_FILENO);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    err << std::unitbuf;

    const std::vector<std::string> args(argv + 1, argv + argc);
    // The width is read again at each drawing: a resized terminal
    // (SIGWINCH, ignored here) gets a line of its new width at the next.
    int status = sonmira::run_cli(args, out, err, ::isatty(STDERR_FILENO) == 1,
                                  [] { return sonmira::terminal_columns(STDERR_FILENO); });
    // Lines lost to a full disk or a failing device are a failed call, as
    // with every GNU tool; told at the end, so the conversion is not lost.
    out.flush();
    if (out_buffer.error() != 0) {
        err << "sonmira-cli: write error on standard output: " << std::strerror(out_buffer.error())
            << '\n';
        if (status == sonmira::exit_finished) status = sonmira::exit_error;
    }
    if (err_buffer.error() != 0 && status == sonmira::exit_finished) status = sonmira::exit_error;
    return status;
}
