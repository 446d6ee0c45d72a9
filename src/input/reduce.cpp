/*
 * Computes frame sizes only, without touching pixels. `reduced_size` caps the longest side and
 * truncates, while `fitted_size` fits a frame into a box and rounds to nearest.
 */
#include "input/reduce.h"

#include <algorithm>
#include <limits>

namespace cull::input {

std::optional<FrameSize> reduced_size(long long width, long long height, int max_side) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const double longest = static_cast<double>(std::max(width, height));
    // 3200 x 2133 at a cap of 1600 gives a factor of 0.5 and so 1600 x 1066, the half pixel being
    // dropped.
    const double factor = std::min(1.0, static_cast<double>(max_side) / longest);
    long long new_width = width;
    long long new_height = height;
    if (factor < 1.0) {
        new_width = static_cast<long long>(static_cast<double>(width) * factor);
        new_height = static_cast<long long>(static_cast<double>(height) * factor);
    }
    if (new_width < 1 || new_height < 1) return std::nullopt;
    // Keeps three samples per pixel of a row countable in an `int`.
    constexpr long long limit = std::numeric_limits<int>::max() / 3;
    if (new_width > limit || new_height > limit) return std::nullopt;
    return FrameSize{static_cast<int>(new_width), static_cast<int>(new_height)};
}

FrameSize fitted_size(FrameSize frame, FrameSize box) {
    const long long w = frame.width;
    const long long h = frame.height;
    const long long bw = box.width;
    const long long bh = box.height;
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return {};
    if (w <= bw && h <= bh) return frame;
    // Nearest whole number of num / den for non-negative values.
    const auto rounded = [](long long num, long long den) { return (2 * num + den) / (2 * den); };
    // Width-bound when w/h >= bw/bh, compared without division.
    if (w * bh >= h * bw) return {box.width, static_cast<int>(std::clamp(rounded(h * bw, w), 1LL, bh))};
    // Height-bound: 4000 x 6000 in a 1200 x 900 box gives 4000 * 900 / 6000 = 600, so 600 x 900.
    // The clamp keeps a very thin frame at 1 pixel instead of 0.
    return {static_cast<int>(std::clamp(rounded(w * bh, h), 1LL, bw)), box.height};
}

}  // namespace cull::input
