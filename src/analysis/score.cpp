/*
 * Makes measured scores, rounded once on creation, and prints them apart from the undecodable
 * zero.
 */
#include "analysis/score.h"

#include "base/number_text.h"

namespace cull::analysis {

Score Score::measured(double raw) { return Score{base::round_one_decimal(raw), true}; }

std::string Score::text() const { return measured_ ? base::real_text(value_) : std::string("0"); }

}  // namespace cull::analysis
