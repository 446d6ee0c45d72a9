/*
 * Counts each RGB pixel into channel and luminance bins, and formats or paints its clipping.
 * Counting and painting share the same two clipping tests, so the overlay marks the pixels the
 * shares count. Rows are reached through a byte stride, which lets padded rows work as well as
 * packed ones.
 */
#include "input/frame_histogram.h"

#include <charconv>

namespace cull::input {
namespace {

bool highlight_clipped(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r == CLIPPED_HIGH || g == CLIPPED_HIGH || b == CLIPPED_HIGH;
}

bool shadow_clipped(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r == CLIPPED_LOW && g == CLIPPED_LOW && b == CLIPPED_LOW;
}

std::string percent_text(double share) {
    char buffer[32];
    // to_chars ignores the locale and writes no terminator, so the string is cut at `end`; a share
    // of 0.0237 gives "2.4".
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, share * 100.0, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

}  // namespace

FrameHistogram histogram_of_rows(const std::uint8_t* data, int width, int height, std::size_t stride) {
    FrameHistogram h;
    if (!data || width <= 0 || height <= 0) return h;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint8_t r = p[0], g = p[1], b = p[2];
            ++h.red[r];
            ++h.green[g];
            ++h.blue[b];
            // The weights sum to 256, so white gives (65280 + 128) >> 8 = 255, the last bin.
            ++h.luma[luma_of(r, g, b)];
            h.clipped_highlights += highlight_clipped(r, g, b);
            h.clipped_shadows += shadow_clipped(r, g, b);
        }
    }
    h.pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return h;
}

FrameHistogram frame_histogram(const RgbImage& frame) {
    // Widening before multiplying keeps the product out of int; a short buffer gives the zero
    // histogram.
    if (frame.empty() || frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height * 3) return {};
    return histogram_of_rows(frame.pixels.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * 3);
}

// Paint once, after counting: the blue has a channel at 255, so a second pass would turn it red.
void paint_clipping(std::uint8_t* data, int width, int height, std::size_t stride) {
    if (!data || width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            if (highlight_clipped(p[0], p[1], p[2])) {
                p[0] = 255, p[1] = 0, p[2] = 0;
            } else if (shadow_clipped(p[0], p[1], p[2])) {
                p[0] = 0, p[1] = 0, p[2] = 255;
            }
        }
    }
}

std::string clipping_text(const FrameHistogram& histogram) {
    return "Clipped: " + percent_text(histogram.highlight_share()) + " % highlights, " +
           percent_text(histogram.shadow_share()) + " % shadows";
}

}  // namespace cull::input
