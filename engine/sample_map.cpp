#include "sample_map.h"


#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sonmira {

namespace {

template <int W> struct word_of;
template <> struct word_of<1> { using type = std::uint8_t; };
template <> struct word_of<2> { using type = std::uint16_t; };
template <> struct word_of<4> { using type = std::uint32_t; };
template <> struct word_of<8> { using type = std::uint64_t; };

template <typename T> T reversed(T value) {
    if constexpr (sizeof(T) == 1) return value;
    else if constexpr (sizeof(T) == 2) return __builtin_bswap16(value);
    else if constexpr (sizeof(T) == 4) return __builtin_bswap32(value);
    else return __builtin_bswap64(value);
}

// One output channel over n frames. The steps are template arguments where
// the samples lie side by side (0: given at run time), so that the compiler
// turns the common cases into vector loops.
template <int W, bool swap, int fixed_step>
void move_samples(const std::uint8_t* __restrict in, std::ptrdiff_t in_step,
                  std::uint8_t* __restrict out, std::ptrdiff_t out_step, std::int64_t n,
                  const std::uint8_t* flip) {
    if constexpr (fixed_step != 0) in_step = out_step = fixed_step;
    if constexpr (W == 3) {
        const std::uint8_t f0 = flip[0], f1 = flip[1], f2 = flip[2];
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t* s = in + i * in_step;
            std::uint8_t* d = out + i * out_step;
            d[0] = static_cast<std::uint8_t>((swap ? s[2] : s[0]) ^ f0);
            d[1] = static_cast<std::uint8_t>(s[1] ^ f1);
            d[2] = static_cast<std::uint8_t>((swap ? s[0] : s[2]) ^ f2);
        }
    } else {
        using T = typename word_of<W>::type;
        T mask;
        std::memcpy(&mask, flip, W);
        for (std::int64_t i = 0; i < n; ++i) {
            T value;
            std::memcpy(&value, in + i * in_step, W);
            if constexpr (swap) value = reversed(value);
            value ^= mask;
            std::memcpy(out + i * out_step, &value, W);
        }
    }
}

template <int W>
void move_column(const std::uint8_t* in, std::ptrdiff_t in_step, std::uint8_t* out,
                 std::ptrdiff_t out_step, std::int64_t n, bool swap, const std::uint8_t* flip) {
    const bool side_by_side = in_step == W && out_step == W;
    if (swap) {
        if (side_by_side) move_samples<W, true, W>(in, in_step, out, out_step, n, flip);
        else move_samples<W, true, 0>(in, in_step, out, out_step, n, flip);
    } else {
        if (side_by_side) move_samples<W, false, W>(in, in_step, out, out_step, n, flip);
        else move_samples<W, false, 0>(in, in_step, out, out_step, n, flip);
    }
}

using column_fn = void (*)(const std::uint8_t*, std::ptrdiff_t, std::uint8_t*, std::ptrdiff_t,
                           std::int64_t, bool, const std::uint8_t*);

column_fn column_for(int sample_bytes) {
    switch (sample_bytes) {
    case 1: return move_column<1>;
    case 2: return move_column<2>;
    case 3: return move_column<3>;
    case 4: return move_column<4>;
    case 8: return move_column<8>;
    default: break;
    }
    throw std::invalid_argument("sample_map: samples of " + std::to_string(sample_bytes) +
                                " bytes");
}

// Frames per pass over the columns: the inputs' share stays in the
// first-level cache while every column takes from it.
constexpr std::int64_t pass_bytes = 16384;

} // namespace

sample_map::sample_map(int sample_bytes, std::vector<std::uint16_t> in_channels,
                       std::vector<std::uint16_t> out_channels, std::vector<sample_move> moves,
                       std::vector<bool> input_swaps, std::array<std::uint8_t, 8> flip)
    : sample_bytes_(sample_bytes), in_channels_(std::move(in_channels)),
      out_channels_(std::move(out_channels)), flip_(flip) {
    column_for(sample_bytes_); // refuses a width it has no loop for
    for (const std::uint16_t channels : in_channels_) frame_bytes_ += channels * sample_bytes_;
    for (const sample_move& move : moves) {
        if (move.input >= in_channels_.size() || move.output >= out_channels_.size() ||
            move.in_channel >= in_channels_[move.input] ||
            move.out_channel >= out_channels_[move.output])
            throw std::invalid_argument("sample_map: a move outside the frames");
        columns_.push_back({move.input, move.in_channel * sample_bytes_, move.output,
                            move.out_channel * sample_bytes_,
                            move.input < input_swaps.size() && input_swaps[move.input]});
    }
    in_place_order_ =
        in_channels_.size() == 1 && out_channels_.size() == 1 &&
        in_channels_[0] == out_channels_[0] && columns_.size() == in_channels_[0] &&
        std::all_of(columns_.begin(), columns_.end(),
                    [](const column& c) { return c.in_offset == c.out_offset; });
}

void sample_map::apply(const std::uint8_t* const* ins, std::uint8_t* const* outs,
                       std::int64_t frames) const {
    const column_fn move = column_for(sample_bytes_);
    if (in_place_order_) {
        move(ins[0], sample_bytes_, outs[0], sample_bytes_, frames * in_channels_[0],
             columns_.empty() ? false : columns_[0].swap, flip_.data());
        return;
    }
    const std::int64_t per_pass = std::max<std::int64_t>(1, pass_bytes / frame_bytes_);
    for (std::int64_t done = 0; done < frames; done += per_pass) {
        const std::int64_t n = std::min(per_pass, frames - done);
        for (const column& c : columns_) {
            const std::ptrdiff_t in_step = in_frame_bytes(c.input);
            const std::ptrdiff_t out_step = out_frame_bytes(c.output);
            move(ins[c.input] + done * in_step + c.in_offset, in_step,
                 outs[c.output] + done * out_step + c.out_offset, out_step, n, c.swap,
                 flip_.data());
        }
    }
}

} // namespace sonmira
