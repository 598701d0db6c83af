#include "sample_map.h"

#include "cpu_features.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sonmira {

namespace {

// There is no word_of<3>, because no integer type has three bytes; move_samples handles that width
// byte by byte before it would name the type.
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
    // A fixed step replaces both arguments, so it is right only when the two streams really have
    // that step; move_column checks this. Both pointers are __restrict, so the buffers must not
    // overlap.
    if constexpr (fixed_step != 0) in_step = out_step = fixed_step;
    if constexpr (W == 3) {
        // The flip belongs to the output's byte positions, after any swap. With flip 00 00 80, the
        // bytes 12 34 56 become 12 34 D6 unswapped and 56 34 92 swapped.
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
        // Copying the flip bytes as they lie in memory lines the mask up with the sample's bytes
        // whatever the machine's byte order. memcpy also allows samples at unaligned addresses.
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

// Settles swap and spacing once per call, outside the sample loop, by picking one of four
// instantiations.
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

// Every sample of n, where it lies: the one pass of a map that keeps
// places.
template <int W, bool swap> void turn_samples(std::uint8_t* p, std::int64_t n, const std::uint8_t* flip) {
    if constexpr (W == 3) {
        const std::uint8_t f0 = flip[0], f1 = flip[1], f2 = flip[2];
        for (std::int64_t i = 0; i < n; ++i) {
            std::uint8_t* d = p + 3 * i;
            const std::uint8_t first = d[0], last = d[2];
            d[0] = static_cast<std::uint8_t>((swap ? last : first) ^ f0);
            d[1] = static_cast<std::uint8_t>(d[1] ^ f1);
            d[2] = static_cast<std::uint8_t>((swap ? first : last) ^ f2);
        }
    } else {
        using T = typename word_of<W>::type;
        T mask;
        std::memcpy(&mask, flip, W);
        for (std::int64_t i = 0; i < n; ++i) {
            T value;
            std::memcpy(&value, p + i * W, W);
            if constexpr (swap) value = reversed(value);
            value ^= mask;
            std::memcpy(p + i * W, &value, W);
        }
    }
}

template <int W> void turn_column(std::uint8_t* p, std::int64_t n, bool swap, const std::uint8_t* flip) {
    if (swap) turn_samples<W, true>(p, n, flip);
    else turn_samples<W, false>(p, n, flip);
}

#if SONMIRA_X86_VECTORS
// Bytes XORed where they lie with flip (one sample's bytes, W dividing 64)
// a register at a time: the plain loop's 16-byte vectors took twice as
// long on an 8-bit flip.
template <int W> SONMIRA_WIDE_TARGET void wide_flip(std::uint8_t* p, std::int64_t bytes,
                                                    const std::uint8_t* flip) {
    alignas(64) std::uint8_t lanes[64];
    for (int b = 0; b < 64; ++b) lanes[b] = flip[b % W];
    const __m512i pattern = _mm512_load_si512(lanes);
    std::int64_t at = 0;
    for (; at + 64 <= bytes; at += 64)
        _mm512_storeu_si512(p + at, _mm512_xor_si512(_mm512_loadu_si512(p + at), pattern));
    const __mmask64 rest = lane_mask(0, static_cast<int>(bytes - at));
    _mm512_mask_storeu_epi8(p + at, rest,
                            _mm512_xor_si512(_mm512_maskz_loadu_epi8(rest, p + at), pattern));
}
#endif

#if SONMIRA_X86_VECTORS
// C mono inputs of 2-byte samples (already in the order the output takes
// them) interleaved into frames: the shape the compiler turns into 64-byte
// shuffles by itself, three times as fast on a join of eight as the
// general tiles' byte permutes.
template <int C>
SONMIRA_WIDE_TARGET void plain_join(const std::uint8_t* const* ins, std::uint8_t* out,
                                    std::int64_t frames) {
    const std::uint16_t* __restrict from[C];
    for (int c = 0; c < C; ++c) from[c] = reinterpret_cast<const std::uint16_t*>(ins[c]);
    std::uint16_t* __restrict to = reinterpret_cast<std::uint16_t*>(out);
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < C; ++c) to[f * C + c] = from[c][f];
}
#endif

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
    throw std::logic_error("sample_map: samples of " + std::to_string(sample_bytes) +
                                " bytes");
}

// Frames per pass over the columns: the inputs' share stays in the
// first-level cache while every column takes from it.
constexpr std::int64_t pass_bytes = 16384;

#if SONMIRA_X86_VECTORS
// Masked loads and stores touch only their lanes, so a share is read from
// and written to its own stream as if the register started offset bytes
// before it.
SONMIRA_WIDE_TARGET void
wide_periods(const std::uint8_t* const* ins, std::uint8_t* const* outs, std::int64_t periods,
             const std::vector<std::array<int, 2>>& in_lanes,
             const std::vector<std::array<int, 2>>& out_lanes, const std::uint8_t* index_bytes,
             const std::uint8_t* flip_bytes) {
    const __m512i index = _mm512_loadu_si512(index_bytes);
    const __m512i flip = _mm512_loadu_si512(flip_bytes);
    const std::size_t inputs = in_lanes.size();
    const std::size_t outputs = out_lanes.size();
    // Each share's stream, moved back by its first lane, and its lanes.
    std::uintptr_t in_at[64];
    std::uintptr_t out_at[64];
    __mmask64 in_mask[64];
    __mmask64 out_mask[64];
    for (std::size_t i = 0; i < inputs; ++i) {
        in_at[i] = reinterpret_cast<std::uintptr_t>(ins[i]) - static_cast<std::uintptr_t>(in_lanes[i][0]);
        in_mask[i] = lane_mask(in_lanes[i][0], in_lanes[i][1]);
    }
    for (std::size_t o = 0; o < outputs; ++o) {
        out_at[o] = reinterpret_cast<std::uintptr_t>(outs[o]) - static_cast<std::uintptr_t>(out_lanes[o][0]);
        out_mask[o] = lane_mask(out_lanes[o][0], out_lanes[o][1]);
    }
    for (std::int64_t p = 0; p < periods; ++p) {
        __m512i v = _mm512_maskz_loadu_epi8(in_mask[0], reinterpret_cast<const void*>(in_at[0]));
        in_at[0] += static_cast<std::uintptr_t>(in_lanes[0][1]);
        for (std::size_t i = 1; i < inputs; ++i) {
            v = _mm512_or_si512(
                v, _mm512_maskz_loadu_epi8(in_mask[i], reinterpret_cast<const void*>(in_at[i])));
            in_at[i] += static_cast<std::uintptr_t>(in_lanes[i][1]);
        }
        // The masked form with every lane kept: the plain one trips a
        // false "uninitialised" warning in GCC 12.
        v = _mm512_xor_si512(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v), flip);
        for (std::size_t o = 0; o < outputs; ++o) {
            _mm512_mask_storeu_epi8(reinterpret_cast<void*>(out_at[o]), out_mask[o], v);
            out_at[o] += static_cast<std::uintptr_t>(out_lanes[o][1]);
        }
    }
}

// Transposes m registers of m elements each (64 / m bytes), step by step:
// each step swaps, in every pair of registers h apart, the upper half of
// each group of 2h elements of the first with the lower half of the
// second's (steps holds the pair of permutes of each step).
SONMIRA_WIDE_TARGET inline void transpose(__m512i* r, int m,
                                          const std::array<std::uint8_t, 64>* steps) {
    for (int h = m / 2; h >= 1; h /= 2, steps += 2) {
        const __m512i low = _mm512_loadu_si512(steps[0].data());
        const __m512i high = _mm512_loadu_si512(steps[1].data());
        for (int i = 0; i < m; ++i) {
            if ((i & h) != 0) continue;
            const __m512i a = r[i];
            const __m512i b = r[i + h];
            r[i] = _mm512_permutex2var_epi8(a, low, b);
            r[i + h] = _mm512_permutex2var_epi8(a, high, b);
        }
    }
}

// Whole tiles of tile periods: every load and store a whole register of
// one input or output (see sample_map::tile_periods_).
SONMIRA_WIDE_TARGET void
wide_tiles(const std::uint8_t* const* ins, std::uint8_t* const* outs, std::int64_t tiles, int tile,
           int tile_in, int tile_out, const std::array<std::uint8_t, 64>* in_steps,
           const std::array<std::uint8_t, 64>* out_steps, const std::uint8_t* index_bytes,
           const std::uint8_t* flip_bytes) {
    const __m512i index = _mm512_loadu_si512(index_bytes);
    const __m512i flip = _mm512_loadu_si512(flip_bytes);
    __m512i r[64];
    // Registers of each input, and of each output, per tile.
    const int in_groups = tile / tile_in;
    const int out_groups = tile / tile_out;
    for (std::int64_t t = 0; t < tiles; ++t) {
        for (int g = 0; g < in_groups; ++g) {
            const std::int64_t at = (t * in_groups + g) * 64;
            for (int i = 0; i < tile_in; ++i) r[g * tile_in + i] = _mm512_loadu_si512(ins[i] + at);
            if (tile_in > 1) transpose(r + g * tile_in, tile_in, in_steps);
        }
        for (int p = 0; p < tile; ++p)
            r[p] = _mm512_xor_si512(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, r[p]), flip);
        for (int g = 0; g < out_groups; ++g) {
            const std::int64_t at = (t * out_groups + g) * 64;
            if (tile_out > 1) transpose(r + g * tile_out, tile_out, out_steps);
            for (int o = 0; o < tile_out; ++o) _mm512_storeu_si512(outs[o] + at, r[g * tile_out + o]);
        }
    }
}

// Tiles of frames of rows registers each, as many frames as a register
// holds samples (64 / sample bytes): register j of every frame of a tile
// transposed into one register of each of its channels, stored whole to
// the outputs that take them.
SONMIRA_WIDE_TARGET void
wide_split(const std::uint8_t* in, std::uint8_t* const* outs, std::int64_t tiles, int rows,
           int per_register, const std::vector<std::array<int, 2>>& takes,
           const std::array<std::uint8_t, 64>* steps, bool prepares, const std::uint8_t* index_bytes,
           const std::uint8_t* flip_bytes) {
    const __m512i index = _mm512_loadu_si512(index_bytes);
    const __m512i flip = _mm512_loadu_si512(flip_bytes);
    __m512i r[64];
    const std::int64_t tile_bytes = static_cast<std::int64_t>(rows) * per_register * 64;
    for (std::int64_t t = 0; t < tiles; ++t) {
        const std::uint8_t* tile = in + t * tile_bytes;
        std::size_t take = 0;
        for (int j = 0; j < rows; ++j) {
            // Past the channels taken: no register of this row is stored.
            if (take == takes.size()) break;
            if (takes[take][0] >= (j + 1) * per_register) continue;
            for (int f = 0; f < per_register; ++f) {
                r[f] = _mm512_loadu_si512(tile + (static_cast<std::int64_t>(f) * rows + j) * 64);
                if (prepares)
                    r[f] = _mm512_xor_si512(
                        _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, r[f]), flip);
            }
            transpose(r, per_register, steps);
            for (; take < takes.size() && takes[take][0] < (j + 1) * per_register; ++take)
                _mm512_storeu_si512(outs[takes[take][1]] + t * 64,
                                    r[takes[take][0] - j * per_register]);
        }
    }
}
#endif

} // namespace

sample_map::sample_map(int sample_bytes, std::vector<std::uint16_t> in_channels,
                       std::vector<std::uint16_t> out_channels, std::vector<sample_move> moves,
                       std::vector<bool> input_swaps, std::array<std::uint8_t, 8> flip)
    : sample_bytes_(sample_bytes), in_channels_(std::move(in_channels)),
      out_channels_(std::move(out_channels)), flip_(flip) {
    // A map comes from a channel plan, which refuses what a user asked for
    // that no map can do: a map the checks below refuse is the program's
    // fault (std::logic_error), never the user's.
    column_for(sample_bytes_); // refuses a width it has no loop for
    // The passes keep a pointer per file on the stack.
    if (in_channels_.size() > 64 || out_channels_.size() > 64)
        throw std::logic_error("sample_map: more than 64 files");
    for (const std::uint16_t channels : in_channels_) frame_bytes_ += channels * sample_bytes_;
    for (const std::uint16_t channels : out_channels_) out_frames_bytes_ += channels * sample_bytes_;
    for (const sample_move& move : moves) {
        if (move.input >= in_channels_.size() || move.output >= out_channels_.size() ||
            move.in_channel >= in_channels_[move.input] ||
            move.out_channel >= out_channels_[move.output])
            throw std::logic_error("sample_map: a move outside the frames");
        columns_.push_back({move.input, move.in_channel * sample_bytes_, move.output,
                            move.out_channel * sample_bytes_,
                            move.input < input_swaps.size() && input_swaps[move.input]});
    }
    build_wide_plan();
    build_wide_split_plan();
    build_plain_join_plan();
    in_place_order_ =
        in_channels_.size() == 1 && out_channels_.size() == 1 &&
        in_channels_[0] == out_channels_[0] && columns_.size() == in_channels_[0] &&
        std::all_of(columns_.begin(), columns_.end(),
                    [](const column& c) { return c.in_offset == c.out_offset; });
}

void sample_map::build_wide_plan() {
#if SONMIRA_X86_VECTORS
    // Bytes that keep their places but for a flip vectorise as well
    // without.
    // A period's inputs and its outputs each fill at most the register.
    if (!has_wide_permutes() || moving_frame_bytes() > 64 ||
        (sample_bytes_ == 1 && in_channels_.size() == 1 && out_channels_.size() == 1))
        return;
    wide_frames_ = 64 / moving_frame_bytes();
    int lane = 0;
    for (std::size_t i = 0; i < in_channels_.size(); ++i) {
        wide_in_.push_back({lane, wide_frames_ * in_frame_bytes(static_cast<int>(i))});
        lane += wide_in_.back()[1];
    }
    lane = 0;
    for (std::size_t o = 0; o < out_channels_.size(); ++o) {
        wide_out_.push_back({lane, wide_frames_ * out_frame_bytes(static_cast<int>(o))});
        lane += wide_out_.back()[1];
    }
    build_tile_plan();
    for (const column& c : columns_) {
        const int in_frame = in_frame_bytes(c.input);
        const int out_frame = out_frame_bytes(c.output);
        for (int f = 0; f < wide_frames_; ++f) {
            for (int b = 0; b < sample_bytes_; ++b) {
                const int to = wide_out_[static_cast<std::size_t>(c.output)][0] + f * out_frame +
                               c.out_offset + b;
                const int from = wide_in_[static_cast<std::size_t>(c.input)][0] + f * in_frame +
                                 c.in_offset + (c.swap ? sample_bytes_ - 1 - b : b);
                wide_index_[to] = static_cast<std::uint8_t>(from);
                wide_flip_[to] = flip_[static_cast<std::size_t>(b)];
            }
        }
    }
#endif
}

namespace {

// How many shares of a period make a tile's side: all as long, filling the
// register (so each is 64 / count bytes); 0 where they do not.
int tile_side(const std::vector<std::array<int, 2>>& shares) {
    for (const std::array<int, 2>& share : shares)
        if (share[1] * static_cast<int>(shares.size()) != 64) return 0;
    return static_cast<int>(shares.size());
}

// The permutes of each step of transposing m registers (see transpose): of
// the pair h elements apart, the first takes the lower half of each group
// of 2h elements from itself and the upper from the second's lower; the
// second its upper half from itself and its lower from the first's upper.
std::vector<std::array<std::uint8_t, 64>> transpose_steps(int m) {
    std::vector<std::array<std::uint8_t, 64>> steps;
    const int element_bytes = 64 / m;
    for (int h = m / 2; h >= 1; h /= 2) {
        std::array<std::uint8_t, 64> low{};
        std::array<std::uint8_t, 64> high{};
        for (int x = 0; x < 64; ++x) {
            const int e = x / element_bytes;
            const int shift = h * element_bytes;
            const bool upper = (e & h) != 0;
            low[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(upper ? 64 + x - shift : x);
            high[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(upper ? 64 + x : x + shift);
        }
        steps.push_back(low);
        steps.push_back(high);
    }
    return steps;
}

} // namespace

void sample_map::build_wide_split_plan() {
#if SONMIRA_X86_VECTORS
    const int w = sample_bytes_;
    if (!has_wide_permutes() || in_channels_.size() != 1 || frame_bytes_ <= 64 ||
        frame_bytes_ % 64 != 0 || 64 % w != 0 ||
        !std::all_of(out_channels_.begin(), out_channels_.end(),
                     [](std::uint16_t channels) { return channels == 1; }))
        return;
    const bool swap = !columns_.empty() && columns_[0].swap;
    for (const column& c : columns_) split_takes_.push_back({c.in_offset / w, c.output});
    std::sort(split_takes_.begin(), split_takes_.end());
    split_rows_ = frame_bytes_ / 64;
    split_steps_ = transpose_steps(64 / w);
    for (int x = 0; x < 64; ++x) {
        const int b = x % w;
        split_index_[x] = static_cast<std::uint8_t>(x - b + (swap ? w - 1 - b : b));
        split_flip_[x] = flip_[static_cast<std::size_t>(b)];
    }
    split_prepares_ =
        swap || std::any_of(flip_.begin(), flip_.end(), [](std::uint8_t b) { return b != 0; });
#endif
}

void sample_map::build_tile_plan() {
    tile_in_ = tile_side(wide_in_);
    tile_out_ = tile_side(wide_out_);
    if (tile_in_ == 0 || tile_out_ == 0 || std::max(tile_in_, tile_out_) < 2) return;
    tile_periods_ = std::max(tile_in_, tile_out_);
    tile_in_steps_ = transpose_steps(tile_in_);
    tile_out_steps_ = transpose_steps(tile_out_);
}

void sample_map::build_plain_join_plan() {
#if SONMIRA_X86_VECTORS
    const int n = inputs();
    if (!has_wide_permutes() || sample_bytes_ != 2 || outputs() != 1 ||
        out_channels_[0] != n || columns_.size() != static_cast<std::size_t>(n) ||
        std::any_of(flip_.begin(), flip_.end(), [](std::uint8_t b) { return b != 0; }))
        return;
    join_from_.assign(static_cast<std::size_t>(n), -1);
    for (const column& c : columns_) {
        if (c.swap || in_channels_[static_cast<std::size_t>(c.input)] != 1) return;
        join_from_[static_cast<std::size_t>(c.out_offset / 2)] = c.input;
    }
    if (std::count(join_from_.begin(), join_from_.end(), -1) != 0) return;
    switch (n) {
    case 2: plain_join_ = plain_join<2>; break;
    case 4: plain_join_ = plain_join<4>; break;
    case 8: plain_join_ = plain_join<8>; break;
    default: break;
    }
#endif
}

void sample_map::apply(const std::uint8_t* const* ins, std::uint8_t* const* outs,
                       std::int64_t frames) const {
    if (plain_join_ != nullptr) {
        const std::uint8_t* from[8];
        for (std::size_t c = 0; c < join_from_.size(); ++c) from[c] = ins[join_from_[c]];
        plain_join_(from, outs[0], frames);
        return;
    }
    std::int64_t done = 0;
    const std::uint8_t* in_at[64];
    std::uint8_t* out_at[64];
#if SONMIRA_X86_VECTORS
    if (wide_frames_ > 0) {
        const std::int64_t periods = frames / wide_frames_;
        std::int64_t tiled = 0;
        if (tile_periods_ > 0) {
            const std::int64_t tiles = periods / tile_periods_;
            wide_tiles(ins, outs, tiles, tile_periods_, tile_in_, tile_out_, tile_in_steps_.data(),
                       tile_out_steps_.data(), wide_index_, wide_flip_);
            tiled = tiles * tile_periods_;
        }
        // The periods past the last whole tile, each share on its own.
        for (int i = 0; i < inputs(); ++i)
            in_at[i] = ins[i] + tiled * wide_in_[static_cast<std::size_t>(i)][1];
        for (int o = 0; o < outputs(); ++o)
            out_at[o] = outs[o] + tiled * wide_out_[static_cast<std::size_t>(o)][1];
        wide_periods(in_at, out_at, periods - tiled, wide_in_, wide_out_, wide_index_, wide_flip_);
        done = periods * wide_frames_;
    }
    if (split_rows_ > 0) {
        const int per_register = 64 / sample_bytes_;
        const std::int64_t tiles = frames / per_register;
        wide_split(ins[0], outs, tiles, split_rows_, per_register, split_takes_,
                   split_steps_.data(), split_prepares_, split_index_, split_flip_);
        done = tiles * per_register;
    }
#endif
    if (done == frames) return;
    // The frames left, past the last whole period. (No allocation: this
    // runs for every piece of a stride.)
    for (int i = 0; i < inputs(); ++i) in_at[i] = ins[i] + done * in_frame_bytes(i);
    for (int o = 0; o < outputs(); ++o) out_at[o] = outs[o] + done * out_frame_bytes(o);
    apply_columns(in_at, out_at, frames - done);
}

void sample_map::turn(std::uint8_t* frames_at, std::int64_t frames) const {
    if (!in_place_order_) throw std::logic_error("sample_map: turn of a map that moves samples");
    const std::int64_t n = frames * in_channels_[0];
    // A byte is its own reverse.
    const bool swap = sample_bytes_ > 1 && !columns_.empty() && columns_[0].swap;
#if SONMIRA_X86_VECTORS
    if (!swap && has_wide_permutes()) {
        switch (sample_bytes_) {
        case 1: return wide_flip<1>(frames_at, n, flip_.data());
        case 2: return wide_flip<2>(frames_at, 2 * n, flip_.data());
        case 4: return wide_flip<4>(frames_at, 4 * n, flip_.data());
        case 8: return wide_flip<8>(frames_at, 8 * n, flip_.data());
        default: break;
        }
    }
#endif
    switch (sample_bytes_) {
    case 1: return turn_column<1>(frames_at, n, swap, flip_.data());
    case 2: return turn_column<2>(frames_at, n, swap, flip_.data());
    case 3: return turn_column<3>(frames_at, n, swap, flip_.data());
    case 4: return turn_column<4>(frames_at, n, swap, flip_.data());
    case 8: return turn_column<8>(frames_at, n, swap, flip_.data());
    default: break;
    }
    throw std::logic_error("sample_map: samples of " + std::to_string(sample_bytes_) + " bytes");
}

void sample_map::apply_columns(const std::uint8_t* const* ins, std::uint8_t* const* outs,
                               std::int64_t frames) const {
    const column_fn move = column_for(sample_bytes_);
    if (in_place_order_) {
        // Frames times channels gives the sample count: 1000 stereo frames move as 2000 adjacent
        // samples. The first column's swap speaks for all, since they share one input.
        move(ins[0], sample_bytes_, outs[0], sample_bytes_, frames * in_channels_[0],
             columns_.empty() ? false : columns_[0].swap, flip_.data());
        return;
    }
    // Stereo 16-bit input gives 4096 frames a pass. The minimum of 1 keeps the loop advancing when
    // a single frame exceeds pass_bytes.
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
