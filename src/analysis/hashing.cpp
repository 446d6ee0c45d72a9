#include "analysis/hashing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <bit>
#include <stdexcept>

namespace cull::analysis {

FrameHash perceptual_hash(const input::RgbImage& arr_rgb, int size) {
    if (size != 8) throw std::invalid_argument("perceptual_hash: only an 8 x 8 grid is supported");
    if (arr_rgb.empty() ||
        arr_rgb.pixels.size() != static_cast<std::size_t>(arr_rgb.width) * arr_rgb.height * 3)
        throw std::invalid_argument("perceptual_hash: frame is empty or its pixel buffer is short");
    // OpenCV only reads through this header.
    const cv::Mat rgb(arr_rgb.height, arr_rgb.width, CV_8UC3,
                      const_cast<std::uint8_t*>(arr_rgb.pixels.data()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::Mat cells;
    cv::resize(grey, cells, cv::Size(size, size), 0, 0, cv::INTER_AREA);

    int sum = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) sum += cells.at<std::uint8_t>(y, x);
    const double mean = static_cast<double>(sum) / (size * size);

    FrameHash hash = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            hash <<= 1;
            if (cells.at<std::uint8_t>(y, x) > mean) hash |= 1;
        }
    return hash;
}

int hash_distance(FrameHash a, FrameHash b) { return std::popcount(a ^ b); }

}  // namespace cull::analysis
