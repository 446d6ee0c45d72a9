#pragma once
// A decoded, reduced frame: rows x columns x 3 unsigned 8-bit samples in
// red, green, blue order, rows stored contiguously without padding.
#include <cstdint>
#include <vector>

namespace cull::input {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width * 3;
    }
};

}  // namespace cull::input
