#pragma once
// The profile-free quantities that the technical scores of a frame are
// computed from, and the scoring of those quantities under a profile.
//
// Measuring a frame once and scoring its measurements under any profile
// gives exactly what scoring the frame under that profile gives: the scores
// are computed from these very numbers, in the same order of operations, and
// the reason phrases from the unrounded scores. That is what lets the
// measurement cache stand in for decoding. Pure functions, any thread.
#include <string_view>

#include "analysis/scoring.h"

namespace cull::analysis {

struct Measurements {
    double lap_var = 0.0;       // population variance of the grey Laplacian
    double grey_mean = 0.0;     // mean grey level
    double grey_stddev = 0.0;   // population standard deviation of the grey levels
    double shadow_count = 0.0;  // pixels of grey levels 0 to 7 (a whole number)
    double highlight_count = 0.0;  // pixels of grey levels 248 to 255 (a whole number)
    double pixel_total = 0.0;   // all pixels of the histogram (may be 0)
    double residual_std = 0.0;  // standard deviation of |grey - blurred grey|
    friend bool operator==(const Measurements&, const Measurements&) = default;
};

// The scores and reason text of a frame with these measurements under the
// profile label `profile`.
TechnicalScores score_measurements(const Measurements& m, std::string_view profile);

}  // namespace cull::analysis
