/*
 * Turns a frame into 64 bits by averaging its grey image down to an 8 x 8 grid and testing each
 * cell against the grid's mean; two such hashes are compared by XOR and a bit count.
 */
#include "analysis/hashing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <bit>
#include <stdexcept>

#include "analysis/grey_frame.h"

namespace cull::analysis {

FrameHash perceptual_hash(const input::RgbImage& arr_rgb, int size) {
    if (size != 8) throw std::invalid_argument("perceptual_hash: only an 8 x 8 grid is supported");
    return hash_grey(grey_frame(arr_rgb, "perceptual_hash"));
}

FrameHash hash_grey(const cv::Mat& grey) {
    constexpr int size = 8;
    cv::Mat cells;
    cv::resize(grey, cells, cv::Size(size, size), 0, 0, cv::INTER_AREA);

    int sum = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) sum += cells.at<std::uint8_t>(y, x);
    const double mean = static_cast<double>(sum) / (size * size);

    FrameHash hash = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The shift comes before the bit is set, so the first cell ends in bit 63 and the last
            // in bit 0.
            hash <<= 1;
            if (cells.at<std::uint8_t>(y, x) > mean) hash |= 1;
        }
    return hash;
}

int hash_distance(FrameHash a, FrameHash b) { return std::popcount(a ^ b); }

}  // namespace cull::analysis
