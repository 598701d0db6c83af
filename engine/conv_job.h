#pragma once

#include "file_stream.h"
#include "output_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonmira {

// A common multiple of every frame length (2, 3, 4, 6), also in its half
// that each of two inputs or outputs gets, so a full block holds whole frames.
inline constexpr std::int64_t block_size = 64800;
// The most blocks a transfer moves per system call: about 1 MiB, where a
// copy runs as fast as with any larger stride.
inline constexpr std::int64_t stride_blocks = 16;
inline constexpr std::int64_t stride_bytes = stride_blocks * block_size;
// The most blocks the kernel copies from file to file per call: it needs no
// buffer of ours, and a call of about 8 MB costs measurably less per byte
// than one of 1 MB.
inline constexpr std::int64_t copy_stride_blocks = 128;

// The sets of stride buffers a long transfer cycles through: the stride
// being written and those read ahead of it.
inline constexpr std::size_t read_ahead_slots = 3;

// One stride's buffers, allocated once per run and left uninitialised, so a
// small file touches only the pages it uses. block holds a stride of blocks;
// staging holds a join's two inputs or a split's two outputs, half of it
// each.
struct stride_buffers {
    std::unique_ptr<std::uint8_t[]> block =
        std::make_unique_for_overwrite<std::uint8_t[]>(stride_bytes);
    std::unique_ptr<std::uint8_t[]> staging =
        std::make_unique_for_overwrite<std::uint8_t[]>(stride_bytes);
};

// The working record of one run, shared by reference by its steps.
struct conv_job {
    file_stream src;  // the (first) source of the current entry
    file_stream src2; // mode_join: the second source of the pair
    output_file dst;  // the first output; mode_split: the "_L" one
    output_file dst2; // mode_split: the "_R" output
    // Where the sample data lie. In mode_join data_length is the length of
    // the pair: the longer of the two sources' data, the shorter padded.
    std::int64_t data_offset = 0;
    std::int64_t data_length = 0;
    std::int64_t data_length1 = 0; // mode_join: data length of the first source
    std::int64_t data_length2 = 0; // mode_join: data length of the second source
    std::int64_t data_offset2 = 0; // mode_join: data offset of the second source
    std::uint16_t bits = 16;
    int inputs = 1;
    int outputs = 1;
    // The transfer's buffers: one set, and read_ahead_slots sets from the
    // first transfer whose reads run ahead of its writes on.
    std::vector<stride_buffers> strides = std::vector<stride_buffers>(1);
    // The bytes of the block last reported, as a per-block run sees them.
    std::int64_t block_bytes = 0;
    int file_index = 0;
    // Sample bytes the last transfer stored in each output.
    std::int64_t bytes_written = 0;
};

} // namespace sonmira
