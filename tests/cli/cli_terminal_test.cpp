// sonmira-cli's progress line on a real pseudo-terminal, 40 and 200
// columns wide and resized mid-run: what the terminal shows is replayed
// through a small model of one, which tells whether a line ever reached
// the last column (and wrapped) and what is left on the screen at the end.

#include "preloaded_faults.h"
#include "test_files.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sonmira::test {
namespace {

// A terminal as xterm keeps one: a cursor on a grid `columns` wide; a
// character written past the last column wraps to the next row; "\r",
// "\n" and ESC[K (erase to the end of the row) are all the program may
// send. A resize cuts every row to the new width.
class terminal_model {
public:
    explicit terminal_model(std::size_t columns) : columns_(columns), rows_(1) {}

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                column_ = 0;
            } else if (c == '\n') {
                if (++row_ == rows_.size()) rows_.emplace_back();
            } else if (c == '\033') {
                ASSERT_EQ(bytes.compare(i, 3, "\033[K"), 0) << "an escape other than ESC[K";
                i += 2;
                rows_[row_].resize(std::min(rows_[row_].size(), column_));
                drawn_.push_back({columns_, rows_[row_]});
            } else {
                ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "a control character";
                if (column_ == columns_) {
                    ++wraps_;
                    column_ = 0;
                    if (++row_ == rows_.size()) rows_.emplace_back();
                }
                std::string& row = rows_[row_];
                if (row.size() <= column_) row.resize(column_ + 1, ' ');
                row[column_++] = c;
                if (column_ == columns_) ++last_column_;
            }
        }
    }

    void resize(std::size_t columns) {
        columns_ = columns;
        for (std::string& row : rows_) row.resize(std::min(row.size(), columns));
        column_ = std::min(column_, columns - 1);
    }

    struct drawing {
        std::size_t columns;
        std::string text;
    };
    // Each row as ESC[K left it: a drawing of the line.
    const std::vector<drawing>& drawn() const { return drawn_; }
    std::size_t wraps() const { return wraps_; }
    // Characters written in the last column: a line as wide as the
    // terminal, which the next character would wrap.
    std::size_t last_column_hits() const { return last_column_; }
    // The screen, rows without their trailing blanks.
    std::vector<std::string> screen() const {
        std::vector<std::string> shown;
        for (std::string row : rows_) {
            row.erase(row.find_last_not_of(' ') + 1);
            shown.push_back(row);
        }
        return shown;
    }

private:
    std::size_t columns_;
    std::vector<std::string> rows_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    std::size_t wraps_ = 0;
    std::size_t last_column_ = 0;
    std::vector<drawing> drawn_;
};

winsize window_of(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    return size;
}

// One read of what the terminal got; false when nothing came within
// wait_ms or the terminal closed.
bool read_some(int master, std::string& into, int wait_ms) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) return false; // EIO: the child closed the terminal
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Reads until the child has not written for quiet_ms (a stopped child
// writes nothing more) or the terminal closes.
void drain(int master, std::string& into, int quiet_ms) {
    while (read_some(master, into, quiet_ms)) {
    }
}

// Kills and reaps a child that a failed assertion left running.
struct child_guard {
    pid_t pid;
    bool reaped = false;
    ~child_guard() {
        if (reaped) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

std::size_t drawings_in(const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("\033[K"); at != std::string::npos;
         at = bytes.find("\033[K", at + 1))
        ++count;
    return count;
}

struct resize_case {
    const char* name;
    unsigned short first_columns;
    unsigned short then_columns;
};

TEST(cli_terminal, the_progress_line_fits_the_terminal_and_leaves_nothing_behind) {
    const resize_case cases[] = {
        {"200 columns, then 40", 200, 40},
        {"40 columns, then 200", 40, 200},
    };
    for (const resize_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::filesystem::create_directory(dir.file("slow"));
        // A name of 184 characters: too long even for 200 columns with the
        // fields beside it.
        const std::string name = std::string(90, 'a') + std::string(90, 'z') + ".raw";
        const std::string source = dir.file("slow/" + name);
        // 2 MiB on a disk whose every read takes 200 ms, twice the redraw
        // interval: every block read is drawn, a dozen times or more.
        write_file(source, counting_bytes(1 << 20));
        std::filesystem::resize_file(source, 2 << 20);
        const std::string stdout_path = dir.file("stdout.txt");
        const preloaded_faults faults({.slow_read_under = dir.file("slow") + "/"});

        int master = -1;
        int slave = -1;
        winsize size = window_of(c.first_columns);
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The terminal is the child's own, as a shell's job has one;
            // stdout goes to a file, so the screen holds only what is
            // drawn on stderr.
            ::close(master);
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
            const char* argv[] = {SONMIRA_CLI_PATH, "--src-type", "raw",    "--bits",
                                  "16",             "--src-channels", "stereo", "--src-order",
                                  "big",            "--type",         "wav",    "--rate",
                                  "44100",          source.c_str(),   nullptr};
            ::execv(SONMIRA_CLI_PATH, const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(slave);
        child_guard child{pid};

        // A few drawings at the first width, then the child is held still
        // while the terminal is resized: what it drew before is all read
        // at the old width, what it draws after is at the new one.
        std::string before;
        while (drawings_in(before) < 3)
            ASSERT_TRUE(read_some(master, before, 10000)) << "no progress line came: " << before;
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        drain(master, before, 200);
        size = window_of(c.then_columns);
        ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
        ::kill(pid, SIGWINCH);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        std::string after;
        drain(master, after, 30000);
        ::close(master);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        child.reaped = true;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);

        terminal_model terminal(c.first_columns);
        terminal.feed(before);
        terminal.resize(c.then_columns);
        terminal.feed(after);
        // Never the last column, so never a wrapped line nor a stale row.
        EXPECT_EQ(terminal.wraps(), 0u);
        EXPECT_EQ(terminal.last_column_hits(), 0u);
        // The line cleared at the end: nothing on the screen.
        EXPECT_EQ(terminal.screen(), std::vector<std::string>{""});

        // Drawings at both widths, each the name elided in the middle: as
        // much of its start and end as the width leaves beside the fields
        // at their widest (22 columns of 39, 148 of 199).
        const std::regex narrow("a{9}\\.\\.\\.z{6}\\.raw  [0-9]{1,3}%  ETA [0-9]+:[0-9]{2}");
        const std::regex wide("a{72}\\.\\.\\.z{69}\\.raw  [0-9]{1,3}%  [0-9.]+ MiB of 2\\.0 MiB  "
                              "[0-9.]+ [KMG]iB/s  ETA [0-9]+:[0-9]{2}");
        std::size_t at_first = 0;
        std::size_t at_then = 0;
        for (const terminal_model::drawing& drawing : terminal.drawn()) {
            if (drawing.text.empty()) continue; // the line cleared
            SCOPED_TRACE(drawing.text);
            EXPECT_LT(drawing.text.size(), drawing.columns);
            EXPECT_TRUE(std::regex_match(drawing.text, drawing.columns == 40 ? narrow : wide));
            ++(drawing.columns == c.first_columns ? at_first : at_then);
        }
        EXPECT_GE(at_first, 3u);
        EXPECT_GE(at_then, 2u);
        const bytes printed = read_file(stdout_path);
        EXPECT_EQ(std::string(printed.begin(), printed.end()),
                  source + " -> " + source + ".wav: 16-bit signed, stereo\n"
                  "finished: 1 file(s) processed\n");
    }
}

} // namespace
} // namespace sonmira::test
