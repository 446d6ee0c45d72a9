#pragma once
// `--pairs together|separate` of the scanning verbs, and the summary line
// that says how many RAW+JPEG pairs a scan found (analysis/photo_pairs.h).
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/photo_result.h"

namespace cull::cli {

// True for "together" (the default: a pair is one photo), false for
// "separate" (every file a photo of its own, as before pairs existed); any
// other value is written to `err` as a mistake of `verb` and gives no value.
std::optional<bool> parse_pairs_option(std::string_view verb, const std::string& value,
                                       std::ostream& err);

// "Pairs: N RAW+JPEG (2N files)" and a line break, when any record is a
// companion; nothing otherwise.
void print_pairs_line(const std::vector<analysis::PhotoResult>& results, std::ostream& out);

}  // namespace cull::cli
