#pragma once

#include "conv_job.h"

#include <cstdint>
#include <variant>

namespace sonmira {

class frame_permutation;

// The shapes a transfer's strides take, one type each, chosen once per
// transfer (stride_layout below). Each reads a stride's block data from the
// sources into a stride's buffers, and writes what it read to the outputs;
// the comment above each says where a stride's bytes lie between the two.
//
// unit_frames: the frames a stride is whole units of, so that it is whole
// pages of every source and output (whole_page_frames). stride_limit: the
// most bytes of block data a stride carries, whole units, where its room in
// the buffers is at most room_bytes (a map's outputs may take more, to be
// written least_write_bytes at a time).
//
// read: brings up to requested_bytes of block data (what its stride_limit
// lets a stride carry) into buffers, every whole frame moved as the pattern
// or the map says, and returns the bytes brought: whole frames where a
// stride's request is whole frames. Reads stop at the end of the data's
// whole frames; a read that ends short (a stream's end, a source cut short
// meanwhile) leaves out the partial frame it ends in, and ends the data. A
// failing read throws. Touches only the job's sources and what it reads of
// their data, so it may run on a thread of its own while another stride is
// written.
//
// write: stores the first block_bytes of block data that read brought into
// buffers (fewer after a stop, whole frames) into the outputs, and counts
// them into job.bytes_written as bytes of one output. A short write throws
// cannot_write naming the output.

// One input to one output, every frame reordered by the byte pattern.
// buffers.block: the stride's frames in the order they were read, each
// reordered where it landed (the identity pattern moves nothing).
class in_place_layout {
public:
    explicit in_place_layout(const frame_permutation& permutation) : permutation_(&permutation) {}
    std::int64_t unit_frames(const conv_job& job) const;
    std::int64_t stride_limit(const conv_job& job, std::int64_t room_bytes = stride_bytes) const;
    std::int64_t read(conv_job& job, std::int64_t requested_bytes, stride_buffers& buffers) const;
    void write(conv_job& job, const stride_buffers& buffers, std::int64_t block_bytes) const;

private:
    const frame_permutation* permutation_;
};

// One input dealt out to two outputs by the byte pattern: every frame
// reordered, its even bytes to the first output and its odd bytes to the
// second. buffers.block, in runs of bounce_bytes: each run holds, in its
// first half, the even bytes of the frames it was read with, and in its
// second half their odd bytes (a short last run too, its halves as far
// apart, so the block has room for one run past the stride). Each output is
// written from its halves of the runs in one gathering write.
class split_layout {
public:
    explicit split_layout(const frame_permutation& permutation) : permutation_(&permutation) {}
    std::int64_t unit_frames(const conv_job& job) const;
    std::int64_t stride_limit(const conv_job& job, std::int64_t room_bytes = stride_bytes) const;
    std::int64_t read(conv_job& job, std::int64_t requested_bytes, stride_buffers& buffers) const;
    void write(conv_job& job, const stride_buffers& buffers, std::int64_t block_bytes) const;

private:
    const frame_permutation* permutation_;
};

// Two mono inputs interleaved byte by byte into one output (the first
// input's byte first), every frame then reordered by the byte pattern; the
// shorter input is padded with silence to the longer's length.
// buffers.staging: a piece of each input, the first's at its start and the
// second's half a piece on. buffers.block: the interleaved frames in order,
// each reordered, as the one output takes them.
class join_layout {
public:
    explicit join_layout(const frame_permutation& permutation) : permutation_(&permutation) {}
    std::int64_t unit_frames(const conv_job& job) const;
    std::int64_t stride_limit(const conv_job& job, std::int64_t room_bytes = stride_bytes) const;
    std::int64_t read(conv_job& job, std::int64_t requested_bytes, stride_buffers& buffers) const;
    void write(conv_job& job, const stride_buffers& buffers, std::int64_t block_bytes) const;

private:
    const frame_permutation* permutation_;
};

// Any number of inputs to any number of outputs by the sample map (a join
// of N, a split into N, channels reordered, picked, swapped or flipped).
// buffers.block: each output's frames of the stride together, one output
// after the other, each with room for a whole stride's (so a short stride,
// and a write that takes fewer frames after a stop, find them where a whole
// stride puts them); a stride carries enough frames to write each output
// least_write_bytes at a time. The inputs come a piece at a time into
// buffers.staging, the shorter padded with silence; a single input to a
// single output that takes no more room is read where its frames go. Each output is written
// from its place in one write.
class mapped_layout {
public:
    explicit mapped_layout(const sample_map& map) : map_(&map) {}
    std::int64_t unit_frames(const conv_job& job) const;
    std::int64_t stride_limit(const conv_job& job, std::int64_t room_bytes = stride_bytes) const;
    std::int64_t read(conv_job& job, std::int64_t requested_bytes, stride_buffers& buffers) const;
    void write(conv_job& job, const stride_buffers& buffers, std::int64_t block_bytes) const;

private:
    const sample_map* map_;
};

// The layout of one transfer's strides: the sample map's where the job has
// one, else the byte pattern's for the job's inputs and outputs. Chosen once
// when the transfer starts; each stride then goes to its layout's read and
// write (one dispatch per stride, none per frame).
class stride_layout {
public:
    // job.frame_bytes must be the transfer's frame already. The pattern and
    // the map must outlive the layout.
    stride_layout(const conv_job& job, const frame_permutation& permutation);

    // The most bytes of block data a stride carries, and what strides are
    // whole numbers of (whole pages of every source and output; whole
    // frames).
    std::int64_t most_bytes(const conv_job& job) const;
    // The most where one thread reads and writes every stride
    // (serial_room_bytes).
    std::int64_t most_serial_bytes(const conv_job& job) const;
    std::int64_t unit_bytes(const conv_job& job) const;
    // The bytes a stride asks for where the plan would have requested_bytes:
    // whole frames, no more than a stride of this layout carries.
    std::int64_t wanted(const conv_job& job, std::int64_t requested_bytes) const;
    std::int64_t read(conv_job& job, std::int64_t requested_bytes, stride_buffers& buffers) const;
    // Nothing to write (block_bytes 0, as after a stop before a stride's
    // first block) writes nothing.
    void write(conv_job& job, const stride_buffers& buffers, std::int64_t block_bytes) const;

private:
    std::variant<in_place_layout, split_layout, join_layout, mapped_layout> shape_;
};

} // namespace sonmira
