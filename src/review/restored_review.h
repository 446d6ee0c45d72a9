#pragma once
// The review state a scan's groups get back from the reviewer's recorded
// decisions: which groups are reviewed and which frame the reviewer chose.
//
// A decision applies to a group when it was recorded for the same folder,
// the same group id and the same AI pick (by file name); the latest such
// decision wins (the DecisionBook's rule). A group whose AI pick has changed
// since (another profile, other photos) matches nothing and stays unreviewed.
//
// Pure over its arguments; the scan worker runs it, so the history is read
// and matched off the GUI thread, once per scan.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "review/group_summary.h"

namespace cull::history {
class DecisionBook;
}

namespace cull::review {

struct RestoredReview {
    std::set<std::string> reviewed;                 // group ids
    std::map<std::string, std::string> your_picks;  // group id -> file name the reviewer chose
};

RestoredReview restore_review(const history::DecisionBook& book, const std::filesystem::path& folder,
                              const std::vector<GroupRef>& groups);

// The member of `group` named `file_name` (the first, should two share it),
// or null when none is.
PhotoRef member_named(const GroupSummary& group, const std::string& file_name);

}  // namespace cull::review
