#pragma once

// What the reordering kernels may ask of the processor, asked in one place.
// The vector paths are built where GCC targets x86-64 Linux (function
// multiversioning and the AVX-512 intrinsics as used there); every other
// build takes the portable loops alone.

#include <cstdint>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define SONMIRA_X86_VECTORS 1
#include <immintrin.h>
// A function built for the 64-byte byte permutes (AVX-512 VBMI), called only
// where has_wide_permutes() says the processor runs it.
#define SONMIRA_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#else
#define SONMIRA_X86_VECTORS 0
#endif

namespace sonmira {

#if SONMIRA_X86_VECTORS
// Byte shuffles within 16 bytes (SSSE3 and every processor after).
inline bool has_byte_shuffles() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Byte permutes across a whole 64-byte register: AVX-512 VBMI, with the
// foundation and the byte-wide masks it comes with.
inline bool has_wide_permutes() {
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

// The mask of a 64-byte register's lanes offset to offset + length - 1: what
// a masked load or store of one share of a register touches.
constexpr std::uint64_t lane_mask(int offset, int length) {
    const std::uint64_t low = length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
    return low << offset;
}

} // namespace sonmira
