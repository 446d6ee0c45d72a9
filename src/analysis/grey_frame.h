#pragma once
// The grey image that every measurement of a frame starts from. Scoring and
// hashing both work on it, so the analysis converts each frame once.
//
// Pure functions, any thread. Internal to the analysis library: the header
// pulls in OpenCV, which the library keeps out of its public headers.
#include <opencv2/core.hpp>
#include <string_view>

#include "analysis/hashing.h"
#include "analysis/measurements.h"
#include "analysis/scoring.h"
#include "input/rgb_image.h"

namespace cull::analysis {

// 8-bit grey of an RGB frame (OpenCV's RGB -> grey weights). Throws
// std::invalid_argument naming `caller` when the frame is empty or its pixel
// buffer is shorter than width x height x 3, rather than reading past it.
cv::Mat grey_frame(const input::RgbImage& arr_rgb, std::string_view caller);

// The measurements on an already converted grey frame.
TechnicalScores score_grey(const cv::Mat& grey, std::string_view profile);
FrameHash hash_grey(const cv::Mat& grey);
Measurements measure_grey(const cv::Mat& grey);

}  // namespace cull::analysis
