#include "block_transfer.h"

#include "conv_settings.h"
#include "frame_permutation.h"
#include "run_window.h"
#include "sonmira_error.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace sonmira {

namespace {

// Where a join's second input and a split's odd bytes lie in job.staging.
constexpr std::int64_t staging_half = stride_bytes / 2;

[[noreturn]] void write_failed(output_file& output, int reason) {
    throw sonmira_error(error_kind::cannot_write, output.final_path(), reason);
}

void store(output_file& output, const std::uint8_t* bytes, std::int64_t count) {
    if (output.stream().write(bytes, count) != count)
        write_failed(output, output.stream().last_error());
}

// Bytes to take from each input for a request of requested bytes of block.
std::int64_t take_count(const conv_job& job, int inputs, std::int64_t requested) {
    std::int64_t left = job.data_offset + job.data_length - job.src.position();
    if (inputs == 2)
        left = std::min(left, job.data_offset2 + job.data_length2 - job.src2.position());
    return std::clamp<std::int64_t>(left, 0, std::min(requested, stride_bytes) / inputs);
}

// The kernel copies fastest in pieces that end on these source offsets.
constexpr std::int64_t copy_alignment = 65536;

struct stride {
    std::int64_t moved;
    bool data_ended;
};

// One input to one output with nothing reordered: about wanted bytes (at
// least a block, ending on a copy_alignment edge of the source where that
// leaves a block or more) go from file to file inside the kernel. What the
// kernel leaves (the end of the data, or it declines) goes through
// job.block; when that brings anything, the kernel declined, and the
// transfer goes on without it.
stride copy_stride(conv_job& job, std::int64_t wanted, const frame_permutation& permutation,
                   bool& kernel_copies) {
    const std::int64_t from = job.src.position();
    const std::int64_t aligned_end = (from + wanted) / copy_alignment * copy_alignment;
    if (aligned_end - from >= block_size) wanted = aligned_end - from;
    const std::int64_t count = take_count(job, 1, wanted);
    std::int64_t moved = kernel_copies ? copy_range(job.src, job.dst.stream(), count) : 0;
    job.bytes_written += moved;
    if (moved < count) {
        const std::int64_t rest = read_block(job, 1, 1, count - moved, permutation);
        if (rest > 0) kernel_copies = false;
        write_block(job, 1, rest);
        moved += rest;
    }
    return {moved, moved < wanted};
}

// Takes back the bytes an output got past the last block reported.
void take_back(conv_job& job, std::int64_t bytes) {
    if (bytes <= 0) return;
    file_stream& out = job.dst.stream();
    if (!out.truncate(out.position() - bytes)) write_failed(job.dst, errno);
    job.bytes_written -= bytes;
}

// The progress a per-block run shows, block by block, however the data
// move.
class block_report {
public:
    block_report(conv_job& job, int inputs, run_window& window)
        : job_(job), inputs_(inputs), window_(window) {}

    // After a stride brought moved more bytes of block data: reports every
    // block now complete, each as a per-block run does after writing it,
    // and when the data ended with this stride the last block too, short or
    // empty (empty when the data ended on a block's edge). Stops reporting
    // after the block during which a stop was asked for.
    void stride_in(std::int64_t moved, bool data_ended) {
        moved_ += moved;
        while (!ended_ && (moved_ - reported_ >= block_size || data_ended))
            report(std::min(block_size, moved_ - reported_));
    }

    // The transfer is over: the last block, or a stop, was reported.
    bool ended() const { return ended_; }
    // Bytes of block data moved so far, and those past the last block
    // reported.
    std::int64_t moved() const { return moved_; }
    std::int64_t unreported() const { return moved_ - reported_; }

private:
    void report(std::int64_t block_bytes) {
        job_.block_bytes = block_bytes;
        reported_ += block_bytes;
        const std::int64_t step = block_bytes / inputs_;
        window_.step_progress(step);
        taken_ += step;
        window_.set_doit_caption(std::to_string(job_.file_index + 1) + ": " +
                                 std::to_string(job_.data_length - taken_));
        window_.process_events();
        ended_ = block_bytes < block_size || stop_requested;
    }

    conv_job& job_;
    int inputs_;
    run_window& window_;
    std::int64_t moved_ = 0;
    std::int64_t reported_ = 0;
    // Bytes of one input taken so far: what the bar shows and the caption
    // counts down from.
    std::int64_t taken_ = 0;
    bool ended_ = false;
};

} // namespace

std::int64_t read_block(conv_job& job, int inputs, int outputs, std::int64_t requested,
                        const frame_permutation& permutation) {
    const std::int64_t count = take_count(job, inputs, requested);
    if (inputs == 2) {
        std::uint8_t* first = job.staging.get();
        std::uint8_t* second = first + staging_half;
        const std::int64_t got_first = job.src.read(first, count);
        const std::int64_t got_second = job.src2.read(second, count);
        // Should the sources ever deliver different counts, the pairs both
        // delivered still go out; the short block then ends the transfer.
        const std::int64_t pairs = std::min(got_first, got_second);
        permutation.apply_join(first, second, pairs, job.block.get());
        return 2 * pairs;
    }
    const std::int64_t got = job.src.read(job.block.get(), count);
    if (outputs == 2)
        permutation.apply_split(job.block.get(), got, job.staging.get(),
                                job.staging.get() + staging_half);
    else
        permutation.apply(job.block.get(), got);
    return got;
}

void write_block(conv_job& job, int outputs, std::int64_t count) {
    if (count <= 0) return;
    if (outputs != 2) {
        store(job.dst, job.block.get(), count);
        job.bytes_written += count;
        return;
    }
    const std::int64_t pairs = count / 2;
    store(job.dst, job.staging.get(), pairs);
    store(job.dst2, job.staging.get() + staging_half, pairs);
    job.bytes_written += pairs;
}

void transfer_blocks(conv_job& job, int inputs, int outputs, const std::string& pattern,
                     run_window& window) {
    const frame_permutation permutation(pattern);
    window.set_progress_max(job.data_length);
    job.src.seek(job.data_offset);
    job.src.advise_sequential();
    if (inputs == 2) {
        job.src2.seek(job.data_offset2);
        job.src2.advise_sequential();
    }
    job.bytes_written = 0;
    const bool identity = permutation.is_identity() && inputs == 1 && outputs == 1;
    bool kernel_copies = identity;
    block_report report(job, inputs, window);
    // The stride doubles once the data moved are eight strides' worth, up
    // to stride_blocks: a longer stride saves system calls but touches more
    // buffer pages, which only a longer file makes up for.
    std::int64_t blocks = 1;
    while (!report.ended()) {
        const std::int64_t wanted = blocks * block_size;
        if (identity) {
            // Copied first, reported after.
            const stride copied = copy_stride(job, wanted, permutation, kernel_copies);
            report.stride_in(copied.moved, copied.data_ended);
            if (report.ended()) take_back(job, report.unreported());
        } else {
            // Whole blocks, written once reported.
            const std::int64_t moved = read_block(job, inputs, outputs, wanted, permutation);
            report.stride_in(moved, moved < wanted);
            write_block(job, outputs, moved - report.unreported());
        }
        if (report.moved() >= 8 * wanted) blocks = std::min(2 * blocks, stride_blocks);
    }
    window.reset_progress();
}

} // namespace sonmira
