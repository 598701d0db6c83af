#pragma once

#include "conv_job.h"

#include <cstdint>
#include <string>

namespace sonmira {

class run_window;

// Fills job.block from the input or inputs (a join interleaves them byte
// by byte, the first input's byte first) and returns the data bytes now at
// its start. Reads stop at the end of the data; a join takes no more pairs
// than both inputs delivered. A failing read throws.
std::int64_t read_block(conv_job& job, int inputs, std::int64_t requested);

// Writes the first count bytes of job.block to the output, or (split) its
// even bytes to job.dst and its odd bytes to job.dst2; an odd last byte goes
// to neither. A short write throws "Stream-Write-Fehler: <output>".
void write_block(conv_job& job, int outputs, std::int64_t count);

// Moves the sample data of job.src (and job.src2) into the outputs block by
// block, every whole frame reordered by pattern, with progress and caption
// after every block. Returns after the last block, or after the block during
// which stop_requested was set (the flag stays set). Sets job.bytes_written.
void transfer_blocks(conv_job& job, int inputs, int outputs, const std::string& pattern,
                     run_window& window);

} // namespace sonmira
