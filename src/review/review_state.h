#pragma once
// Where the review goes next: the photo of the group on show, the group of
// the table, the next group not yet reviewed. Plain functions over the
// table's rows and the group's members, so the rules are tested without a
// window; the window turns their answers into a selection.
//
// Rows are given as the group id of each table row in the table's order ("" for
// a photo in no group). In the group view every row is one group; in the photo
// view a group may own several rows, not necessarily next to each other.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "review/group_summary.h"

namespace cull::review {

// The member `step` places from `current` (+1 next, -1 previous) among
// `items`, or nothing past either end. When `current` is not a member, +1
// gives the first member and -1 the last.
std::optional<int> step_photo(const std::vector<PhotoRef>& items, const PhotoRef& current,
                              int step);

// The compare view's right-hand frame for `left` (the photo in the preview):
// the group's AI pick (its first member), or, when `left` is the AI pick,
// the member after it. Nothing when `left` is not a member or the group has
// no other member to compare it with.
std::optional<int> compare_partner(const std::vector<PhotoRef>& items, const PhotoRef& left);

// The member `step` places from the right-hand frame `right`, passing over
// `left`; nothing past either end (the frame stays).
std::optional<int> step_compare(const std::vector<PhotoRef>& items, const PhotoRef& left,
                                const PhotoRef& right, int step);

// The row of the next (`step` > 0) or previous group after row `anchor`,
// skipping rows of `current_group` and rows in no group; nothing at an end.
// With no anchor (-1) both directions start at the top of the table.
std::optional<int> step_group_row(const std::vector<std::string>& row_groups, int anchor,
                                  const std::string& current_group, int step);

// The first row after `anchor`, wrapping round, whose group is neither
// reviewed nor `current_group`; nothing when there is none.
std::optional<int> next_unreviewed_row(const std::vector<std::string>& row_groups, int anchor,
                                       const std::string& current_group,
                                       const std::set<std::string>& reviewed);

// Whether every group named by the rows is reviewed.
bool all_rows_reviewed(const std::vector<std::string>& row_groups,
                       const std::set<std::string>& reviewed);

}  // namespace cull::review
