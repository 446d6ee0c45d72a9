#pragma once
// The histogram of a display frame and its clipped shares: what the window
// shows beside the preview and `brevant-cull info` prints. It describes the
// display image only; the analysis never looks at it.
//
// A pixel's highlights are clipped when any of its channels is at 255 (that
// channel holds no detail); its shadows when every channel is at 0. The
// luminance is Rec. 709's, 0.2126 R + 0.7152 G + 0.0722 B, in whole levels.
// Pure functions over 8-bit RGB rows; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "input/rgb_image.h"

namespace cull::input {

inline constexpr std::uint8_t CLIPPED_HIGH = 255;
inline constexpr std::uint8_t CLIPPED_LOW = 0;

struct FrameHistogram {
    using Bins = std::array<std::uint32_t, 256>;
    Bins red{}, green{}, blue{}, luma{};
    std::uint64_t pixels = 0;
    std::uint64_t clipped_highlights = 0;
    std::uint64_t clipped_shadows = 0;

    // Shares 0-1 of the pixels; 0 for an empty frame.
    double highlight_share() const { return pixels ? double(clipped_highlights) / double(pixels) : 0.0; }
    double shadow_share() const { return pixels ? double(clipped_shadows) / double(pixels) : 0.0; }
};

// Over `height` rows of `width` RGB pixels, row y starting at data + y * stride.
FrameHistogram histogram_of_rows(const std::uint8_t* data, int width, int height, std::size_t stride);
FrameHistogram frame_histogram(const RgbImage& frame);

// Rec. 709 luminance of one pixel, 0-255.
inline std::uint8_t luma_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((54u * r + 183u * g + 19u * b + 128u) >> 8);
}

// Paints clipped pixels in place, for the clipping overlay: highlights red
// (255, 0, 0), shadows blue (0, 0, 255); the rest unchanged.
void paint_clipping(std::uint8_t* data, int width, int height, std::size_t stride);

// "Clipped: 2.4 % highlights, 0.1 % shadows" (percent to one decimal).
std::string clipping_text(const FrameHistogram& histogram);

}  // namespace cull::input
