#include "block_transfer.h"

#include "conv_settings.h"
#include "frame_permutation.h"
#include "read_ahead.h"
#include "run_events.h"
#include "sonmira_error.h"
#include "stride_io.h"
#include "stride_layout.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string>
#include <unistd.h>

namespace sonmira {

namespace {

[[noreturn]] void write_failed(output_file& output, int reason) {
    throw sonmira_error(error_kind::cannot_write, output.final_path(), reason);
}

// Whether the kernel is to copy the data from file to file. It copies a
// source page at a time: with the data at another place within a page in
// the output than in the source, every page lands across two of the
// output's, which costs it more than the program's own path reading ahead
// (and no extents could be shared anyway); shorter data it still copies
// faster than the program without.
bool kernel_should_copy(conv_job& job) {
    static const std::int64_t page_bytes = ::sysconf(_SC_PAGESIZE);
    const bool pages_alike = (job.data_offset - job.dst[0].stream().position()) % page_bytes == 0;
    return pages_alike || !reads_ahead(job);
}

// The kernel copies fastest in pieces that end on these source offsets.
constexpr std::int64_t copy_alignment = 65536;

struct stride {
    std::int64_t moved_bytes;
    bool data_ended;
};

// One input to one output with nothing reordered: about wanted_bytes (at
// least a block, ending on a copy_alignment edge of the source where that
// leaves a block or more) go from file to file inside the kernel. What the
// kernel leaves (the end of the data, or it declines) goes through the
// program's first buffers in the layout's strides; when that brings
// anything, the kernel declined, and the transfer goes on without it.
stride copy_stride(conv_job& job, std::int64_t wanted_bytes, const stride_layout& layout,
                   bool& kernel_copies) {
    const std::int64_t from = job.src[0].position();
    const std::int64_t aligned_end = (from + wanted_bytes) / copy_alignment * copy_alignment;
    if (aligned_end - from >= block_size) wanted_bytes = aligned_end - from;
    const std::int64_t bytes = std::clamp<std::int64_t>(
        job.data_offset + whole_frame_bytes(job, job.data_length) - from, 0,
        std::min(wanted_bytes, copy_stride_blocks * block_size));
    std::int64_t moved_bytes =
        kernel_copies ? copy_range(job.src[0], job.dst[0].stream(), bytes) : 0;
    job.bytes_written += moved_bytes;
    // A read brings fewer bytes than asked for only at the end of the
    // source.
    while (moved_bytes < bytes) {
        const std::int64_t read_bytes = layout.read(job, bytes - moved_bytes, job.strides[0]);
        if (read_bytes == 0) break;
        kernel_copies = false;
        layout.write(job, job.strides[0], read_bytes);
        moved_bytes += read_bytes;
    }
    return {moved_bytes, moved_bytes < wanted_bytes};
}

// Takes back the bytes an output got past the last block reported.
void take_back(conv_job& job, std::int64_t bytes) {
    if (bytes <= 0) return;
    file_stream& out = job.dst[0].stream();
    if (!out.truncate(out.position() - bytes)) write_failed(job.dst[0], errno);
    job.bytes_written -= bytes;
}

// The progress a per-block run shows, block by block, however the data
// move. A block is transfer_block_bytes: whole frames.
class block_report {
public:
    block_report(conv_job& job, run_events& events)
        : job_(job), events_(events), block_bytes_(transfer_block_bytes(job)),
          whole_length_(whole_frame_bytes(job, job.data_length)) {}

    // After a stride brought moved_bytes more of block data: reports every
    // block now complete, each as a per-block run does after writing it,
    // and when the data ended with this stride the last block too, short or
    // empty (empty when the data ended on a block's edge). Stops reporting
    // after the block during which a stop was asked for.
    void stride_in(std::int64_t moved_bytes, bool data_ended) {
        moved_ += moved_bytes;
        while (!ended_ && (moved_ - reported_ >= block_bytes_ || data_ended))
            report(std::min(block_bytes_, moved_ - reported_));
    }

    // The transfer is over: the last block, or a stop, was reported.
    bool ended() const { return ended_; }
    // The last block reported ended the data: it was short (or empty).
    bool data_ended() const { return ended_ && job_.block_bytes < block_bytes_; }
    // Bytes of block data reported.
    std::int64_t reported() const { return reported_; }
    // Bytes of block data moved past the last block reported.
    std::int64_t unreported() const { return moved_ - reported_; }

private:
    void report(std::int64_t block_bytes) {
        job_.block_bytes = block_bytes;
        reported_ += block_bytes;
        const std::int64_t step = block_bytes / job_.inputs;
        taken_ += step;
        events_.block_moved(step, whole_length_ - taken_);
        ended_ = block_bytes < block_bytes_ || stop_requested;
    }

    conv_job& job_;
    run_events& events_;
    std::int64_t block_bytes_;
    // Bytes of one input's data the transfer takes: its whole frames.
    std::int64_t whole_length_;
    std::int64_t moved_ = 0;
    std::int64_t reported_ = 0;
    // Bytes of one input taken so far: what the bar shows and the caption
    // counts down from.
    std::int64_t taken_ = 0;
    bool ended_ = false;
};

// The block data the transfer moves when every source delivers its data.
std::int64_t block_data_of(const conv_job& job) {
    return whole_frame_bytes(job, job.data_length) * job.inputs;
}

// After a transfer that ended with the data: the source that delivered
// fewer bytes of its data than it held when the transfer began, if one did.
// A join reads its group in step (the shorter padded past their ends), so
// when several fell short of their data, the one that delivered least ran
// dry. A stream held no length to fall short of: its data end where it ends.
std::optional<sonmira_error> short_source(const conv_job& job) {
    std::optional<sonmira_error> ran_dry;
    std::int64_t least = 0;
    for (int i = 0; i < job.inputs; ++i) {
        const file_stream& source = job.src[i];
        const std::int64_t delivered = source.position() - data_offset_of(job, i);
        const std::int64_t expected =
            whole_frame_bytes(job, job.inputs == 1 ? job.data_length : job.src_lengths[i]);
        if (delivered >= expected || source.is_sequential()) continue;
        if (ran_dry && delivered >= least) continue;
        ran_dry = sonmira_error::source_ended(source.path(), delivered, expected);
        least = delivered;
    }
    return ran_dry;
}

} // namespace

std::optional<sonmira_error> transfer_blocks(conv_job& job, const std::string& pattern,
                                             run_events& events) {
    return transfer_blocks(job, frame_permutation(pattern), events);
}

std::optional<sonmira_error> transfer_blocks(conv_job& job, const frame_permutation& permutation,
                                             run_events& events) {
    // A frame holds whole patterns; the sample map's is its own.
    job.frame_bytes = job.map != nullptr ? job.map->frame_bytes()
                                         : std::lcm<std::int64_t>(job.frame_bytes,
                                                                  permutation.frame_bytes());
    // The strides' shape, chosen once for the transfer.
    const stride_layout layout(job, permutation);
    // Short data are in before the kernel's own read-ahead would grow.
    const bool long_data = job.data_length * job.inputs >= read_ahead_from;
    for (int i = 0; i < job.inputs; ++i) {
        job.src[i].seek(data_offset_of(job, i));
        if (long_data) job.src[i].advise_sequential();
    }
    job.bytes_written = 0;
    block_report report(job, events);
    stride_plan copies(copy_stride_blocks * transfer_block_bytes(job), 0,
                       transfer_block_bytes(job), transfer_block_bytes(job), 8);
    // A stream is read through the bytes kept at its start and written in
    // order: the program's path does both.
    const bool streams = job.src[0].is_sequential() || job.dst[0].is_stream();
    bool kernel_copies = job.map == nullptr && permutation.is_identity() && job.inputs == 1 &&
                         job.outputs == 1 && !streams && kernel_should_copy(job);
    while (kernel_copies && !report.ended()) {
        // Copied first, reported after.
        stride copied = copy_stride(job, copies.wanted(), layout, kernel_copies);
        copies.advance(copied.moved_bytes);
        // The kernel copies bytes: a source cut short meanwhile may end
        // inside a frame, which no output gets.
        if (copied.data_ended) {
            const std::int64_t partial = job.bytes_written % job.frame_bytes;
            take_back(job, partial);
            copied.moved_bytes -= partial;
        }
        report.stride_in(copied.moved_bytes, copied.data_ended);
        if (report.ended()) take_back(job, report.unreported());
    }
    // Whatever the kernel did not copy goes through the program, written
    // once reported: after a stop, only up to the block reported last.
    // (Bytes the kernel copied past that block's end are in the output
    // already, so a stride's bytes all go out while the transfer goes on.)
    if (!report.ended()) {
        read_ahead strides(job, layout);
        while (!report.ended()) {
            const read_ahead::stride in = strides.next();
            report.stride_in(in.moved_bytes, in.moved_bytes < in.wanted_bytes);
            layout.write(job, *in.buffers,
                         report.ended() ? in.moved_bytes - report.unreported() : in.moved_bytes);
            strides.release();
        }
    }
    // The reader is done with the sources: their positions show how far
    // each delivered.
    if (!report.data_ended() || report.reported() >= block_data_of(job)) return std::nullopt;
    return short_source(job);
}

} // namespace sonmira
