#pragma once

// The engine's run as its tests see it: conversions built from engine
// values, and the events a run reports, recorded in order.

#include "conversion.h"
#include "run_entries.h"
#include "run_events.h"
#include "stop_flag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonmira::test {

// Every event of a run, one line each, in the order the run reports them:
//   "run_started 2"            (entries)
//   "entry_started 0 1"        (index, position of its last source in the list)
//   "transfer_started 0 100"   (index, sample bytes of one input)
//   "block_moved 64800 5200"   (bytes of one input taken, bytes left)
//   "transfer_ended 0"
//   "stream_cut_short 0 1 40000 200000" (index, source, bytes held, bytes stated)
//   "entry_finished 0"
//   "run_ended finished 2"     (result, files done)
// The long reads of a damaged header go to header_reads, not to events.
class run_log : public run_events {
public:
    std::vector<std::string> events;
    // Per block, in order: bytes of one input taken, and left after it.
    std::vector<std::int64_t> taken;
    std::vector<std::int64_t> left;
    std::size_t header_reads = 0;
    std::optional<run_outcome> outcome;
    // Asks for a stop, through the engine's stop flag, while the run
    // reports this block (1-based).
    std::optional<std::size_t> stop_at_block;
    // Called as each block is reported, after the stop above: its number.
    std::function<void(std::size_t block)> on_block;
    // Called as each entry is reported finished: its index.
    std::function<void(std::size_t index)> on_entry_finished;

    void run_started(const std::vector<run_entry>& entries) override {
        events.push_back("run_started " + std::to_string(entries.size()));
    }
    void header_read(const std::string& /*path*/, std::int64_t /*done_bytes*/,
                     std::int64_t /*total_bytes*/) override {
        ++header_reads;
    }
    void entry_started(std::size_t index, std::size_t list_index) override {
        events.push_back("entry_started " + std::to_string(index) + " " +
                         std::to_string(list_index));
    }
    void transfer_started(std::size_t index, std::int64_t input_bytes) override {
        events.push_back("transfer_started " + std::to_string(index) + " " +
                         std::to_string(input_bytes));
    }
    void block_moved(std::int64_t taken_bytes, std::int64_t left_bytes) override {
        events.push_back("block_moved " + std::to_string(taken_bytes) + " " +
                         std::to_string(left_bytes));
        taken.push_back(taken_bytes);
        left.push_back(left_bytes);
        if (taken.size() == stop_at_block) stop_requested = 1;
        if (on_block) on_block(taken.size());
    }
    void transfer_ended(std::size_t index) override {
        events.push_back("transfer_ended " + std::to_string(index));
    }
    void stream_cut_short(std::size_t index, std::size_t source, std::int64_t held_bytes,
                          std::int64_t stated_bytes) override {
        events.push_back("stream_cut_short " + std::to_string(index) + " " +
                         std::to_string(source) + " " + std::to_string(held_bytes) + " " +
                         std::to_string(stated_bytes));
    }
    void entry_finished(std::size_t index) override {
        events.push_back("entry_finished " + std::to_string(index));
        if (on_entry_finished) on_entry_finished(index);
    }
    void run_ended(const run_outcome& ended) override {
        static const char* const results[] = {"finished", "stopped", "failed"};
        events.push_back(std::string("run_ended ") + results[static_cast<int>(ended.result)] +
                         " " + std::to_string(ended.files_done));
        outcome = ended;
    }

    // The events of one name, their arguments only.
    std::vector<std::string> of(const std::string& name) const {
        std::vector<std::string> found;
        for (const std::string& event : events)
            if (event.rfind(name + " ", 0) == 0) found.push_back(event.substr(name.size() + 1));
        return found;
    }
};

// 16-bit mono raw PCM, big-endian in and out: each test changes what it is
// about.
inline conversion_request raw_request() {
    conversion_request request;
    request.src_container = container::raw;
    request.bits = 16;
    request.src_layout = source_layout::mono;
    request.src_order = byte_order::big;
    request.dst_container = container::raw;
    request.dst_layout = output_layout::mono;
    request.dst_order = byte_order::big;
    return request;
}

// The entries a front end makes of a list of sources: grouped as the
// conversion takes them, each output named after its entry's last source
// in dest_dir (which ends in '/').
inline std::vector<run_entry> entries_of(const conversion& how,
                                         const std::vector<std::string>& sources,
                                         const std::string& dest_dir,
                                         const std::string& extension = ".out") {
    const channel_mode_t mode = channel_mode_for(how);
    std::vector<run_entry> entries;
    for (std::vector<std::string>& group : group_sources(sources, mode, how.join_count)) {
        run_entry entry;
        entry.outputs = output_names(dest_dir, group.back(), extension, mode);
        entry.sources = std::move(group);
        entry.how = how;
        entries.push_back(std::move(entry));
    }
    return entries;
}

inline std::vector<run_entry> entries_of(const conversion_request& request,
                                         const std::vector<std::string>& sources,
                                         const std::string& dest_dir,
                                         const std::string& extension = ".out") {
    return entries_of(conversion_for(request), sources, dest_dir, extension);
}

// The run of those entries, its events in log.
inline run_outcome run(std::vector<run_entry> entries, run_log& log) {
    return run_entries(entries, log);
}

// The names of the files in a directory.
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A run refused before anything was written: the error's kind and path.
inline void expect_refused(const run_outcome& outcome, const run_log& log, error_kind kind,
                           const std::string& path) {
    ASSERT_EQ(outcome.result, run_result::failed);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->kind(), kind) << outcome.error->what();
    EXPECT_EQ(outcome.error->path(), path);
    EXPECT_TRUE(log.of("entry_started").empty());
    EXPECT_EQ(stop_requested, 0);
}

} // namespace sonmira::test
