#pragma once

#include "conv_job.h"

#include <algorithm>
#include <cstdint>
#include <sys/uio.h>
#include <vector>

namespace sonmira {

// What every stride layout (stride_layout.h) does alike: how much one stride
// may carry, taking the sources' bytes up to the end of their whole frames,
// and storing into the outputs.

// The frames a stride is a whole number of, so that it is whole pages of
// every source and output: common_bytes is the greatest common divisor of
// the frame (of block data) and of each source's and output's share of it.
// Every piece of data of these bytes per frame that starts on a page
// boundary then ends on one.
std::int64_t whole_page_frames(std::int64_t common_bytes);

// The most bytes of block data one stride carries: whole units of
// unit_frames frames of frame_bytes (a whole number of pages of each source
// and output), as many as a stride's buffers (stride_buffers) hold when
// each frame takes room_bytes of them while it is moved, and at most
// room_limit_bytes of that room; the bytes of one frame, or of one unit
// where one unit takes no more than the room. The one place a stride's
// size is decided: the layouts ask here.
std::int64_t stride_limit_bytes(std::int64_t frame_bytes, std::int64_t room_bytes,
                                std::int64_t unit_frames,
                                std::int64_t room_limit_bytes = stride_bytes);

// The most room a stride takes where one thread both reads and writes it:
// half the processor's second-level cache, so that the stride's first
// bytes are still there when the write copies them out after the last
// were read and moved (a 1 MB stride has them fetched back from further
// off, which cost a one-processor run up to a fifth of its time).
std::int64_t serial_room_bytes();

// The bytes to take from each input for a stride of requested_bytes of
// block data: up to the end of the data's whole frames, where the input
// that has delivered most stands (a join's shorter inputs stay where their
// data end), so a trailing partial frame is never asked for.
std::int64_t bytes_per_input(const conv_job& job, std::int64_t requested_bytes);

// What one read of a piece of a single source brought.
struct piece_read {
    // Bytes kept: whole frames where the read ended short.
    std::int64_t bytes = 0;
    // The read ended short (a stream's end, a source cut short meanwhile):
    // the data end here.
    bool data_ended = false;
};

// Up to bytes of the first source's data into into. A read that ends short
// leaves out the partial frame it ends in, which no output gets.
piece_read read_piece(conv_job& job, std::uint8_t* into, std::int64_t bytes);

// Up to bytes of source index's data into into, read where its whole frames
// still run and silence (zero samples in its coding) after their end, so
// that the shorter of a join's inputs lasts as long as the longest. Returns
// the bytes brought: fewer than asked for where the source delivered less
// than its data (it ended short, and the group with it).
std::int64_t read_padded(conv_job& job, int index, std::uint8_t* into, std::int64_t bytes);

// Writes bytes bytes from data, or the parts (bytes in all), to output; a
// short write throws cannot_write naming the output.
void store(output_file& output, const std::uint8_t* data, std::int64_t bytes);
void store(output_file& output, std::vector<iovec> parts, std::int64_t bytes);

// How many bytes each stride of a transfer asks for: one block (of
// block_bytes) at first, rounded up to whole units of unit_bytes (whole
// pages of every file), doubling once the data moved are grow_after
// strides' worth (two for the program's own strides, eight for the
// kernel's copies), up to most_bytes (whole units too). A longer stride saves system
// calls but touches more buffer pages, which only a longer file makes up
// for: the pages a stride touches are then never more than half the data
// moved before it, and a split into 64 outputs reaches its 16 MiB strides
// within its first 32 MiB. Data of a few blocks (data_bytes of block data in all) are taken in
// one stride: their pages are touched either way.
class stride_plan {
public:
    stride_plan(std::int64_t most_bytes, std::int64_t data_bytes, std::int64_t block_bytes,
                std::int64_t unit_bytes, int grow_after = 2)
        : most_bytes_(std::max(most_bytes, unit_bytes)), unit_bytes_(unit_bytes),
          grow_after_(grow_after) {
        const std::int64_t first_bytes =
            data_bytes > 0 && data_bytes <= few_blocks * block_bytes ? data_bytes : block_bytes;
        wanted_ = std::min((first_bytes + unit_bytes - 1) / unit_bytes * unit_bytes, most_bytes_);
    }

    // The bytes of block data the next stride asks for.
    std::int64_t wanted() const { return wanted_; }
    // The stride just read brought moved_bytes of block data: the strides
    // grow once enough data have moved to pay for their pages.
    void advance(std::int64_t moved_bytes) {
        moved_bytes_ += moved_bytes;
        if (moved_bytes_ >= grow_after_ * wanted_) wanted_ = std::min(2 * wanted_, most_bytes_);
    }

    // From the next stride on, none asks for more than most_bytes (at
    // least one unit).
    void keep_within(std::int64_t most_bytes) {
        most_bytes_ = std::max(std::min(most_bytes_, most_bytes), unit_bytes_);
        wanted_ = std::min(wanted_, most_bytes_);
    }

private:
    static constexpr std::int64_t few_blocks = 4;
    std::int64_t most_bytes_;
    std::int64_t unit_bytes_;
    std::int64_t grow_after_;
    std::int64_t wanted_ = 0;
    std::int64_t moved_bytes_ = 0;
};

} // namespace sonmira
