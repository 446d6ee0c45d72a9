/*
 * Works out which photo or table row to go to next during review. The functions keep no state:
 * each takes the current lists and position and returns an index, or nothing when there is no
 * place to go. Photos are matched by file path instead of by handle, so a different record of the
 * same file still counts as the current photo.
 */
#include "review/review_state.h"

#include <algorithm>

namespace cull::review {

namespace {

// Gives -1 for a null photo as well as for one that is not in the list.
int position_of(const std::vector<PhotoRef>& items, const PhotoRef& photo) {
    for (std::size_t i = 0; photo && i < items.size(); ++i)
        if (items[i] && items[i]->file_path == photo->file_path) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::optional<int> compare_partner(const std::vector<PhotoRef>& items, const PhotoRef& left) {
    const int at = position_of(items, left);
    if (at < 0 || items.size() < 2) return std::nullopt;
    // The partner is the first item, or the second when the left photo is itself the first.
    return at == 0 ? 1 : 0;
}

std::optional<int> step_compare(const std::vector<PhotoRef>& items, const PhotoRef& left,
                                const PhotoRef& right, int step) {
    const int from = position_of(items, right);
    const int skip = position_of(items, left);
    if (from < 0 || step == 0) return std::nullopt;
    const int direction = step > 0 ? 1 : -1;
    // Only the sign of `step` counts. With four items, left at 1 and right at 0, a forward step
    // passes over 1 and gives 2. It does not wrap at the ends.
    for (int i = from + direction; i >= 0 && i < static_cast<int>(items.size()); i += direction)
        if (i != skip) return i;
    return std::nullopt;
}

std::optional<int> step_photo(const std::vector<PhotoRef>& items, const PhotoRef& current,
                              int step) {
    const int count = static_cast<int>(items.size());
    if (count == 0 || step == 0) return std::nullopt;
    int position = -1;
    for (int i = 0; current && i < count; ++i) {
        if (items[static_cast<std::size_t>(i)] &&
            items[static_cast<std::size_t>(i)]->file_path == current->file_path) {
            position = i;
            break;
        }
    }
    // With no current photo in the list, a forward step enters at the first item and a backward
    // step at the last.
    if (position < 0) return step > 0 ? 0 : count - 1;
    // Here the size of `step` counts, and overshooting is not clamped: from position 3 of 5, a
    // step of 2 gives 5 and so no result.
    const int target = position + step;
    if (target < 0 || target >= count) return std::nullopt;
    return target;
}

std::optional<int> step_group_row(const std::vector<std::string>& row_groups, int anchor,
                                  const std::string& current_group, int step) {
    const int count = static_cast<int>(row_groups.size());
    if (anchor < 0 || anchor >= count) {
        // Without a valid anchor the search runs forward from row 0, whatever direction was asked
        // for.
        anchor = -1;
        step = 1;
    }
    const int direction = step > 0 ? 1 : -1;
    for (int row = anchor + direction; row >= 0 && row < count; row += direction) {
        const std::string& group = row_groups[static_cast<std::size_t>(row)];
        // Rows with no group and further rows of the current group are passed over, so one step
        // always lands on another group.
        if (!group.empty() && group != current_group) return row;
    }
    return std::nullopt;
}

std::optional<int> next_unreviewed_row(const std::vector<std::string>& row_groups, int anchor,
                                       const std::string& current_group,
                                       const std::set<std::string>& reviewed) {
    const int count = static_cast<int>(row_groups.size());
    if (anchor < 0 || anchor >= count) anchor = -1;
    for (int offset = 1; offset <= count; ++offset) {
        // The search wraps round: with 5 rows and anchor 3 it visits 4, 0, 1, 2 and finally 3. An
        // anchor of -1 starts at row 0, and with no rows the loop does not run, so the remainder
        // is not taken by zero.
        const int row = (anchor + offset) % count;
        const std::string& group = row_groups[static_cast<std::size_t>(row)];
        if (!group.empty() && group != current_group && !reviewed.count(group)) return row;
    }
    return std::nullopt;
}

bool all_rows_reviewed(const std::vector<std::string>& row_groups,
                       const std::set<std::string>& reviewed) {
    // Rows without a group do not hold up completion, and an empty table counts as fully reviewed.
    return std::all_of(row_groups.begin(), row_groups.end(), [&](const std::string& group) {
        return group.empty() || reviewed.count(group) > 0;
    });
}

}  // namespace cull::review
