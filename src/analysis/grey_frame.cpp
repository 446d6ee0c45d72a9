#include "analysis/grey_frame.h"

#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <string>

namespace cull::analysis {

cv::Mat grey_frame(const input::RgbImage& arr_rgb, std::string_view caller) {
    if (arr_rgb.empty() ||
        arr_rgb.pixels.size() != static_cast<std::size_t>(arr_rgb.width) * arr_rgb.height * 3)
        throw std::invalid_argument(std::string(caller) +
                                    ": frame is empty or its pixel buffer is short");
    // OpenCV only reads through this header; the cast does not lead to writes.
    const cv::Mat rgb(arr_rgb.height, arr_rgb.width, CV_8UC3,
                      const_cast<std::uint8_t*>(arr_rgb.pixels.data()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

}  // namespace cull::analysis
