#include "block_transfer.h"

#include "conv_settings.h"
#include "frame_permutation.h"
#include "run_window.h"
#include "sonmira_error.h"

#include <algorithm>
#include <string>

namespace sonmira {

namespace {

constexpr std::int64_t half_block = block_size / 2;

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

void store(output_file& output, const std::uint8_t* bytes, std::int64_t count) {
    if (output.stream().write(bytes, count) != count)
        throw sonmira_error(error_kind::cannot_write, output.final_path(),
                            output.stream().last_error());
}

} // namespace

std::int64_t read_block(conv_job& job, int inputs, std::int64_t requested) {
    std::int64_t left = job.data_offset + job.data_length - job.src.position();
    if (inputs == 2)
        left = std::min(left, job.data_offset2 + job.data_length2 - job.src2.position());
    const std::int64_t count = std::clamp<std::int64_t>(left, 0, requested / inputs);
    if (inputs != 2) return job.src.read(job.block.data(), count);

    std::uint8_t* first = job.scratch.data();
    std::uint8_t* second = first + half_block;
    const std::int64_t got_first = job.src.read(first, count);
    const std::int64_t got_second = job.src2.read(second, count);
    // Should the sources ever deliver different counts, the pairs both
    // delivered still go out; the short block then ends the transfer.
    const std::int64_t pairs = std::min(got_first, got_second);
    interleave(first, second, job.block.data(), pairs);
    return 2 * pairs;
}

void write_block(conv_job& job, int outputs, std::int64_t count) {
    if (count <= 0) return;
    if (outputs != 2) {
        store(job.dst, job.block.data(), count);
        job.bytes_written += count;
        return;
    }
    const std::int64_t pairs = count / 2;
    std::uint8_t* even = job.scratch.data();
    std::uint8_t* odd = even + half_block;
    deinterleave(job.block.data(), even, odd, pairs);
    store(job.dst, even, pairs);
    store(job.dst2, odd, pairs);
    job.bytes_written += pairs;
}

void transfer_blocks(conv_job& job, int inputs, int outputs, const std::string& pattern,
                     run_window& window) {
    const frame_permutation permutation(pattern);
    window.set_progress_max(job.data_length);
    job.src.seek(job.data_offset);
    if (inputs == 2) job.src2.seek(job.data_offset2);
    job.bytes_written = 0;
    // Bytes of one input taken so far: what the bar shows and the caption
    // counts down from.
    std::int64_t taken = 0;
    for (;;) {
        job.block_bytes = read_block(job, inputs, block_size);
        permutation.apply(job.block.data(), job.block_bytes);
        write_block(job, outputs, job.block_bytes);
        const std::int64_t step = job.block_bytes / inputs;
        window.step_progress(step);
        taken += step;
        window.set_doit_caption(std::to_string(job.file_index + 1) + ": " +
                                std::to_string(job.data_length - taken));
        window.process_events();
        if (job.block_bytes < block_size || stop_requested) break;
    }
    window.reset_progress();
}

} // namespace sonmira
