// Sources that are no regular files: a FIFO without a writer, a device that
// never ends, a pipe, a socket, a kernel view under /proc. Guess, the run and the CLI
// refuse each at once, naming it, instead of waiting for a writer or
// converting whatever comes. A refusal that waits is caught by a watchdog.

#include "child.h"
#include "cli_process.h"
#include "doit_run.h"
#include "fake_window.h"
#include "guess.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::fake_window;

constexpr unsigned watchdog_seconds = 10;

// Kills the process unless it ended within watchdog_seconds. An ended
// process stays unreaped until finish(), so the kill cannot reach a reused pid.
test::cli_outcome finish_in_time(test::cli_process& cli) {
    if (!test::wait_until([&] { return test::has_ended(cli.pid()); }, watchdog_seconds))
        cli.send_signal(SIGKILL);
    return cli.finish();
}

// Each kind of source, made for one case; the pipe's write end stays open,
// so a read of it would wait for good.
class not_a_file {
public:
    explicit not_a_file(const std::string& kind, const test::temp_dir& dir) {
        if (kind == "FIFO") {
            path_ = dir.file("fifo.raw");
            if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        } else if (kind == "pipe") {
            // Inherited by the CLI, where /dev/fd shows it under the same number.
            if (::pipe(pipe_) != 0) throw std::runtime_error("pipe failed");
            path_ = "/dev/fd/" + std::to_string(pipe_[0]);
        } else if (kind == "socket") {
            // A listening local socket: a name in the directory that no open() opens.
            path_ = dir.file("socket.raw");
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("path too long");
            path_.copy(address.sun_path, path_.size());
            socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (socket_ < 0 ||
                ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(socket_, 1) != 0)
                throw std::runtime_error("socket failed");
        } else {
            path_ = kind;
        }
    }
    ~not_a_file() {
        for (const int fd : pipe_)
            if (fd >= 0) ::close(fd);
        if (socket_ >= 0) ::close(socket_);
    }
    not_a_file(const not_a_file&) = delete;
    not_a_file& operator=(const not_a_file&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int pipe_[2] = {-1, -1};
    int socket_ = -1;
};

const char* const kinds[] = {"FIFO", "pipe", "socket", "/dev/zero", "/proc/version"};

TEST(not_a_regular_file, guess_and_the_run_refuse_it_at_once) {
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        test::temp_dir dir;
        test::temp_dir out_dir;
        const not_a_file source(kind, dir);
        const std::string report = test::report_from_child({}, [&] {
            ::alarm(watchdog_seconds); // a wait ends the child abnormally
            std::string text;
            try {
                guess_source(source.path());
                text += "guess: no error\n";
            } catch (const sonmira_error& error) {
                text += "guess: " + window_error_text(error) + "\n";
            }
            fake_window window;
            try {
                run_conversion(test::raw_settings(out_dir.path().string(), {source.path()}),
                               window);
                text += "run: no error\n";
            } catch (const sonmira_error& error) {
                text += "run: " + window_error_text(error) + "\n";
                if (error.kind() != error_kind::not_regular_file) text += "another kind\n";
            }
            return text;
        });
        const std::string refusal = source.path() + " is not a regular file\n";
        EXPECT_EQ(report, "guess: " + refusal + "run: " + refusal);
        EXPECT_TRUE(test::names_in(out_dir.path()).empty());
    }
}

TEST(not_a_regular_file, the_cli_refuses_it_at_once) {
    const struct {
        const char* label;
        std::vector<std::string> settings;
    } ways[] = {
        {"settings from Guess", {"--type", "raw"}},
        {"every setting given",
         {"--src-type", "raw", "--bits", "16", "--src-channels", "mono", "--src-order", "big",
          "--type", "raw"}},
    };
    for (const char* kind : kinds) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(kind) + ", " + way.label);
            test::temp_dir dir;
            test::temp_dir out_dir;
            const not_a_file source(kind, dir);
            std::vector<std::string> args = way.settings;
            args.insert(args.end(), {"--out", out_dir.path().string(), source.path()});
            test::cli_process cli(args);
            const test::cli_outcome got = finish_in_time(cli);
            EXPECT_EQ(got.exit_code, 1);
            EXPECT_EQ(got.err, "sonmira-cli: cannot open '" + source.path() + "': not a regular file\n");
            EXPECT_EQ(got.out.find("finished"), std::string::npos);
            EXPECT_TRUE(test::names_in(out_dir.path()).empty());
        }
    }
}

} // namespace
} // namespace sonmira
