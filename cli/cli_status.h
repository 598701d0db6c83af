#pragma once

#include "run_entries.h"
#include "run_events.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira {

// The columns of the terminal on fd: its window size, else $COLUMNS, else
// 80 (a terminal that never told its size).
int terminal_columns(int fd);

// Columns a text takes on a terminal: one a character, two an East Asian
// wide one.
std::size_t columns_of(std::string_view text);
// The text in at most columns columns, its middle replaced by "..." where
// it is longer (ninja's ElideMiddle): "very_lo...name.wav".
std::string elided_middle(std::string_view text, std::size_t columns);

// What a line on the terminal says: a head and a name, then fields after
// two blanks each. Where the terminal is too narrow for all, the field of
// the lowest keep goes first, then the name is elided in the middle.
struct line_parts {
    struct field {
        std::string text;
        int keep = 0;
        // Columns the field is given however short its text is now, so
        // that a percent growing from 9 to 10 moves neither the name's
        // cut nor the fields kept.
        std::size_t reserved = 0;
    };
    std::string head;
    std::string name; // as the terminal may show it (shown())
    std::vector<field> fields;
};
// The line in at most columns - 1 columns: the cursor never reaches the
// last column, so the line never wraps and one "\r ESC[K" clears it.
std::string fitted_line(const line_parts& parts, std::size_t columns);

// The one line on err that is redrawn in place: the progress, or a long
// read of a damaged header. It is fitted to the terminal's width at every
// drawing, so that a resized terminal gets the new width at the next one.
class terminal_line {
public:
    using clock = std::chrono::steady_clock;

    // columns: asked at every drawing; empty: no line at all.
    terminal_line(std::ostream& err, std::function<int()> columns)
        : err_(err), columns_(std::move(columns)) {}
    bool shown() const { return static_cast<bool>(columns_); }
    // A drawing now would not redraw more often than a terminal can show.
    bool due(clock::time_point now) const;
    void draw(const line_parts& parts, clock::time_point now);
    // Leaves the line empty for what is printed next.
    void clear();

private:
    std::ostream& err_;
    std::function<int()> columns_;
    clock::time_point last_drawn_{};
    bool drawn_ = false;
};

// A long read of a damaged header on the terminal line, shown once a
// source has been read for a second.
class header_scan_line {
public:
    explicit header_scan_line(terminal_line& line) : line_(line) {}
    void report(const std::string& path, std::int64_t done_bytes, std::int64_t total_bytes);
    void clear();

private:
    using clock = std::chrono::steady_clock;

    terminal_line& line_;
    std::string path_;
    clock::time_point started_{};
};

// The run on a terminal. Each entry that finishes is a line
// "SOURCE -> OUTPUT" on out; the progress becomes the terminal line (file,
// percent, bytes done of the call's total, rate, time left), cleared
// before anything else is printed.
class cli_status : public run_events {
public:
    // entries: the list the run goes through; their data, filled by the
    // run's checks, give the totals.
    cli_status(std::ostream& out, std::ostream& err, bool quiet, terminal_line& line,
               const std::vector<run_entry>& entries);

    void run_started(const std::vector<run_entry>& entries) override;
    void header_read(const std::string& path, std::int64_t done_bytes,
                     std::int64_t total_bytes) override {
        scan_line_.report(path, done_bytes, total_bytes);
    }
    void entry_started(std::size_t index, std::size_t list_index) override;
    void transfer_started(std::size_t index, std::int64_t input_bytes) override;
    void block_moved(std::int64_t taken_bytes, std::int64_t left_bytes) override;
    void stream_cut_short(std::size_t index, std::size_t source, std::int64_t held_bytes,
                          std::int64_t stated_bytes) override;
    void entry_finished(std::size_t index) override;
    void run_ended(const run_outcome& outcome) override;

    // Leaves the terminal line empty for what is printed next.
    void clear_progress();
    // A stream among the sources ended before its header's size.
    bool saw_stream_cut_short() const { return stream_cut_short_; }

private:
    using clock = std::chrono::steady_clock;

    void draw_progress(clock::time_point now);

    std::ostream& out_;
    std::ostream& err_;
    bool quiet_;
    terminal_line& line_;
    const std::vector<run_entry>& entries_;
    std::int64_t maximum_ = 0;
    std::int64_t position_ = 0;
    std::int64_t total_bytes_ = -1;   // bytes of one input over all entries, once known
    bool total_known_ = true;         // false with a stream among the sources
    std::int64_t finished_bytes_ = 0; // of the entries finished
    std::size_t current_ = 0;
    clock::time_point started_{};
    bool stream_cut_short_ = false;
    header_scan_line scan_line_;
};

} // namespace sonmira
