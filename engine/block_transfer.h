#pragma once

#include "conv_job.h"
#include "sonmira_error.h"

#include <optional>
#include <string>

namespace sonmira {

class frame_permutation;

class run_events;

// Moves the sample data of job.src into job.dst (job.inputs of the one,
// job.outputs of the other), every whole frame moved by job.map or else by
// pattern, in the stride layout (stride_layout.h) they call for, reporting
// block_moved after every block of transfer_block_bytes (block_size, or the
// whole frames of job.frame_bytes it holds). Only whole frames move: a source's trailing
// partial frame goes to no output, and the block data count down from its
// whole frames. Returns after the last block, or after the block during
// which stop_requested was set (the flag stays set); the outputs then hold
// the blocks up to that one and nothing more. Sets job.bytes_written, and
// job.frame_bytes to the frame that moved (the sample map's, else the
// least that holds job.frame_bytes and whole patterns).
//
// The data move in strides of many blocks, reported block by block once the
// stride is in; long data are read a few strides ahead of the writes, so a
// source changed meanwhile shows from a later stride on. The first stride
// is one block, shown as soon as it is in; the strides grow with the data
// moved, up to stride_blocks, so a small file touches no more buffer than
// it gains by. Where nothing is reordered (one input, one output, the
// identity pattern) the kernel copies the data from file to file, in
// strides cut to where it copies fastest; a stop then takes back what the
// output got past the block reported last.
//
// A source that ends before the data it held when the transfer began (cut
// short meanwhile) ends the transfer too, with everything it delivered in
// the outputs; the returned source_ended error names it, for the caller
// to raise once the outputs are finished as after a stop.
std::optional<sonmira_error> transfer_blocks(conv_job& job, const std::string& pattern,
                                             run_events& events);
// The same with the pattern parsed already: entries of one shape share one.
std::optional<sonmira_error> transfer_blocks(conv_job& job, const frame_permutation& permutation,
                                             run_events& events);

} // namespace sonmira
