#pragma once
// The groups of a scan and the reviewer's decisions about them, as the export
// needs them: which frame is each group's AI pick, and which frame the
// reviewer chose instead (or accepted).
//
// Pure functions over the records and a decision book; any thread, as long
// as nobody records into the book meanwhile.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/photo_result.h"
#include "history/decision_book.h"

namespace cull::exporting {

// Group id -> index in `results` of the group's AI pick: its highest overall
// score, the first in list order on a tie (as the review window orders a
// group). Photos in no group are in none.
std::map<std::string, std::size_t> group_ai_picks(const std::vector<analysis::PhotoResult>& results);

// Group id -> file name of the reviewer's pick, for every group of `results`
// whose latest decision in `book` was made on `folder` (the scanned folder)
// about the same AI pick. A decision naming a frame that is not in the group
// is left out.
std::map<std::string, std::string> reviewer_picks(const std::vector<analysis::PhotoResult>& results,
                                                  const history::DecisionBook& book,
                                                  const std::filesystem::path& folder);

}  // namespace cull::exporting
