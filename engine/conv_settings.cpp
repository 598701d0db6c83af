#include "conv_settings.h"

namespace sonmira {

channel_mode_t channel_mode = mode_plain;
std::uint8_t swap_bytes = 0;
std::string byte_pattern;

channel_mode_t channel_mode_for(output_layout output, std::optional<source_layout> source) {
    switch (output) {
    case output_layout::dual_mono:
        return mode_split;
    case output_layout::stereo_lr:
        // Only mono files to be joined make one interleaved file; a stereo
        // (or mono) source passes through as it is.
        return source == source_layout::dual_mono ? mode_join : mode_plain;
    case output_layout::stereo_rl:
        return mode_swap;
    case output_layout::mono:
        break;
    }
    return mode_plain;
}

std::string pattern_for(int bits, channel_mode_t mode, bool swap) {
    // Rows: mode_plain, mode_swap, mode_split, mode_join; columns: without
    // and with byte swap. Each join pattern undoes the split pattern beside it.
    static const char* const patterns_16[4][2] = {
        {"12", "21"},
        {"3412", "4321"},
        {"1324", "3142"},
        {"1324", "2413"},
    };
    static const char* const patterns_24[4][2] = {
        {"123", "321"},
        {"456123", "654321"},
        {"135246", "531642"},
        {"142536", "362514"},
    };
    const auto& table = bits == 24 ? patterns_24 : patterns_16;
    return table[mode & 3][swap ? 1 : 0];
}

std::string join_pattern_for(int bits, bool swap_first, bool swap_second) {
    // [first][second] swaps; the diagonal is the table's join row.
    static const char* const patterns_16[2][2] = {{"1324", "1423"}, {"2314", "2413"}};
    static const char* const patterns_24[2][2] = {{"142536", "162534"}, {"342516", "362514"}};
    const auto& table = bits == 24 ? patterns_24 : patterns_16;
    return table[swap_first ? 1 : 0][swap_second ? 1 : 0];
}

} // namespace sonmira
