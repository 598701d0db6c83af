#include "stride_layout.h"

#include "audio.h"
#include "frame_permutation.h"
#include "stride_io.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace sonmira {

namespace {

// A stride is read and moved a piece at a time, each piece moved right
// after its read, while it is still in the processor's second-level cache:
// a whole stride read first (1 MB) has left that cache by the time the
// moving reaches it, and the moving then costs as much as the copy itself.
// Pieces are whole blocks of the transfer, so every piece holds whole
// frames (and whole wide periods, an even count, where the frames divide
// the block itself).
constexpr std::int64_t piece_blocks = 4;
// The largest piece: one of whole blocks of block_size.
constexpr std::int64_t most_piece_bytes = piece_blocks * block_size;
std::int64_t piece_bytes_of(const conv_job& job) {
    return piece_blocks * transfer_block_bytes(job);
}

// Moved bytes are put together in the job's bounce buffer, then copied to
// their place in the stride a run at a time: the copy fills whole cache
// lines, where a kernel's scattered stores straight into the stride had
// each line fetched back first from the other processor, which last read
// it for the writes (a split, a join and the sample map took half again as
// long as a copy that way).

// Reads the single input's share of a stride (bytes_per_input of it) into
// block a piece of piece_bytes at a time, and hands each piece to move
// while it is in cache. Returns the bytes read: fewer where the data ended.
template <typename move_piece>
std::int64_t read_in_pieces(conv_job& job, std::int64_t requested_bytes, std::uint8_t* block,
                            std::int64_t piece_bytes, const move_piece& move) {
    const std::int64_t wanted_bytes = bytes_per_input(job, requested_bytes);
    std::int64_t read_bytes = 0;
    while (read_bytes < wanted_bytes) {
        const piece_read piece =
            read_piece(job, block + read_bytes, std::min(wanted_bytes - read_bytes, piece_bytes));
        move(block + read_bytes, piece.bytes);
        read_bytes += piece.bytes;
        if (piece.data_ended) break;
    }
    return read_bytes;
}

// One output takes the stride's bytes as they lie.
void write_whole(conv_job& job, const stride_buffers& buffers, std::int64_t block_bytes) {
    store(job.dst[0], buffers.block.get(), block_bytes);
    job.bytes_written += block_bytes;
}

} // namespace

// ---- in place --------------------------------------------------------------

std::int64_t in_place_layout::unit_frames(const conv_job& job) const {
    return whole_page_frames(job.frame_bytes);
}

std::int64_t in_place_layout::stride_limit(const conv_job& job, std::int64_t room_bytes) const {
    return stride_limit_bytes(job.frame_bytes, job.frame_bytes, unit_frames(job), room_bytes);
}

std::int64_t in_place_layout::read(conv_job& job, std::int64_t requested_bytes,
                                   stride_buffers& buffers) const {
    return read_in_pieces(
        job, requested_bytes, buffers.block.get(), piece_bytes_of(job),
        [&](std::uint8_t* piece, std::int64_t bytes) { permutation_->apply(piece, bytes); });
}

void in_place_layout::write(conv_job& job, const stride_buffers& buffers,
                            std::int64_t block_bytes) const {
    write_whole(job, buffers, block_bytes);
}

// ---- split into two by the pattern ----------------------------------------

namespace {

// A split's pieces are whole runs of the bounce buffer, read where they
// stay: whole frames of a split's 4 or 6 bytes.
constexpr std::int64_t split_piece_bytes = 8 * bounce_bytes;
static_assert(bounce_bytes % 12 == 0);

// A split's bytes go back where they were read, which the read has just
// brought into this processor's cache: each run of bounce_bytes of the
// piece then holds its even bytes in its first half and its odd bytes in
// its second.
void split_in_place(const frame_permutation& permutation, std::uint8_t* piece,
                    std::int64_t piece_bytes, std::uint8_t* bounce) {
    constexpr std::int64_t half = bounce_bytes / 2;
    for (std::int64_t at = 0; at < piece_bytes; at += bounce_bytes) {
        const std::int64_t run_bytes = std::min(bounce_bytes, piece_bytes - at);
        permutation.apply_split(piece + at, run_bytes, bounce, bounce + half);
        std::memcpy(piece + at, bounce, static_cast<std::size_t>(run_bytes / 2));
        std::memcpy(piece + at + half, bounce + half, static_cast<std::size_t>(run_bytes / 2));
    }
}

// The first output_bytes of one output of a split (half 0: the even bytes,
// 1: the odd) where split_in_place laid them out in block.
std::vector<iovec> split_halves(const std::uint8_t* block, std::int64_t output_bytes, int half) {
    constexpr std::int64_t half_run_bytes = bounce_bytes / 2;
    std::vector<iovec> parts;
    parts.reserve(static_cast<std::size_t>(output_bytes / half_run_bytes + 1));
    for (std::int64_t at = 0; at < output_bytes; at += half_run_bytes)
        parts.push_back({const_cast<std::uint8_t*>(block) + 2 * at + half * half_run_bytes,
                         static_cast<std::size_t>(std::min(half_run_bytes, output_bytes - at))});
    return parts;
}

} // namespace

// Each output takes half of every frame.
std::int64_t split_layout::unit_frames(const conv_job& job) const {
    return whole_page_frames(job.frame_bytes / 2);
}

std::int64_t split_layout::stride_limit(const conv_job& job, std::int64_t room_bytes) const {
    return stride_limit_bytes(job.frame_bytes, job.frame_bytes, unit_frames(job), room_bytes);
}

std::int64_t split_layout::read(conv_job& job, std::int64_t requested_bytes,
                                stride_buffers& buffers) const {
    return read_in_pieces(job, requested_bytes, buffers.block.get(), split_piece_bytes,
                          [&](std::uint8_t* piece, std::int64_t bytes) {
                              split_in_place(*permutation_, piece, bytes, job.bounce.get());
                          });
}

void split_layout::write(conv_job& job, const stride_buffers& buffers,
                         std::int64_t block_bytes) const {
    // An odd last byte goes to neither output: whole frames are even.
    const std::int64_t output_bytes = block_bytes / 2;
    store(job.dst[0], split_halves(buffers.block.get(), output_bytes, 0), output_bytes);
    store(job.dst[1], split_halves(buffers.block.get(), output_bytes, 1), output_bytes);
    job.bytes_written += output_bytes;
}

// ---- join of two by the pattern -------------------------------------------

namespace {

// bytes_per_input bytes of first and of second interleaved into out and
// reordered there, through the bounce buffer.
void join_through(const frame_permutation& permutation, const std::uint8_t* first,
                  const std::uint8_t* second, std::int64_t bytes_per_input, std::uint8_t* out,
                  std::uint8_t* bounce) {
    constexpr std::int64_t most_per_input = bounce_bytes / 2;
    for (std::int64_t at = 0; at < bytes_per_input; at += most_per_input) {
        const std::int64_t run_per_input = std::min(most_per_input, bytes_per_input - at);
        permutation.apply_join(first + at, second + at, run_per_input, bounce);
        std::memcpy(out + 2 * at, bounce, static_cast<std::size_t>(2 * run_per_input));
    }
}

} // namespace

// Each input gives half of every frame.
std::int64_t join_layout::unit_frames(const conv_job& job) const {
    return whole_page_frames(job.frame_bytes / 2);
}

std::int64_t join_layout::stride_limit(const conv_job& job, std::int64_t room_bytes) const {
    return stride_limit_bytes(job.frame_bytes, job.frame_bytes, unit_frames(job), room_bytes);
}

// Each piece of the inputs is read into the start of staging, so the
// kernel's copy lands in cache too, and interleaved out of it at once.
std::int64_t join_layout::read(conv_job& job, std::int64_t requested_bytes,
                               stride_buffers& buffers) const {
    // Every count here is bytes of one input: the block gets twice as many.
    const std::int64_t stride_per_input = bytes_per_input(job, requested_bytes);
    std::uint8_t* first = buffers.staging.get();
    std::uint8_t* second = first + most_piece_bytes / 2;
    const std::int64_t piece_per_input = piece_bytes_of(job) / 2;
    std::int64_t read_per_input = 0;
    while (read_per_input < stride_per_input) {
        const std::int64_t wanted_per_input =
            std::min(stride_per_input - read_per_input, piece_per_input);
        const std::int64_t first_bytes = read_padded(job, 0, first, wanted_per_input);
        const std::int64_t second_bytes = read_padded(job, 1, second, wanted_per_input);
        // Should the sources ever deliver different counts, the bytes both
        // delivered still go out; the short stride then ends the transfer.
        // Each delivers whole samples.
        const std::int64_t got_per_input = std::min(first_bytes, second_bytes);
        join_through(*permutation_, first, second, got_per_input,
                     buffers.block.get() + 2 * read_per_input, job.bounce.get());
        read_per_input += got_per_input;
        if (got_per_input < wanted_per_input) break;
    }
    return 2 * read_per_input;
}

void join_layout::write(conv_job& job, const stride_buffers& buffers,
                        std::int64_t block_bytes) const {
    write_whole(job, buffers, block_bytes);
}

// ---- mapped by the sample map ---------------------------------------------

namespace {

// The frames of one run: as many as the bounce buffer holds.
std::int64_t run_frames(const sample_map& map) {
    return std::max<std::int64_t>(1, bounce_bytes / map.moving_frame_bytes());
}

// Every source's and output's share of a frame, and the frame: what whole
// pages of them all take.
std::int64_t map_unit_frames(const sample_map& map) {
    std::int64_t common = map.frame_bytes();
    for (int i = 0; i < map.inputs(); ++i) common = std::gcd<std::int64_t>(common, map.in_frame_bytes(i));
    for (int o = 0; o < map.outputs(); ++o)
        common = std::gcd<std::int64_t>(common, map.out_frame_bytes(o));
    return whole_page_frames(common);
}

// One input to one output no wider: the input is read where the output
// goes, each run's output frames landing no further on than its input
// frames lay, so the stride's output lines are in cache when moved into.
bool maps_in_place(const sample_map& map) {
    return map.inputs() == 1 && map.outputs() == 1 && map.out_frames_bytes() <= map.frame_bytes();
}

// The most bytes of block data a stride of the map carries. The block
// holds the outputs alone (the inputs come a piece at a time through
// staging): as many frames as a stride's room holds when they are moved,
// and more where that would write an output less than least_write_bytes at
// a time, up to most_stride_room of outputs.
std::int64_t map_stride_limit(const sample_map& map, std::int64_t room_limit = stride_bytes) {
    int least_output_bytes = map.out_frame_bytes(0);
    for (int o = 1; o < map.outputs(); ++o)
        least_output_bytes = std::min(least_output_bytes, map.out_frame_bytes(o));
    const std::int64_t unit = map_unit_frames(map);
    const std::int64_t wanted_frames =
        std::max<std::int64_t>(room_limit / map.moving_frame_bytes(),
                               (least_write_bytes + least_output_bytes - 1) / least_output_bytes);
    // Read in place, a frame takes the room of its input.
    const std::int64_t room_bytes =
        maps_in_place(map) ? map.moving_frame_bytes() : map.out_frames_bytes();
    const std::int64_t wanted_room = (wanted_frames + unit - 1) / unit * unit * room_bytes;
    return stride_limit_bytes(map.frame_bytes(), room_bytes, unit,
                              std::min(wanted_room, most_stride_room));
}

// Where output o's frames of the stride lie in block: one after the other,
// each output's with room for a whole stride's.
std::uint8_t* output_place(const sample_map& map, std::uint8_t* block, int o) {
    const std::int64_t stride_frames = map_stride_limit(map) / map.frame_bytes();
    std::int64_t before_bytes = 0;
    for (int k = 0; k < o; ++k)
        before_bytes += map.out_frame_bytes(k);
    return block + stride_frames * before_bytes;
}

// frames frames of each input (ins[i]) moved into each output's place in
// block (outs[o]) from frame first_frame on, a run at a time through the
// bounce buffer.
void map_into_outputs(const sample_map& map, const std::uint8_t* const* ins,
                      std::uint8_t* const* outs, std::int64_t first_frame, std::int64_t frames,
                      std::uint8_t* bounce) {
    const std::int64_t most_frames = run_frames(map);
    const std::uint8_t* in[max_channels];
    std::uint8_t* put[max_channels];
    for (std::int64_t done_frames = 0; done_frames < frames; done_frames += most_frames) {
        const std::int64_t n = std::min(most_frames, frames - done_frames);
        for (int i = 0; i < map.inputs(); ++i)
            in[i] = ins[i] + done_frames * map.in_frame_bytes(i);
        std::uint8_t* at = bounce;
        for (int o = 0; o < map.outputs(); ++o) {
            put[o] = at;
            at += n * map.out_frame_bytes(o);
        }
        map.apply(in, put, n);
        for (int o = 0; o < map.outputs(); ++o)
            std::memcpy(outs[o] + (first_frame + done_frames) * map.out_frame_bytes(o), put[o],
                        static_cast<std::size_t>(n * map.out_frame_bytes(o)));
    }
}

} // namespace

std::int64_t mapped_layout::unit_frames(const conv_job&) const {
    return map_unit_frames(*map_);
}

std::int64_t mapped_layout::stride_limit(const conv_job&, std::int64_t room_bytes) const {
    return map_stride_limit(*map_, room_bytes);
}

std::int64_t mapped_layout::read(conv_job& job, std::int64_t requested_bytes,
                                 stride_buffers& buffers) const {
    const sample_map& map = *map_;
    const std::int64_t frame_bytes = map.frame_bytes();
    const int inputs = map.inputs();
    std::int64_t taken_bytes = 0;
    for (int i = 0; i < inputs; ++i)
        taken_bytes = std::max(taken_bytes, job.src[i].position() - data_offset_of(job, i));
    // Frames of each input still to come: a group runs as long as its
    // longest source.
    const std::int64_t left_frames = (job.data_length - taken_bytes) / map.in_frame_bytes(0);
    const std::int64_t frames =
        std::clamp<std::int64_t>(left_frames, 0, requested_bytes / frame_bytes);
    // A piece of every input fits staging, and stays in the second-level
    // cache while it is moved.
    const std::int64_t piece_frames =
        std::max<std::int64_t>(1, std::min(8 * run_frames(map), stride_bytes / frame_bytes));
    const bool in_place = maps_in_place(map);
    const bool turns_in_place = in_place && map.keeps_places();
    std::uint8_t* outs[max_channels];
    for (int o = 0; o < map.outputs(); ++o) outs[o] = output_place(map, buffers.block.get(), o);
    const std::uint8_t* ins[max_channels];
    std::int64_t done_frames = 0;
    while (done_frames < frames) {
        const std::int64_t wanted_frames = std::min(piece_frames, frames - done_frames);
        std::int64_t delivered_frames = wanted_frames;
        std::uint8_t* at = in_place ? buffers.block.get() + done_frames * frame_bytes
                                    : buffers.staging.get();
        for (int i = 0; i < inputs; ++i) {
            ins[i] = at;
            const std::int64_t bytes = wanted_frames * map.in_frame_bytes(i);
            const std::int64_t got_bytes =
                inputs == 1 ? job.src[0].read(at, bytes) : read_padded(job, i, at, bytes);
            delivered_frames = std::min(delivered_frames, got_bytes / map.in_frame_bytes(i));
            at += bytes;
        }
        // Samples that keep their places are turned where they were read,
        // while the read has them in cache: a copy out through the bounce
        // buffer and back cost a one-processor 8-bit flip a tenth over its
        // floor.
        if (turns_in_place) map.turn(outs[0] + done_frames * frame_bytes, delivered_frames);
        else map_into_outputs(map, ins, outs, done_frames, delivered_frames, job.bounce.get());
        done_frames += delivered_frames;
        if (delivered_frames < wanted_frames) break;
    }
    return done_frames * frame_bytes;
}

// Each output's frames lie together: one write each.
void mapped_layout::write(conv_job& job, const stride_buffers& buffers,
                          std::int64_t block_bytes) const {
    const sample_map& map = *map_;
    const std::int64_t frames = block_bytes / map.frame_bytes();
    std::int64_t output_bytes = 0;
    for (int o = 0; o < map.outputs(); ++o) {
        output_bytes = frames * map.out_frame_bytes(o);
        store(job.dst[o], output_place(map, buffers.block.get(), o), output_bytes);
    }
    job.bytes_written += output_bytes;
}

// ---- the choice ------------------------------------------------------------

namespace {

std::variant<in_place_layout, split_layout, join_layout, mapped_layout>
shape_of(const conv_job& job, const frame_permutation& permutation) {
    if (job.map != nullptr) return mapped_layout(*job.map);
    // A byte pattern deals one frame out to two outputs, or interleaves two
    // inputs into one; more files take a sample map.
    if (job.inputs == 1 && job.outputs == 1) return in_place_layout(permutation);
    if (job.inputs == 1 && job.outputs == 2) return split_layout(permutation);
    if (job.inputs == 2 && job.outputs == 1) return join_layout(permutation);
    throw std::logic_error("stride_layout: no byte pattern serves " + std::to_string(job.inputs) +
                           " inputs to " + std::to_string(job.outputs) + " outputs");
}

} // namespace

stride_layout::stride_layout(const conv_job& job, const frame_permutation& permutation)
    : shape_(shape_of(job, permutation)) {}

std::int64_t stride_layout::most_bytes(const conv_job& job) const {
    return std::visit([&](const auto& shape) { return shape.stride_limit(job); }, shape_);
}

std::int64_t stride_layout::most_serial_bytes(const conv_job& job) const {
    return std::visit(
        [&](const auto& shape) { return shape.stride_limit(job, serial_room_bytes()); }, shape_);
}

std::int64_t stride_layout::unit_bytes(const conv_job& job) const {
    return std::visit([&](const auto& shape) { return shape.unit_frames(job); }, shape_) *
           job.frame_bytes;
}

std::int64_t stride_layout::wanted(const conv_job& job, std::int64_t requested_bytes) const {
    const std::int64_t most_bytes =
        std::visit([&](const auto& shape) { return shape.stride_limit(job); }, shape_);
    return std::min(requested_bytes, most_bytes) / job.frame_bytes * job.frame_bytes;
}

std::int64_t stride_layout::read(conv_job& job, std::int64_t requested_bytes,
                                 stride_buffers& buffers) const {
    return std::visit(
        [&](const auto& shape) {
            return shape.read(job, std::min(requested_bytes, shape.stride_limit(job)), buffers);
        },
        shape_);
}

void stride_layout::write(conv_job& job, const stride_buffers& buffers,
                          std::int64_t block_bytes) const {
    if (block_bytes <= 0) return;
    std::visit([&](const auto& shape) { shape.write(job, buffers, block_bytes); }, shape_);
}

} // namespace sonmira
