#include "interlocks.h"

#include <algorithm>

namespace sonmira {

namespace {

constexpr int src_most_mono = 0;
constexpr int src_most_dual_mono = 1;
constexpr int src_most_stereo = 2;
constexpr int dst_most_mono = 0;
constexpr int dst_most_stereo_lr = 2;
constexpr int dst_type_raw = 0;
constexpr int dst_type_wav = 1;
constexpr int dst_type_aiff = 2;
constexpr int byteord_big = 0;
constexpr int byteord_little = 1;

constexpr int after_mono[] = {0};
constexpr int after_dual_mono[] = {2};
constexpr int after_stereo[] = {1, 2, 3};
constexpr int after_none[] = {0, 1, 2, 3};

} // namespace

std::span<const int> allowed_dst_most(int src_most) {
    switch (src_most) {
    case src_most_mono:
        return after_mono;
    case src_most_dual_mono:
        return after_dual_mono;
    case src_most_stereo:
        return after_stereo;
    default:
        return after_none;
    }
}

bool dst_most_allowed(int src_most, int dst_most) {
    const std::span<const int> allowed = allowed_dst_most(src_most);
    return std::find(allowed.begin(), allowed.end(), dst_most) != allowed.end();
}

int default_dst_most(int src_most) {
    switch (src_most) {
    case src_most_mono:
        return dst_most_mono;
    case src_most_dual_mono:
    case src_most_stereo:
        return dst_most_stereo_lr;
    default:
        return -1;
    }
}

int fixed_byteord(int dst_type) {
    switch (dst_type) {
    case dst_type_wav:
        return byteord_little;
    case dst_type_aiff:
        return byteord_big;
    default:
        return -1;
    }
}

int default_dst_byteord(int dst_type, int src_byteord) {
    return dst_type == dst_type_raw ? src_byteord : fixed_byteord(dst_type);
}

std::string default_extension(int dst_type) {
    switch (dst_type) {
    case dst_type_wav:
        return ".wav";
    case dst_type_aiff:
        return ".aif";
    default:
        return ".pcm";
    }
}

} // namespace sonmira
