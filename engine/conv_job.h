#pragma once

#include "file_stream.h"
#include "output_file.h"
#include "sample_map.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace sonmira {

// The unit of progress and of a stop: a common multiple of the common frame
// lengths (2, 3, 4, 6), also in its half that each of two inputs or outputs
// gets. A transfer's blocks are as many whole frames as this holds (see
// transfer_block_bytes), so a block of 7-byte frames holds 64799 bytes.
inline constexpr std::int64_t block_size = 64800;
// The most blocks a transfer moves per system call: about 1 MiB, where a
// copy runs as fast as with any larger stride (the stride's room: each
// layout asks stride_limit_bytes how much of its block data that holds).
inline constexpr std::int64_t stride_blocks = 16;
inline constexpr std::int64_t stride_bytes = stride_blocks * block_size;
// The most blocks the kernel copies from file to file per call: it needs no
// buffer of ours, and a call of about 8 MB costs measurably less per byte
// than one of 1 MB.
inline constexpr std::int64_t copy_stride_blocks = 128;

// The sets of stride buffers a long transfer cycles through: the stride
// being written and those read ahead of it.
inline constexpr std::size_t read_ahead_slots = 3;

// Where a stride's reordered bytes are put together before they go into
// its buffers (see stride_layout.cpp): small enough to stay in the
// first-level cache; whole frames of 2, 3, 4 and 6 bytes, and whole wide
// periods of a split (128 or 96 bytes) and of a join.
inline constexpr std::int64_t bounce_bytes = 84 * 384;

// Strides are whole pages of their sources and outputs (stride_io.h), so
// that data starting on a page boundary are read and written a page at a
// time: a copy between page-aligned places runs measurably faster than
// one between others. Larger pages are whole numbers of these.
inline constexpr std::int64_t page_bytes = 4096;
// The least each output takes per write, however many there are: a split
// into 64 outputs of one stride's room would otherwise write 16 KiB a call,
// and the calls then cost more than the copy.
inline constexpr std::int64_t least_write_bytes = 256 * 1024;
// What the stride buffers hold at most: a write of least_write_bytes to
// each of the most outputs a transfer has.
inline constexpr std::int64_t most_stride_room = 64 * least_write_bytes;

// Frees what page_aligned_bytes allocated.
struct page_aligned_free {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{page_bytes}); }
};
using page_aligned_buffer = std::unique_ptr<std::uint8_t[], page_aligned_free>;

// bytes bytes starting on a page, left uninitialised: the pages a transfer
// never touches cost no memory.
inline page_aligned_buffer page_aligned_bytes(std::int64_t bytes) {
    return page_aligned_buffer(static_cast<std::uint8_t*>(
        ::operator new[](static_cast<std::size_t>(bytes), std::align_val_t{page_bytes})));
}

// One stride's buffers, allocated once per run and left uninitialised, so a
// small file, or a job of few outputs, touches only the pages it uses.
// block holds a stride's outputs, up to a write of least_write_bytes to
// each of the most outputs, and room for a split's last run of
// bounce_bytes laid out whole; staging holds the pieces of a join's inputs
// and of the sample map's.
struct stride_buffers {
    page_aligned_buffer block = page_aligned_bytes(most_stride_room + bounce_bytes);
    page_aligned_buffer staging = page_aligned_bytes(stride_bytes);
};

// The working record of one run, shared by reference by its steps.
struct conv_job {
    // Where the run's outputs go, opened once for all of them: declared
    // before the outputs, which borrow from it, so it outlives them.
    output_directories directories;
    // The current entry's sources (a join's, in order) and outputs (a
    // split's, channel by channel).
    std::vector<file_stream> src = std::vector<file_stream>(1);
    std::vector<output_file> dst = std::vector<output_file>(1);
    // Where the sample data lie. In a join data_length is the length of the
    // group: the longest of its sources' data, the shorter padded.
    std::int64_t data_offset = 0;
    std::int64_t data_length = 0;
    // Each source's own data, where a join takes them from (the first
    // source's offset is data_offset).
    std::vector<std::int64_t> src_offsets = std::vector<std::int64_t>(1);
    std::vector<std::int64_t> src_lengths = std::vector<std::int64_t>(1);
    std::uint16_t bits = 16; // nothing reads it: kept as the entry's sample width, for tests
    // One frame of block data: every input's samples of one instant, side
    // by side (a join's inputs are mono files of one width, so each holds
    // an equal share). Blocks, pieces and strides hold whole frames, and a
    // trailing partial frame goes to no output.
    std::int64_t frame_bytes = 1;
    // A zero sample of each source, in its coding and byte order: what a
    // join pads the shorter of its sources with.
    std::vector<std::array<std::uint8_t, 8>> src_silence =
        std::vector<std::array<std::uint8_t, 8>>(1);
    // How many of src and dst the current entry uses: with the pattern or
    // the map, what picks the transfer's stride layout (stride_layout.h).
    int inputs = 1;
    int outputs = 1;
    // Moves the samples where no byte pattern serves; none: the pattern does.
    const sample_map* map = nullptr;
    // The transfer's buffers: one set, and read_ahead_slots sets from the
    // first transfer whose reads run ahead of its writes on.
    std::vector<stride_buffers> strides = std::vector<stride_buffers>(1);
    // One for every stride: a stride is read by one thread at a time.
    std::unique_ptr<std::uint8_t[]> bounce =
        std::make_unique_for_overwrite<std::uint8_t[]>(bounce_bytes);
    // The bytes of the block last reported, as a per-block run sees them.
    std::int64_t block_bytes = 0;
    int file_index = 0; // nothing reads it: kept as the entry's place in the list, for tests
    // Sample bytes the last transfer stored in each output.
    std::int64_t bytes_written = 0;
};

// Where the data of the source at index begin.
inline std::int64_t data_offset_of(const conv_job& job, int index) {
    return index == 0 ? job.data_offset : job.src_offsets[static_cast<std::size_t>(index)];
}

// The bytes of one frame of each of the job's sources.
inline std::int64_t source_frame_bytes(const conv_job& job) {
    return job.frame_bytes / job.inputs;
}

// The bytes of a source's data (bytes of them) that a transfer moves:
// its whole frames.
inline std::int64_t whole_frame_bytes(const conv_job& job, std::int64_t bytes) {
    const std::int64_t frame = source_frame_bytes(job);
    return bytes / frame * frame;
}

// The bytes of block data one block of the transfer holds: whole frames.
inline std::int64_t transfer_block_bytes(const conv_job& job) {
    return block_size / job.frame_bytes * job.frame_bytes;
}

} // namespace sonmira
