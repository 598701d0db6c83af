/*
 * Finds the window frame's place on a screen by applying one rule to each axis separately.
 */
#include "placement.h"

#include <algorithm>

namespace sonmira {
namespace {

int place_along(int home, int area_start, int area_length, int length) {
    // This test also keeps the upper bound of the clamp from falling below the lower one, which
    // std::clamp does not allow.
    if (length >= area_length) return area_start;
    return std::clamp(home, area_start, area_start + area_length - length);
}

} // namespace

QPoint window_position(const QRect& available, const QSize& frame_size) {
    return {place_along(window_home.x(), available.left(), available.width(), frame_size.width()),
            place_along(window_home.y(), available.top(), available.height(), frame_size.height())};
}

} // namespace sonmira
