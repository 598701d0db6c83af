#pragma once

#include "conv_job.h"

#include <cstdint>
#include <string>

namespace sonmira {

class frame_permutation;
class run_window;

// Brings up to requested bytes (at most stride_bytes) of block data in from
// the input or inputs, every whole frame reordered by permutation: a join
// interleaves its inputs byte by byte (the first input's byte first) into
// job.block; with two outputs (a split) the reordered bytes are dealt out,
// the even ones to the first half of job.staging and the odd ones to the
// second; else they stay in job.block. Returns the bytes of block data
// brought in. Reads stop at the end of the data; a join takes no more pairs
// than both inputs delivered; a trailing partial frame is left as read. A
// failing read throws.
std::int64_t read_block(conv_job& job, int inputs, int outputs, std::int64_t requested,
                        const frame_permutation& permutation);

// Writes the first count bytes of the block data read_block brought in: to
// the output, or (split) their even bytes to job.dst and their odd bytes to
// job.dst2; an odd last byte goes to neither. A short write throws
// "Stream-Write-Fehler: <output>".
void write_block(conv_job& job, int outputs, std::int64_t count);

// Moves the sample data of job.src (and job.src2) into the outputs, every
// whole frame reordered by pattern, with progress and caption after every
// block of block_size bytes. Returns after the last block, or after the block
// during which stop_requested was set (the flag stays set); the outputs then
// hold the blocks up to that one and nothing more. Sets job.bytes_written.
//
// The data move in strides of many blocks, reported block by block once the
// stride is in; a source changed meanwhile shows from the next stride on.
// The first stride is one block, shown as soon as it is in; the strides
// grow with the data moved, up to stride_blocks, so a small file touches
// no more buffer than it gains by. Where nothing is reordered
// (one input, one output, the identity pattern) the kernel copies the data
// from file to file, in strides cut to where it copies fastest; a stop then
// takes back what the output got past the block reported last.
void transfer_blocks(conv_job& job, int inputs, int outputs, const std::string& pattern,
                     run_window& window);

} // namespace sonmira
