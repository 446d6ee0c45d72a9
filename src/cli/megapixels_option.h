#pragma once
// The --max-megapixels option shared by the verbs that analyse: photos with
// more pixels than this are recorded as undecodable without being decoded
// (their recorded size is kept).
#include <optional>
#include <string>
#include <ostream>
#include <string_view>

namespace cull::cli {

// The pixel limit for a value such as "250" or "0.5" (megapixels, a
// positive number up to a million); otherwise writes what is wrong to `err`
// and returns no value.
std::optional<long long> parse_max_megapixels(std::string_view verb, const std::string& value,
                                              std::ostream& err);

}  // namespace cull::cli
