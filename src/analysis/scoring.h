#pragma once
// Technical scoring of one decoded frame: sharpness, exposure, contrast and
// noise measured on the grey image, combined into a profile-weighted overall
// score, plus a short text of reason phrases.
//
// Pure and re-entrant: any thread, no shared state. The numbers are not
// rounded here; the record stores them rounded (see Score). OpenCV errors
// (never expected for a non-empty 8-bit RGB frame) propagate as cv::Exception.
#include <string>
#include <string_view>

#include "input/rgb_image.h"

namespace cull::analysis {

struct TechnicalScores {
    double sharpness = 0.0;
    double exposure_score = 0.0;
    double contrast_score = 0.0;
    double noise_score = 0.0;
    double overall_score = 0.0;
    std::string reason;
};

// Measures `arr_rgb` (longer side at most 1600 px in the analysis; the
// sharpness depends on that scale) under the profile label `profile`; a
// label outside PROFILES takes the "any other profile" rules.
TechnicalScores score_image(const input::RgbImage& arr_rgb, std::string_view profile);

// The reason phrases for unrounded scores, joined by ", ". Exposed so the
// thresholds can be checked on exact values.
std::string reason_text(double sharpness, double exposure, double contrast, double noise);

}  // namespace cull::analysis
