#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sonmira {

// A byte pattern parsed once per file. The k-th digit d sends the k-th byte
// of every frame to place d; frames start at the block's first byte.
class frame_permutation {
public:
    // best: the widest byte permutes the processor has (AVX-512 VBMI, which
    // also interleaves and deals in the same pass), else shuffles: byte
    // shuffles where the processor has them (SSSE3 and up), else portable:
    // shifted loads under masks, for any processor.
    enum class method { best, shuffles, portable };

    // A permutation of the digits 1..L, 1 <= L <= 7; anything else throws
    // std::logic_error (patterns are the program's own, never typed).
    explicit frame_permutation(std::string_view pattern, method choice = method::best);

    int frame_bytes() const { return frame_bytes_; }
    // "12", "123": every byte keeps its place.
    bool is_identity() const { return identity_; }

    // Reorders every whole frame of the first count bytes of data in place.
    // A trailing partial frame is left as read: the bytes it would draw
    // from lie past the data.
    void apply(std::uint8_t* data, std::int64_t count) const;
    // The first count bytes of data reordered as apply does, then dealt
    // out: the even bytes to even, the odd bytes to odd, count / 2 each; an
    // odd last byte goes to neither. data is left in any state.
    void apply_split(std::uint8_t* data, std::int64_t count, std::uint8_t* even,
                     std::uint8_t* odd) const;
    // pairs bytes of first and of second interleaved into out, first's byte
    // first, and reordered there as apply does.
    void apply_join(const std::uint8_t* first, const std::uint8_t* second, std::int64_t pairs,
                    std::uint8_t* out) const;

    static constexpr int max_frame_bytes = 7;
    // Bytes per stretch of the vector paths: three 16-byte vectors, and a
    // multiple of every frame length they serve (1, 2, 3, 4, 6).
    static constexpr int period_bytes = 48;
    static constexpr int vector_bytes = 16;
    static constexpr int period_vectors = period_bytes / vector_bytes;

private:
    void apply_frames(std::uint8_t* data, std::int64_t begin, std::int64_t end) const;

    int frame_bytes_ = 0;
    bool identity_ = false;
    bool use_shuffles_ = false;
    bool use_wide_ = false;
    // source_of[j]: the frame byte that lands on place j (0-based).
    std::array<int, max_frame_bytes> source_of_{};

    // Portable path: output byte i is data[i + shifts_[s]] for the one s
    // whose mask at i % period_bytes is 0xFF. shift_count_ is 0 when the
    // frame length does not divide period_bytes.
    int shift_count_ = 0;
    int min_shift_ = 0;
    int max_shift_ = 0;
    std::array<int, max_frame_bytes> shifts_{};
    alignas(64) std::uint8_t masks_[max_frame_bytes][period_bytes] = {};

    // Shuffle path: output vector k of a period is the OR over the input
    // vectors k-1, k, k+1 (slot 0, 1, 2) of that vector shuffled by
    // shuffle_index_[k][slot] and kept where shuffle_keep_[k][slot] is 0xFF.
    alignas(16) std::uint8_t shuffle_index_[period_vectors][3][vector_bytes] = {};
    alignas(16) std::uint8_t shuffle_keep_[period_vectors][3][vector_bytes] = {};

    // Wide path: one 64-byte register holds a period of wide_period_ bytes
    // (64 where frames tile it, else 48); output byte i of a period is input
    // byte wide_index_[i]. A split and a join work on two periods at a time
    // in two registers (indices 64 and up: the second): a split's even and
    // odd bytes are input bytes split_even_[j] and split_odd_[j]; a join's
    // output bytes 0-63 and 64 on are bytes join_low_[i] and join_high_[i]
    // of its two inputs' shares side by side.
    int wide_period_ = 0;
    alignas(64) std::uint8_t wide_index_[64] = {};
    alignas(64) std::uint8_t split_even_[64] = {};
    alignas(64) std::uint8_t split_odd_[64] = {};
    alignas(64) std::uint8_t join_low_[64] = {};
    alignas(64) std::uint8_t join_high_[64] = {};
};

} // namespace sonmira
