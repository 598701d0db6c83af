#pragma once

#include "conv_job.h"

#include <cstdint>
#include <string>

namespace sonmira {

class run_window;

// Fills job.block with up to requested bytes (at most stride_bytes) from the
// input or inputs (a join interleaves them byte by byte, the first input's
// byte first) and returns the data bytes now at its start. Reads stop at the
// end of the data; a join takes no more pairs than both inputs delivered. A
// failing read throws.
std::int64_t read_block(conv_job& job, int inputs, std::int64_t requested);

// Writes the first count bytes of job.block to the output, or (split) its
// even bytes to job.dst and its odd bytes to job.dst2; an odd last byte goes
// to neither. A short write throws "Stream-Write-Fehler: <output>".
void write_block(conv_job& job, int outputs, std::int64_t count);

// Moves the sample data of job.src (and job.src2) into the outputs, every
// whole frame reordered by pattern, with progress and caption after every
// block of block_size bytes. Returns after the last block, or after the block
// during which stop_requested was set (the flag stays set); the outputs then
// hold the blocks up to that one and nothing more. Sets job.bytes_written.
//
// The data move in strides of many blocks, reported block by block once the
// stride is in; a source changed meanwhile shows from the next stride on.
// The first stride is one block and each next one twice as long, up to
// stride_blocks, so a small file makes no bigger calls than it needs and
// the first block is shown as soon as it is in. Where nothing is reordered
// (one input, one output, the identity pattern) the kernel copies the data
// from file to file.
void transfer_blocks(conv_job& job, int inputs, int outputs, const std::string& pattern,
                     run_window& window);

} // namespace sonmira
