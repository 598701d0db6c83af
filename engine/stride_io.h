#pragma once

#include "conv_job.h"

#include <algorithm>
#include <cstdint>

namespace sonmira {

class frame_permutation;

// Brings up to requested bytes (at most stride_bytes) of block data in from
// the input or inputs into buffers, every whole frame reordered by
// permutation: a join interleaves its inputs byte by byte (the first
// input's byte first) into buffers.block; with two outputs (a split) the
// reordered bytes are dealt out in buffers.block, the even ones of each run
// of bounce_bytes to its first half and the odd ones to its second; else
// they stay in buffers.block. Returns the bytes of block data brought in:
// whole frames of job.frame_bytes where requested is (a stride's request
// is), as every piece read is. Reads stop at the end of the data's whole
// frames; a join takes no more pairs than both inputs delivered; a read
// that ends short (a stream's end) leaves out the partial frame it ends
// in. A failing read throws. Touches only the job's sources and what it
// reads of their data.
std::int64_t read_block(conv_job& job, int inputs, int outputs, std::int64_t requested,
                        const frame_permutation& permutation, stride_buffers& buffers);

// The bytes of block data a stride asked for bytes brings while the data
// last: whole frames.
std::int64_t stride_wanted(const conv_job& job, std::int64_t bytes);

// Writes the first count bytes of the block data read_block brought into
// buffers: to the output, or (split) their even bytes to job.dst[0] and
// their odd bytes to job.dst[1], an odd last byte to neither; where
// job.map moves the samples, each output's frames to its file. A short
// write throws cannot_write naming the output.
void write_block(conv_job& job, int outputs, const stride_buffers& buffers, std::int64_t count);

// How many bytes each stride of a transfer asks for: one block (of
// block_bytes) at first, doubling once the data moved are eight strides'
// worth, up to most_blocks. A longer stride saves system calls but touches
// more buffer pages, which only a longer file makes up for. Data of a few
// blocks (data_bytes of block data in all) are taken in one stride: their
// pages are touched either way.
class stride_plan {
public:
    explicit stride_plan(std::int64_t most_blocks = stride_blocks, std::int64_t data_bytes = 0,
                         std::int64_t block_bytes = block_size)
        : most_blocks_(most_blocks), block_bytes_(block_bytes) {
        if (data_bytes <= few_blocks * block_bytes)
            blocks_ = std::clamp<std::int64_t>((data_bytes + block_bytes - 1) / block_bytes, 1,
                                               most_blocks);
    }

    std::int64_t wanted() const { return blocks_ * block_bytes_; }
    // The stride just read brought moved bytes.
    void advance(std::int64_t moved) {
        moved_ += moved;
        if (moved_ >= 8 * wanted()) blocks_ = std::min(2 * blocks_, most_blocks_);
    }

private:
    static constexpr std::int64_t few_blocks = 4;
    std::int64_t most_blocks_;
    std::int64_t block_bytes_;
    std::int64_t blocks_ = 1;
    std::int64_t moved_ = 0;
};

} // namespace sonmira
