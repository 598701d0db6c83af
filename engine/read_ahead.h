#pragma once

#include "conv_job.h"
#include "stride_io.h"
#include "stride_layout.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace sonmira {

// Block data of at least this many bytes still to read are read ahead:
// below it a thread's start costs more than the overlap gains.
inline constexpr std::int64_t read_ahead_from = 4 * stride_bytes;

// The bytes of block data the transfer of job's data has still to bring
// from where its first source stands.
std::int64_t block_data_left(const conv_job& job);

// Whether the transfer of job's data from where its sources stand on would
// read ahead.
bool reads_ahead(const conv_job& job);

// The strides of one transfer, read and moved in order by its layout, as
// stride_plan sizes them. Long data (read_ahead_from) are read on a thread
// of their own, up to read_ahead_slots strides ahead of the one being
// written, so the kernel's copy into the program and its copy out of it run
// side by side; shorter data are read when asked for, into the first slot.
//
// One stride is read at a time, by whichever thread comes first: the
// thread reads the next stride as soon as a slot is free; a caller asking
// for a stride that is neither read nor being read reads it itself, so a
// thread kept from its processor (other programs running) never holds the
// writes up: the caller goes on as if reading when asked for, and the
// thread reads ahead again once it runs. Once the process may use only one
// processor (pinned meanwhile), the thread is stopped and the caller reads
// the rest; so too once the two threads are seen not to run side by side
// (another program keeping a processor busy): taking turns on the
// processor left, they only add their hand-overs to the serial path's
// work. While an object lives, only it reads the job's sources; the caller
// writes.
class read_ahead {
public:
    struct stride {
        const stride_buffers* buffers = nullptr;
        std::int64_t wanted_bytes = 0; // the block data the stride asked for
        std::int64_t moved_bytes = 0;  // the block data it brought; fewer: the data ended
    };

    // Reads on from where the job's sources stand, in layout's strides
    // (which must outlive the object).
    read_ahead(conv_job& job, const stride_layout& layout);
    // Stops the reading, waiting for a read in progress.
    ~read_ahead();
    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    // The next stride, once read; rethrows what reading it threw. Not to be
    // asked for after a stride that ended the data or threw.
    stride next();
    // The stride next() gave is written: its buffers may take another.
    void release();

private:
    struct slot {
        stride read;
        std::exception_ptr failure;
    };

    stride read_one(stride_buffers& buffers);
    // Reads stride k into its slot; whether it was the last (it ended the
    // data or threw).
    bool fill(std::uint64_t k);
    void read_all();
    // Stops the thread, waiting for a read in progress; none is started
    // after.
    void stop_reader();

    conv_job& job_;
    const stride_layout& layout_;
    stride_plan plan_; // the side reading the stride in hand's
    slot slots_[read_ahead_slots];
    // The strides cycle through the slots, read by the thread or by the
    // caller; else all are read when asked for, into the first.
    bool read_ahead_ = false;

    // Whether the two threads ran side by side since the thread began:
    // false once the process had little more processor time than the time
    // that passed.
    bool runs_side_by_side() const;
    // The process's processor time and the time, as the thread began.
    std::int64_t began_processor_ns_ = 0;
    std::int64_t began_wall_ns_ = 0;

    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Strides read and strides released, counted from the first; whether
    // stride filled_ is being read; whether a stride ended the reading;
    // whether the thread is to stop.
    std::uint64_t filled_ = 0;
    std::uint64_t released_ = 0;
    bool reading_ = false;
    bool ended_ = false;
    bool cancelled_ = false;
    // Strides given out by next(); the caller's side only.
    std::uint64_t taken_ = 0;
};

} // namespace sonmira
