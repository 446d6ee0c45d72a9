/*
 * Matches a scan's groups against the decisions recorded for its folder and collects the reviewed
 * group ids with the reviewer's picks. member_named turns such a file name back into a photo
 * record.
 */
#include "review/restored_review.h"

#include "history/decision_book.h"

namespace cull::review {

RestoredReview restore_review(const history::DecisionBook& book, const std::filesystem::path& folder,
                              const std::vector<GroupRef>& groups) {
    RestoredReview restored;
    // The folder is resolved once for the whole scan, not once per group.
    const history::DecisionBook::FolderDecisions decisions = book.for_folder(folder);
    if (decisions.empty()) return restored;
    for (const GroupRef& group : groups) {
        if (!group || group->items.empty()) continue;
        // The AI pick is part of the key, so a decision made for G001 under another pick is not
        // found.
        const auto found = decisions.find({group->group, group->best});
        if (found == decisions.end()) continue;
        restored.reviewed.insert(group->group);
        restored.your_picks[group->group] = found->second.user_pick;
    }
    return restored;
}

PhotoRef member_named(const GroupSummary& group, const std::string& file_name) {
    // An empty name means no choice, so it matches no member, not even one without a file name.
    if (file_name.empty()) return nullptr;
    for (const PhotoRef& item : group.items)
        if (item && item->file_name == file_name) return item;
    return nullptr;
}

}  // namespace cull::review
