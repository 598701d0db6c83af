/*
 * Runs the command-line program as a child, gathers what it prints, and reads /proc to see what a
 * process is doing. The constructor forks with one pipe per stream; finish() calls pump() until
 * both are closed, then reaps the child. Both pipes are polled together, because a child blocked
 * on a full stderr pipe would never end if only stdout were read. A pid or descriptor of -1 marks
 * what is already reaped or closed, and the destructor relies on it.
 */
#include "cli_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sonmira::test {

namespace {

constexpr uid_t nobody_id = 65534;

// A copy of the program that "nobody" can run. The build tree may lie
// under a directory only its owner may enter (mktemp -d makes it 0700), so
// the copy goes to a fresh directory anyone may enter and is removed with
// it when the tests end.
class program_copy {
public:
    program_copy() {
        namespace fs = std::filesystem;
        // mkdtemp() writes the chosen name over the X's, so it needs a writable string. It makes
        // the directory 0700, hence the wider permissions set below.
        std::string pattern = (fs::temp_directory_path() / "sonmira-program-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        fs::permissions(directory_, fs::perms(0755));
        path_ = (directory_ / "sonmira-cli").string();
        fs::copy_file(SONMIRA_CLI_PATH, path_);
        fs::permissions(path_, fs::perms(0755));
    }
    ~program_copy() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    program_copy(const program_copy&) = delete;
    program_copy& operator=(const program_copy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::filesystem::path directory_;
    std::string path_;
};

// The program to run: as built, or a copy where "nobody" reaches it when
// the child drops root's privileges to run as nobody.
std::string program_path(bool unprivileged) {
    if (!unprivileged || ::geteuid() != 0) return SONMIRA_CLI_PATH;
    // Made on the first call that needs it, shared by later ones and removed at normal exit.
    static const program_copy copy;
    return copy.path();
}

// In the forked child: only calls that are safe between fork and exec.
[[noreturn]] void exec_child(int out_fd, int err_fd, bool unprivileged, char** argv) {
    // dup2() leaves close-on-exec off on the new descriptor, so 0, 1 and 2 survive the exec while
    // the originals close. Status 126 means that this setup failed, 127 that execve() did.
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0)
        ::_exit(126);
    // The test runner may ignore signals the program is tested with.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Group before user: once setuid() has given up root, setgid() would fail.
    if (unprivileged && ::geteuid() == 0 && (::setgid(nobody_id) != 0 || ::setuid(nobody_id) != 0))
        ::_exit(126);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
}

} // namespace

cli_process::cli_process(const std::vector<std::string>& args, cli_start start) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Built before the fork, because the child must not allocate memory. argv points into these
    // strings, so they must not change afterwards.
    std::vector<std::string> argv_strings{program_path(start.unprivileged)};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The parent must close its copies of the write ends, or the pipes would never report their
    // end and finish() would wait for ever.
    pid_ = ::fork();
    if (pid_ == 0) exec_child(out_pipe[1], err_pipe[1], start.unprivileged, argv.data());
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    // A constructor that throws gets no destructor call, so the read ends are closed by hand.
    if (pid_ < 0) {
        ::close(out_fd_);
        ::close(err_fd_);
        throw std::runtime_error("cannot start " SONMIRA_CLI_PATH);
    }
}

cli_process::~cli_process() {
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool cli_process::pump() {
    // poll() skips negative descriptors and sets their revents to zero, so a closed stream can
    // stay in the array.
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) return true;
        throw std::runtime_error("poll failed");
    }
    int* fd_of[2] = {&out_fd_, &err_fd_};
    std::string* text_of[2] = {&outcome_.out, &outcome_.err};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            text_of[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(*fd_of[i]);
            *fd_of[i] = -1;
        }
    }
    return true;
}

// For use before finish(), which sets pid_ to -1, a value that kill() does not take as a single
// process.
void cli_process::send_signal(int signal_number) { ::kill(pid_, signal_number); }

void cli_process::close_stdout() {
    if (out_fd_ < 0) return;
    ::close(out_fd_);
    out_fd_ = -1;
}

bool wait_until(const std::function<bool()>& condition, double limit_seconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

cli_outcome cli_process::finish() {
    while (pump()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The pid may be reused once reaped, so the destructor must not signal it.
    pid_ = -1;
    if (WIFEXITED(status)) outcome_.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) outcome_.exit_code = -WTERMSIG(status);
    return outcome_;
}

std::vector<std::string> open_files_under(pid_t pid, const std::string& dir) {
    std::vector<std::string> found;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // If the process is gone, the iterator is empty and so is the result. A file open on two
    // descriptors is listed twice.
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code link_error;
        const std::string target = std::filesystem::read_symlink(entry.path(), link_error).string();
        // The added slash keeps /tmp/ab/x out when dir is /tmp/a.
        if (!link_error && target.rfind(dir + "/", 0) == 0) found.push_back(target);
    }
    return found;
}

bool wait_for_open_file_under(pid_t pid, const std::string& dir, double limit_seconds) {
    return wait_until([&] { return !open_files_under(pid, dir).empty(); }, limit_seconds);
}

bool has_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state follows the command name, which is in parentheses.
    const auto close = line.rfind(')');
    // In "12 (cli) Z 1" the state lies two places after the last parenthesis; a line too short to
    // hold one counts as ended.
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

} // namespace sonmira::test
