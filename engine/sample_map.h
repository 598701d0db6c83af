#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace sonmira {

// Where one sample of an output frame comes from.
struct sample_move {
    std::uint16_t input = 0;
    std::uint16_t in_channel = 0;
    std::uint16_t output = 0;
    std::uint16_t out_channel = 0;
};

// The frames of every channel count and sample width: each input and each
// output holds frames of its own channel count, every sample of one width.
// An output sample is an input sample, its bytes reversed where its input's
// byte order differs from the outputs', then XORed with flip (the top bit
// of an integer turning from signed to unsigned or back). The byte pattern
// says the same for frames of up to seven bytes in one or two files; this
// serves the rest.
class sample_map {
public:
    // moves: one for every output channel of every output. flip: the bytes
    // XORed into each output sample, in its byte order (all zero: none).
    sample_map(int sample_bytes, std::vector<std::uint16_t> in_channels,
               std::vector<std::uint16_t> out_channels, std::vector<sample_move> moves,
               std::vector<bool> input_swaps, std::array<std::uint8_t, 8> flip = {});

    int sample_bytes() const { return sample_bytes_; }
    int inputs() const { return static_cast<int>(in_channels_.size()); }
    int outputs() const { return static_cast<int>(out_channels_.size()); }
    int in_frame_bytes(int input) const { return in_channels_[input] * sample_bytes_; }
    int out_frame_bytes(int output) const { return out_channels_[output] * sample_bytes_; }
    // The bytes of one frame over all inputs: what a transfer counts in.
    int frame_bytes() const { return frame_bytes_; }
    // The bytes of one frame over all outputs: fewer where channels are
    // left out, more where one is taken twice.
    int out_frames_bytes() const { return out_frames_bytes_; }
    // The room one frame takes while it is moved: the larger of the two.
    int moving_frame_bytes() const { return std::max(frame_bytes_, out_frames_bytes_); }

    // frames frames of each input (ins[i]) into each output (outs[o]).
    void apply(const std::uint8_t* const* ins, std::uint8_t* const* outs,
               std::int64_t frames) const;

    // Whether every sample stays where it lies (one input to one output of
    // its channels in their order, swapped or flipped at most): then turn
    // serves for apply.
    bool keeps_places() const { return in_place_order_; }
    // frames frames of the one input, where they lie, into the output's: a
    // single pass over them, no second buffer.
    void turn(std::uint8_t* frames_at, std::int64_t frames) const;

private:
    void apply_columns(const std::uint8_t* const* ins, std::uint8_t* const* outs,
                       std::int64_t frames) const;

    struct column {
        int input;
        int in_offset;
        int output;
        int out_offset;
        bool swap;
    };

    int sample_bytes_;
    std::vector<std::uint16_t> in_channels_;
    std::vector<std::uint16_t> out_channels_;
    std::vector<column> columns_;
    std::array<std::uint8_t, 8> flip_{};
    int frame_bytes_ = 0;
    int out_frames_bytes_ = 0;
    // One input to one output, every sample in its place: a single column
    // over all samples.
    bool in_place_order_ = false;

    // Wide path, where the processor permutes bytes across a 64-byte
    // register (AVX-512 VBMI) and a period of whole frames fits one: each
    // input's share of a period is loaded into its lanes, the register
    // permuted and flipped, each output's share stored from its lanes.
    void build_wide_plan();
    void build_tile_plan();
    int wide_frames_ = 0; // frames per period; 0: no wide path
    // Each input's and output's share of a period: its first lane and its
    // length in bytes.
    std::vector<std::array<int, 2>> wide_in_;
    std::vector<std::array<int, 2>> wide_out_;
    alignas(64) std::uint8_t wide_index_[64] = {};
    alignas(64) std::uint8_t wide_flip_[64] = {};
    // Tiles of periods, where every input's share of a period is as long
    // as every other's and they fill the register, and likewise the
    // outputs' (a split of 2, 4 or 8 channels, a join of as many): the
    // shares of tile_in_ periods are loaded 64 bytes of each input at a
    // time and transposed into their periods, and tile_out_ periods
    // transposed into 64 bytes of each output, stored whole. 0: no tiles.
    int tile_periods_ = 0;
    int tile_in_ = 0;
    int tile_out_ = 0;
    // The two-register permutes of each transposing step, for the inputs'
    // and for the outputs' side: a pair per step.
    std::vector<std::array<std::uint8_t, 64>> tile_in_steps_;
    std::vector<std::array<std::uint8_t, 64>> tile_out_steps_;

    // Mono inputs of 2-byte samples joined, 2, 4 or 8 of them, none swapped
    // or flipped: a plain loop the compiler vectorises for the 64-byte
    // registers, each output sample taken from its input (join_from_, by
    // output channel). nullptr: no such path.
    void build_plain_join_plan();
    using join_fn = void (*)(const std::uint8_t* const*, std::uint8_t*, std::int64_t);
    join_fn plain_join_ = nullptr;
    std::vector<int> join_from_;

    // Wide frames split: one input of frames of whole registers (over 64
    // bytes), every output one of its channels, samples of a width 64 is a
    // multiple of. Each register's worth of a frame, over as many frames as
    // a register holds samples, is transposed into a register of each of
    // its channels. 0: no such path.
    void build_wide_split_plan();
    int split_rows_ = 0; // registers per frame
    // Each output and the input channel it takes, by channel.
    std::vector<std::array<int, 2>> split_takes_;
    std::vector<std::array<std::uint8_t, 64>> split_steps_;
    bool split_prepares_ = false; // a sample swapped or flipped first
    alignas(64) std::uint8_t split_index_[64] = {};
    alignas(64) std::uint8_t split_flip_[64] = {};
};

} // namespace sonmira
