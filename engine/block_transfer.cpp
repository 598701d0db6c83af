#include "block_transfer.h"

#include "conv_settings.h"
#include "frame_permutation.h"
#include "run_window.h"
#include "sonmira_error.h"

#include <algorithm>
#include <string>

namespace sonmira {

namespace {

void interleave(const std::uint8_t* __restrict first, const std::uint8_t* __restrict second,
                std::uint8_t* __restrict out, std::int64_t pairs) {
    for (std::int64_t i = 0; i < pairs; ++i) {
        out[2 * i] = first[i];
        out[2 * i + 1] = second[i];
    }
}

void deinterleave(const std::uint8_t* __restrict in, std::uint8_t* __restrict even,
                  std::uint8_t* __restrict odd, std::int64_t pairs) {
    for (std::int64_t i = 0; i < pairs; ++i) {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

[[noreturn]] void write_failed(const output_file& output) {
    throw sonmira_error("Stream-Write-Fehler: " + output.final_path());
}

void store(output_file& output, const std::uint8_t* bytes, std::int64_t count) {
    if (output.stream().write(bytes, count) != count) write_failed(output);
}

// Bytes to take from each input for a request of requested bytes of block.
std::int64_t take_count(const conv_job& job, int inputs, std::int64_t requested) {
    std::int64_t left = job.data_offset + job.data_length - job.src.position();
    if (inputs == 2)
        left = std::min(left, job.data_offset2 + job.data_length2 - job.src2.position());
    return std::clamp<std::int64_t>(left, 0, std::min(requested, stride_bytes) / inputs);
}

// One input to one output with nothing reordered: up to requested bytes go
// from file to file inside the kernel. Where it copies less than asked (the
// end of the data, or it declines) the rest of the stride goes through
// job.block; when that brings anything, the kernel declined, and the
// transfer goes on without it.
std::int64_t copy_stride(conv_job& job, std::int64_t requested, bool& zero_copy) {
    const std::int64_t count = take_count(job, 1, requested);
    const std::int64_t copied = copy_range(job.src, job.dst.stream(), count);
    job.bytes_written += copied;
    if (copied == count) return copied;
    const std::int64_t rest = read_block(job, 1, count - copied);
    if (rest > 0) zero_copy = false;
    write_block(job, 1, rest);
    return copied + rest;
}

// Takes back what a stop left unreported of a stride that was copied whole.
void cut_back(conv_job& job, std::int64_t unreported) {
    file_stream& out = job.dst.stream();
    if (!out.truncate(out.position() - unreported)) write_failed(job.dst);
    job.bytes_written -= unreported;
}

// The progress a per-block run shows, block by block.
class block_report {
  public:
    block_report(conv_job& job, int inputs, run_window& window)
        : job_(job), inputs_(inputs), window_(window) {}

    // Reports the blocks of a stride in which moved of requested bytes came
    // in, each as a per-block run does after writing it, and returns the
    // bytes of the blocks reported: all of them, or those up to the block
    // after which a stop was asked for. A stride that came in short ends in
    // a block under block_size, empty when the data ended on a block's edge.
    std::int64_t blocks(std::int64_t moved, std::int64_t requested) {
        std::int64_t reported = 0;
        for (;;) {
            job_.block_bytes = std::min(block_size, moved - reported);
            reported += job_.block_bytes;
            const std::int64_t step = job_.block_bytes / inputs_;
            window_.step_progress(step);
            taken_ += step;
            window_.set_doit_caption(std::to_string(job_.file_index + 1) + ": " +
                                     std::to_string(job_.data_length - taken_));
            window_.process_events();
            if (ended() || reported == requested) return reported;
        }
    }

    // After the block last reported: the transfer is over.
    bool ended() const { return job_.block_bytes < block_size || stop_requested; }

  private:
    conv_job& job_;
    int inputs_;
    run_window& window_;
    // Bytes of one input taken so far: what the bar shows and the caption
    // counts down from.
    std::int64_t taken_ = 0;
};

} // namespace

std::int64_t read_block(conv_job& job, int inputs, std::int64_t requested) {
    const std::int64_t count = take_count(job, inputs, requested);
    if (inputs != 2) return job.src.read(job.block.get(), count);

    std::uint8_t* first = job.staging.get();
    std::uint8_t* second = first + count;
    const std::int64_t got_first = job.src.read(first, count);
    const std::int64_t got_second = job.src2.read(second, count);
    // Should the sources ever deliver different counts, the pairs both
    // delivered still go out; the short block then ends the transfer.
    const std::int64_t pairs = std::min(got_first, got_second);
    interleave(first, second, job.block.get(), pairs);
    return 2 * pairs;
}

void write_block(conv_job& job, int outputs, std::int64_t count) {
    if (count <= 0) return;
    if (outputs != 2) {
        store(job.dst, job.block.get(), count);
        job.bytes_written += count;
        return;
    }
    const std::int64_t pairs = count / 2;
    std::uint8_t* even = job.staging.get();
    std::uint8_t* odd = even + pairs;
    deinterleave(job.block.get(), even, odd, pairs);
    store(job.dst, even, pairs);
    store(job.dst2, odd, pairs);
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
    bool zero_copy = permutation.is_identity() && inputs == 1 && outputs == 1;
    block_report report(job, inputs, window);
    for (std::int64_t blocks = 1;; blocks = std::min(2 * blocks, stride_blocks)) {
        const std::int64_t requested = blocks * block_size;
        if (zero_copy) {
            // Copied first, reported after: a stop takes back the rest.
            const std::int64_t moved = copy_stride(job, requested, zero_copy);
            const std::int64_t reported = report.blocks(moved, requested);
            if (reported < moved) cut_back(job, moved - reported);
        } else {
            const std::int64_t moved = read_block(job, inputs, requested);
            permutation.apply(job.block.get(), moved);
            write_block(job, outputs, report.blocks(moved, requested));
        }
        if (report.ended()) break;
    }
    window.reset_progress();
}

} // namespace sonmira
