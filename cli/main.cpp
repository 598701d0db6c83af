#include "cli_run.h"
#include "conv_settings.h"

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Ctrl-C is the window's "Stop it": the run finishes the block in hand,
// rewrites the header to what was written and ends.
void on_interrupt(int) { sonmira::stop_requested = 1; }

} // namespace

int main(int argc, char** argv) {
    struct sigaction interrupt {};
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    // Restarted calls keep a status line written to a pipe from failing.
    interrupt.sa_flags = SA_RESTART;
    sigaction(SIGINT, &interrupt, nullptr);
    // A file size limit then shows as a failed write instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    return sonmira::run_cli(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
