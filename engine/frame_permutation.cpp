#include "frame_permutation.h"

#include "cpu_features.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sonmira {

namespace {

constexpr int period_bytes = frame_permutation::period_bytes;
constexpr int vector_bytes = frame_permutation::vector_bytes;
using mask_rows = const std::uint8_t (*)[period_bytes];

// Portable path. One output byte is the OR of every shifted input byte under
// its mask; exactly one mask is 0xFF at each place. Shifts and masks are loop
// invariants and the input is read at fixed offsets, so the loop over a
// period becomes plain vector loads, ANDs and ORs on any processor.
template <int shift_count>
void permute_periods(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                     std::int64_t periods, const int* shifts_in, mask_rows __restrict masks) {
    // The pattern "231" needs two shifts: 2 for the first byte of each frame and -1 for the other
    // two, so dst[0] takes src[2], dst[1] src[0] and dst[2] src[1].
    int shifts[shift_count];
    for (int s = 0; s < shift_count; ++s)
        shifts[s] = shifts_in[s];
    for (std::int64_t p = 0; p < periods; ++p) {
        const std::uint8_t* __restrict src = in + p * period_bytes;
        std::uint8_t* __restrict dst = out + p * period_bytes;
        for (int i = 0; i < period_bytes; ++i) {
            std::uint8_t value = 0;
            // Each shift is read at every i, even where its mask is 0, so bytes just before and
            // after the period are touched and the caller has to keep them inside the buffer.
            for (int s = 0; s < shift_count; ++s)
                value |= src[i + shifts[s]] & masks[s][i];
            dst[i] = value;
        }
    }
}

using periods_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::int64_t, const int*,
                            mask_rows);
constexpr periods_fn permute_periods_for[frame_permutation::max_frame_bytes + 1] = {
    nullptr,
    permute_periods<1>,
    permute_periods<2>,
    permute_periods<3>,
    permute_periods<4>,
    permute_periods<5>,
    permute_periods<6>,
    permute_periods<7>,
};

// The shifted reads reach into the neighbouring periods, so the portable
// path cannot write its output over its input as it goes; it goes through
// this many periods of a small buffer that stays in the first-level cache.
constexpr std::int64_t bounce_periods = 64;

#if SONMIRA_X86_VECTORS
// Shuffle path. A frame never leaves its period, so a period is loaded
// whole, reordered in registers and stored back in place: three byte
// shuffles at most per 16 output bytes. Built for the processors that have a
// byte shuffle instruction; the plain build serves only as the required
// fallback clone and is never chosen.
using byte16 = std::uint8_t __attribute__((vector_size(16)));

inline byte16 load16(const std::uint8_t* at) {
    byte16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void store16(std::uint8_t* at, byte16 v) {
    std::memcpy(at, &v, sizeof v);
}

// index[k][slot] builds output vector k from the input vector before it, at the same place or
// after it (slots 0, 1 and 2). The first vector has none before it and the last none after it, so
// seven of the nine tables are loaded.
__attribute__((target_clones("arch=x86-64-v3", "arch=x86-64-v2", "default"))) void
shuffle_periods(std::uint8_t* data, std::int64_t periods,
                const std::uint8_t (*index)[3][vector_bytes],
                const std::uint8_t (*keep)[3][vector_bytes]) {
    const byte16 i00 = load16(index[0][1]), k00 = load16(keep[0][1]);
    const byte16 i01 = load16(index[0][2]), k01 = load16(keep[0][2]);
    const byte16 i10 = load16(index[1][0]), k10 = load16(keep[1][0]);
    const byte16 i11 = load16(index[1][1]), k11 = load16(keep[1][1]);
    const byte16 i12 = load16(index[1][2]), k12 = load16(keep[1][2]);
    const byte16 i21 = load16(index[2][0]), k21 = load16(keep[2][0]);
    const byte16 i22 = load16(index[2][1]), k22 = load16(keep[2][1]);
    for (std::int64_t p = 0; p < periods; ++p) {
        std::uint8_t* at = data + p * period_bytes;
        // All three vectors are read before the first store, since the second output still needs
        // the old x0 and the third the old x1.
        const byte16 x0 = load16(at);
        const byte16 x1 = load16(at + vector_bytes);
        const byte16 x2 = load16(at + 2 * vector_bytes);
        // The shuffle takes each index modulo 16 and cannot blank a byte, so the keep masks clear
        // the places another vector fills before the results are ORed.
        store16(at, (__builtin_shuffle(x0, i00) & k00) | (__builtin_shuffle(x1, i01) & k01));
        store16(at + vector_bytes, (__builtin_shuffle(x0, i10) & k10) |
                                       (__builtin_shuffle(x1, i11) & k11) |
                                       (__builtin_shuffle(x2, i12) & k12));
        store16(at + 2 * vector_bytes,
                (__builtin_shuffle(x1, i21) & k21) | (__builtin_shuffle(x2, i22) & k22));
    }
}

// Frames of 1, 2 or 4 bytes never straddle two vectors: one shuffle each.
__attribute__((target_clones("arch=x86-64-v3", "arch=x86-64-v2", "default"))) void
shuffle_vectors(std::uint8_t* data, std::int64_t periods,
                const std::uint8_t (*index)[3][vector_bytes]) {
    const byte16 i0 = load16(index[0][1]);
    const byte16 i1 = load16(index[1][1]);
    const byte16 i2 = load16(index[2][1]);
    for (std::int64_t p = 0; p < periods; ++p) {
        std::uint8_t* at = data + p * period_bytes;
        store16(at, __builtin_shuffle(load16(at), i0));
        store16(at + vector_bytes, __builtin_shuffle(load16(at + vector_bytes), i1));
        store16(at + 2 * vector_bytes, __builtin_shuffle(load16(at + 2 * vector_bytes), i2));
    }
}

// Wide path. A byte permute across a whole 64-byte register (VBMI) takes a
// period in one instruction, and its two-register form interleaves two
// inputs on the way; masked loads and stores keep to the period. A plain
// reorder takes it too: a block of 3- or 6-byte frames costs it 0.6 us
// against the shuffles' 1.5 us, which a transfer on one processor (no
// read-ahead thread to hide it) shows as 3% of its time.

// In place. A period of 48 bytes is loaded before the one before it is
// stored: that store, a full register wide, runs over into the next period,
// which is already in hand then and stored right after. Only the last store
// keeps to its period.
SONMIRA_WIDE_TARGET void wide_permute(std::uint8_t* data, std::int64_t periods, int period,
                                      const std::uint8_t* index) {
    if (periods <= 0) return;
    const __m512i table = _mm512_loadu_si512(index);
    constexpr __mmask64 all = ~__mmask64{0};
    if (period == 64) {
        std::int64_t p = 0;
        for (; p + 4 <= periods; p += 4) {
            std::uint8_t* at = data + p * 64;
            const __m512i x0 = _mm512_loadu_si512(at);
            const __m512i x1 = _mm512_loadu_si512(at + 64);
            const __m512i x2 = _mm512_loadu_si512(at + 128);
            const __m512i x3 = _mm512_loadu_si512(at + 192);
            _mm512_storeu_si512(at, _mm512_maskz_permutexvar_epi8(all, table, x0));
            _mm512_storeu_si512(at + 64, _mm512_maskz_permutexvar_epi8(all, table, x1));
            _mm512_storeu_si512(at + 128, _mm512_maskz_permutexvar_epi8(all, table, x2));
            _mm512_storeu_si512(at + 192, _mm512_maskz_permutexvar_epi8(all, table, x3));
        }
        for (; p < periods; ++p)
            _mm512_storeu_si512(data + p * 64, _mm512_maskz_permutexvar_epi8(
                                                   all, table, _mm512_loadu_si512(data + p * 64)));
        return;
    }
    const __mmask64 keep = lane_mask(0, period);
    __m512i x = _mm512_maskz_loadu_epi8(keep, data);
    for (std::int64_t p = 0; p + 1 < periods; ++p) {
        const __m512i next = _mm512_maskz_loadu_epi8(keep, data + (p + 1) * period);
        _mm512_storeu_si512(data + p * period, _mm512_maskz_permutexvar_epi8(all, table, x));
        x = next;
    }
    _mm512_mask_storeu_epi8(data + (periods - 1) * period, keep,
                            _mm512_maskz_permutexvar_epi8(keep, table, x));
}

// Two periods (96 or 128 bytes) in two registers: each output takes one
// two-register permute.
SONMIRA_WIDE_TARGET void wide_split(const std::uint8_t* data, std::int64_t pairs_of_periods,
                                    int period, const std::uint8_t* even_index,
                                    const std::uint8_t* odd_index, std::uint8_t* even,
                                    std::uint8_t* odd) {
    const __m512i even_table = _mm512_loadu_si512(even_index);
    const __m512i odd_table = _mm512_loadu_si512(odd_index);
    const int span = 2 * period;
    const __mmask64 second = lane_mask(0, span - 64);
    const __mmask64 out = lane_mask(0, period);
    for (std::int64_t d = 0; d < pairs_of_periods; ++d) {
        const std::uint8_t* at = data + d * span;
        const __m512i a = _mm512_loadu_si512(at);
        const __m512i b = _mm512_maskz_loadu_epi8(second, at + 64);
        _mm512_mask_storeu_epi8(even + d * period, out, _mm512_permutex2var_epi8(a, even_table, b));
        _mm512_mask_storeu_epi8(odd + d * period, out, _mm512_permutex2var_epi8(a, odd_table, b));
    }
}

SONMIRA_WIDE_TARGET void wide_join(const std::uint8_t* first, const std::uint8_t* second,
                                   std::int64_t pairs_of_periods, int period,
                                   const std::uint8_t* low_index, const std::uint8_t* high_index,
                                   std::uint8_t* out) {
    const __m512i low_table = _mm512_loadu_si512(low_index);
    const __m512i high_table = _mm512_loadu_si512(high_index);
    const int span = 2 * period;
    const __mmask64 share = lane_mask(0, period);
    const __mmask64 high = lane_mask(0, span - 64);
    for (std::int64_t d = 0; d < pairs_of_periods; ++d) {
        const __m512i a = _mm512_maskz_loadu_epi8(share, first + d * period);
        const __m512i b = _mm512_maskz_loadu_epi8(share, second + d * period);
        std::uint8_t* at = out + d * span;
        _mm512_storeu_si512(at, _mm512_permutex2var_epi8(a, low_table, b));
        _mm512_mask_storeu_epi8(at + 64, high, _mm512_permutex2var_epi8(a, high_table, b));
    }
}
#endif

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

// The patterns come from the program's own tables and plans, never from
// what a user typed: one that is no permutation is a fault of the program.
[[noreturn]] void bad_pattern(std::string_view pattern) {
    throw std::logic_error("frame_permutation: \"" + std::string(pattern) +
                           "\" is no permutation of 1 to 7 digits");
}

} // namespace

frame_permutation::frame_permutation(std::string_view pattern, method choice) {
    const int length = static_cast<int>(pattern.size());
    if (length < 1 || length > max_frame_bytes) bad_pattern(pattern);
    std::array<bool, max_frame_bytes> taken{};
    for (int k = 0; k < length; ++k) {
        const int place = pattern[static_cast<std::size_t>(k)] - '0';
        if (place < 1 || place > length || taken[place - 1]) bad_pattern(pattern);
        taken[place - 1] = true;
        source_of_[place - 1] = k;
    }
    frame_bytes_ = length;
    identity_ = true;
    for (int j = 0; j < length; ++j)
        identity_ = identity_ && source_of_[j] == j;
    if (period_bytes % length != 0) return; // byte by byte only

    for (int j = 0; j < length; ++j) {
        const int shift = source_of_[j] - j;
        const auto known = std::find(shifts_.begin(), shifts_.begin() + shift_count_, shift);
        if (known == shifts_.begin() + shift_count_) shifts_[shift_count_++] = shift;
    }
    min_shift_ = *std::min_element(shifts_.begin(), shifts_.begin() + shift_count_);
    max_shift_ = *std::max_element(shifts_.begin(), shifts_.begin() + shift_count_);
    for (int s = 0; s < shift_count_; ++s)
        for (int i = 0; i < period_bytes; ++i) {
            const int j = i % length;
            masks_[s][i] = source_of_[j] - j == shifts_[s] ? 0xFF : 0x00;
        }

    for (int i = 0; i < period_bytes; ++i) {
        const int source = i - i % length + source_of_[i % length];
        const int k = i / vector_bytes;
        const int slot = source / vector_bytes - k + 1;
        shuffle_index_[k][slot][i % vector_bytes] =
            static_cast<std::uint8_t>(source % vector_bytes);
        shuffle_keep_[k][slot][i % vector_bytes] = 0xFF;
    }
    wide_period_ = 64 % length == 0 ? 64 : period_bytes;
    const auto source_in = [&](int i) { return i - i % length + source_of_[i % length]; };
    for (int i = 0; i < wide_period_; ++i) {
        wide_index_[i] = static_cast<std::uint8_t>(source_in(i));
        split_even_[i] = static_cast<std::uint8_t>(source_in(2 * i));
        split_odd_[i] = static_cast<std::uint8_t>(source_in(2 * i + 1));
    }
    for (int i = 0; i < 2 * wide_period_; ++i) {
        // The interleaved byte's input: the first's share, or the second's.
        const int source = source_in(i);
        const int pick = (source % 2 == 0 ? 0 : 64) + source / 2;
        (i < 64 ? join_low_[i] : join_high_[i - 64]) = static_cast<std::uint8_t>(pick);
    }
#if SONMIRA_X86_VECTORS
    use_wide_ = choice == method::best && has_wide_permutes();
    use_shuffles_ = !use_wide_ && choice != method::portable && has_byte_shuffles();
#else
    (void)choice;
#endif
}

void frame_permutation::apply_frames(std::uint8_t* data, std::int64_t begin,
                                     std::int64_t end) const {
    // The copy keeps the old bytes at hand while the frame is overwritten in place. begin has to
    // lie on a frame's edge and the range has to be whole frames, or the last copy would run past
    // end.
    std::uint8_t frame[max_frame_bytes];
    for (std::int64_t at = begin; at < end; at += frame_bytes_) {
        std::memcpy(frame, data + at, static_cast<std::size_t>(frame_bytes_));
        for (int j = 0; j < frame_bytes_; ++j)
            data[at + j] = frame[source_of_[j]];
    }
}

void frame_permutation::apply(std::uint8_t* data, std::int64_t count) const {
    if (count <= 0 || identity_) return;
    const std::int64_t whole = count - count % frame_bytes_;
    std::int64_t vector_begin = 0;
    std::int64_t vector_end = 0;
#if SONMIRA_X86_VECTORS
    if (use_wide_) {
        const std::int64_t periods = whole / wide_period_;
        wide_permute(data, periods, wide_period_, wide_index_);
        vector_end = periods * wide_period_;
    }
    if (use_shuffles_) {
        const std::int64_t periods = whole / period_bytes;
        if (vector_bytes % frame_bytes_ == 0)
            shuffle_vectors(data, periods, shuffle_index_);
        else
            shuffle_periods(data, periods, shuffle_index_, shuffle_keep_);
        vector_end = periods * period_bytes;
    }
#endif
    if (!use_wide_ && !use_shuffles_ && shift_count_ > 0) {
        // Periods whose shifted reads stay inside the whole frames.
        const std::int64_t first = min_shift_ < 0 ? 1 : 0;
        const std::int64_t end = (whole - max_shift_) / period_bytes;
        alignas(64) std::uint8_t bounce[bounce_periods * period_bytes];
        for (std::int64_t p = first; p < end; p += bounce_periods) {
            const std::int64_t periods = std::min(bounce_periods, end - p);
            permute_periods_for[shift_count_](data + p * period_bytes, bounce, periods,
                                              shifts_.data(), masks_);
            std::memcpy(data + p * period_bytes, bounce,
                        static_cast<std::size_t>(periods * period_bytes));
        }
        if (end > first) {
            vector_begin = first * period_bytes;
            vector_end = end * period_bytes;
        }
    }
    apply_frames(data, 0, vector_begin);
    apply_frames(data, vector_end, whole);
}

void frame_permutation::apply_split(std::uint8_t* data, std::int64_t count, std::uint8_t* even,
                                    std::uint8_t* odd) const {
    if (count <= 0) return;
    std::int64_t done = 0;
#if SONMIRA_X86_VECTORS
    if (use_wide_) {
        const std::int64_t pairs_of_periods = count / (2 * wide_period_);
        wide_split(data, pairs_of_periods, wide_period_, split_even_, split_odd_, even, odd);
        done = pairs_of_periods * 2 * wide_period_;
    }
#endif
    // The rest starts on a frame's edge and on an even byte: wide periods
    // are whole frames of an even length.
    apply(data + done, count - done);
    deinterleave(data + done, even + done / 2, odd + done / 2, (count - done) / 2);
}

void frame_permutation::apply_join(const std::uint8_t* first, const std::uint8_t* second,
                                   std::int64_t pairs, std::uint8_t* out) const {
    if (pairs <= 0) return;
    std::int64_t done = 0;
#if SONMIRA_X86_VECTORS
    if (use_wide_) {
        const std::int64_t pairs_of_periods = pairs / wide_period_;
        wide_join(first, second, pairs_of_periods, wide_period_, join_low_, join_high_, out);
        done = pairs_of_periods * wide_period_;
    }
#endif
    interleave(first + done, second + done, out + 2 * done, pairs - done);
    apply(out + 2 * done, 2 * (pairs - done));
}

} // namespace sonmira
