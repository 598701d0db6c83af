#include "read_ahead.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <time.h>

namespace sonmira {

namespace {

// Processors this process may run on: with one, a reader thread only takes
// turns with the writer.
int usable_processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

std::int64_t nanoseconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The time the threads are watched before it tells whether they run side
// by side: a few strides, and many of the scheduler's turns.
constexpr std::int64_t watched_ns = 8000000;

} // namespace

std::int64_t block_data_left(const conv_job& job) {
    return (job.data_offset + job.data_length - job.src[0].position()) * job.inputs;
}

bool reads_ahead(const conv_job& job) {
    return block_data_left(job) >= read_ahead_from && usable_processors() >= 2;
}

read_ahead::read_ahead(conv_job& job, const stride_layout& layout)
    : job_(job), layout_(layout),
      plan_(layout.most_bytes(job), block_data_left(job), transfer_block_bytes(job),
            layout.unit_bytes(job)) {
    if (!reads_ahead(job)) {
        // Long data on one processor; shorter data are in within a few
        // strides, and one more system call would cost them more.
        if (block_data_left(job) >= read_ahead_from) plan_.keep_within(layout.most_serial_bytes(job));
        return;
    }
    job.strides.resize(read_ahead_slots);
    read_ahead_ = true;
    // Signals (a stop from the terminal) go to the thread that runs the
    // conversion, never to the reader: it starts with them all blocked.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    began_processor_ns_ = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    began_wall_ns_ = nanoseconds(CLOCK_MONOTONIC);
    try {
        reader_ = std::thread([this] { read_all(); });
    } catch (const std::system_error&) {
        // No thread to be had: the strides are read when asked for.
        plan_.keep_within(layout.most_serial_bytes(job));
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

read_ahead::~read_ahead() {
    stop_reader();
}

bool read_ahead::runs_side_by_side() const {
    const std::int64_t wall_ns = nanoseconds(CLOCK_MONOTONIC) - began_wall_ns_;
    if (wall_ns < watched_ns) return true;
    // Side by side, the reads take a third or more of the writes' time
    // off the clock; taking turns, the two threads together have the
    // processor at most as long as the time that passed.
    const std::int64_t processor_ns = nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - began_processor_ns_;
    return 8 * processor_ns > 9 * wall_ns;
}

void read_ahead::stop_reader() {
    if (!reader_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

read_ahead::stride read_ahead::read_one(stride_buffers& buffers) {
    const std::int64_t wanted_bytes = layout_.wanted(job_, plan_.wanted());
    const std::int64_t moved_bytes = layout_.read(job_, wanted_bytes, buffers);
    plan_.advance(moved_bytes);
    return {&buffers, wanted_bytes, moved_bytes};
}

bool read_ahead::fill(std::uint64_t k) {
    slot& s = slots_[k % read_ahead_slots];
    try {
        s.read = read_one(job_.strides[k % read_ahead_slots]);
        return s.read.moved_bytes < s.read.wanted_bytes;
    } catch (...) {
        s.failure = std::current_exception();
        return true;
    }
}

void read_ahead::read_all() {
    for (;;) {
        std::uint64_t k = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return cancelled_ || ended_ ||
                       (!reading_ && filled_ - released_ < read_ahead_slots);
            });
            if (cancelled_ || ended_) return;
            reading_ = true;
            k = filled_;
        }
        const bool last = fill(k);
        {
            std::lock_guard lock(mutex_);
            reading_ = false;
            filled_ = k + 1;
            ended_ = last;
        }
        changed_.notify_all();
        if (last) return;
    }
}

read_ahead::stride read_ahead::next() {
    if (!read_ahead_) return read_one(job_.strides[0]);
    // Pinned to one processor since the thread began, or kept from the
    // second by another program, it would only take turns with the writes:
    // the strides it read are given out, and the rest read here.
    if (reader_.joinable() && (usable_processors() < 2 || !runs_side_by_side())) {
        stop_reader();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return filled_ > taken_ || !reading_; });
    if (filled_ == taken_) {
        // Neither read nor being read: the thread is waiting for a
        // processor, or gone. Every stride given out before was released,
        // so this one's slot is free.
        reading_ = true;
        lock.unlock();
        const bool last = fill(taken_);
        lock.lock();
        reading_ = false;
        filled_ = taken_ + 1;
        ended_ = last;
        lock.unlock();
        changed_.notify_all();
    } else {
        lock.unlock();
    }
    const slot& s = slots_[taken_++ % read_ahead_slots];
    if (s.failure) std::rethrow_exception(s.failure);
    return s.read;
}

void read_ahead::release() {
    if (!reader_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        released_ = taken_;
    }
    changed_.notify_all();
}

} // namespace sonmira
