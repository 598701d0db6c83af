#pragma once

#include "run_entries.h"
#include "run_events.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sonmira {

// A long read of a damaged header as a line on err, shown once a source has
// been read for a second, redrawn in place, cleared before anything else is
// printed.
class header_scan_line {
public:
    header_scan_line(std::ostream& err, bool shown) : err_(err), shown_(shown) {}
    void report(const std::string& path, std::int64_t done_bytes, std::int64_t total_bytes);
    void clear();

private:
    using clock = std::chrono::steady_clock;

    std::ostream& err_;
    bool shown_;
    std::string path_;
    clock::time_point started_{};
    clock::time_point last_drawn_{};
    bool drawn_ = false;
};

// The run on a terminal. Each entry that finishes is a line
// "SOURCE -> OUTPUT" on out; the progress becomes a line on err, redrawn in
// place (file, percent, bytes done of the call's total, rate, time left)
// and cleared before anything else is printed.
class cli_window : public run_events {
public:
    // entries: the list the run goes through; their data, filled by the
    // run's checks, give the totals.
    cli_window(std::ostream& out, std::ostream& err, bool quiet, bool progress_line,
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
    bool progress_line_;
    const std::vector<run_entry>& entries_;
    std::int64_t maximum_ = 0;
    std::int64_t position_ = 0;
    std::int64_t total_bytes_ = -1;   // bytes of one input over all entries, once known
    bool total_known_ = true;         // false with a stream among the sources
    std::int64_t finished_bytes_ = 0; // of the entries finished
    std::size_t current_ = 0;
    clock::time_point started_{};
    clock::time_point last_drawn_{};
    bool drawn_ = false;
    bool stream_cut_short_ = false;
    header_scan_line scan_line_;
};

} // namespace sonmira
