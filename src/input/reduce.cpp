#include "input/reduce.h"

#include <algorithm>
#include <limits>

namespace cull::input {

std::optional<FrameSize> reduced_size(long long width, long long height, int max_side) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const double longest = static_cast<double>(std::max(width, height));
    const double factor = std::min(1.0, static_cast<double>(max_side) / longest);
    long long new_width = width;
    long long new_height = height;
    if (factor < 1.0) {
        new_width = static_cast<long long>(static_cast<double>(width) * factor);
        new_height = static_cast<long long>(static_cast<double>(height) * factor);
    }
    if (new_width < 1 || new_height < 1) return std::nullopt;
    constexpr long long limit = std::numeric_limits<int>::max() / 3;
    if (new_width > limit || new_height > limit) return std::nullopt;
    return FrameSize{static_cast<int>(new_width), static_cast<int>(new_height)};
}

}  // namespace cull::input
