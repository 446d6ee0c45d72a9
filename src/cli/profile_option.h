#pragma once
// The --profile option shared by the verbs that analyse: the label must be
// one of the seven profiles, compared by exact text.
#include <ostream>
#include <string_view>

namespace cull::cli {

// True when `profile` is a known label; otherwise writes one message naming
// it and listing every label (one per line) to `err` and returns false.
bool check_profile(std::string_view verb, std::string_view profile, std::ostream& err);

}  // namespace cull::cli
