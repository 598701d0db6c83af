#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonmira {

struct run_entry;
struct run_outcome;

// What a run reports as it goes, in this order: the run begins (and its
// check may tell how far long reads of damaged headers got); for each
// entry it begins, its transfer begins, a block moved (after every one),
// the transfer ends, the entry is done (only when all its data were
// converted); the run ends (finished, stopped or failed). Each front end
// words these its own way; every call returns before the run goes on.
class run_events {
public:
    virtual ~run_events() = default;

    virtual void run_started(const std::vector<run_entry>& /*entries*/) {}
    // While the run's check reads a source's header: how far a long read
    // (a damaged chunk list searched to its end) got, about every MiB.
    virtual void header_read(const std::string& /*path*/, std::int64_t /*done_bytes*/,
                             std::int64_t /*total_bytes*/) {}
    // list_index: the 0-based position in the list of sources of the
    // entry's last source (a join's last), for front ends that count sources.
    virtual void entry_started(std::size_t /*index*/, std::size_t /*list_index*/) {}
    // input_bytes: the sample bytes of one input the transfer takes.
    virtual void transfer_started(std::size_t /*index*/, std::int64_t /*input_bytes*/) {}
    // taken_bytes of one input went out with this block; left_bytes remain.
    virtual void block_moved(std::int64_t /*taken_bytes*/, std::int64_t /*left_bytes*/) {}
    virtual void transfer_ended(std::size_t /*index*/) {}
    // The entry's source (source: its place in the entry) came as a stream
    // and ended before the sample bytes its header states: held_bytes came,
    // stated_bytes were promised, and what came was converted. A file's
    // shortfall is known at the check (missing_bytes); a stream's only once
    // it has been read.
    virtual void stream_cut_short(std::size_t /*index*/, std::size_t /*source*/,
                                  std::int64_t /*held_bytes*/, std::int64_t /*stated_bytes*/) {}
    virtual void entry_finished(std::size_t /*index*/) {}
    virtual void run_ended(const run_outcome& /*outcome*/) {}
};

} // namespace sonmira
