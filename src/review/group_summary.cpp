/*
 * Collects photo records by group id, ranks the members of each group and fills a summary from the
 * ranked list, then sorts the summaries with group_listed_before. The records are shared through
 * their handles, not copied.
 */
#include "review/group_summary.h"

#include <algorithm>
#include <map>

#include "analysis/ai_pick.h"
#include "analysis/photo_pairs.h"
#include "analysis/vocabulary.h"

namespace cull::review {

std::vector<GroupRef> build_group_summaries(const std::vector<PhotoRef>& results) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<PhotoRef>> members;
    for (const PhotoRef& r : results) {
        // Handles are dereferenced without a test, so `results` must not contain null ones.
        if (r->group_id.empty() || analysis::is_companion(*r)) continue;
        auto [it, inserted] = members.try_emplace(r->group_id);
        if (inserted) order.push_back(r->group_id);
        it->second.push_back(r);
    }

    std::vector<GroupRef> summaries;
    summaries.reserve(order.size());
    for (const std::string& id : order) {
        auto s = std::make_shared<GroupSummary>();
        s->group = id;
        s->items = std::move(members[id]);
        // Ranking has to come before `best` and `confidence` are read from the front. An id enters
        // `order` only along with its first member, so the list is not empty here.
        std::stable_sort(s->items.begin(), s->items.end(),
                         [](const PhotoRef& a, const PhotoRef& b) { return analysis::ranks_before(*a, *b); });
        // One member marked as a stack frame makes the whole group a stack.
        const bool stack = std::any_of(s->items.begin(), s->items.end(), [](const PhotoRef& p) {
            return p->category == analysis::category::STACK_GROUPS ||
                   p->recommendation == analysis::recommendation::BEST_STACK_FRAME;
        });
        s->type = std::string(stack ? analysis::group_type::STACK : analysis::group_type::BURST);
        s->count = static_cast<int>(s->items.size());
        s->best = s->items.front()->file_name;
        s->confidence = s->items.front()->confidence;
        summaries.push_back(std::move(s));
    }

    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const GroupRef& a, const GroupRef& b) { return group_listed_before(*a, *b); });
    return summaries;
}

bool group_listed_before(const GroupSummary& a, const GroupSummary& b) {
    // Any type other than the stack type ranks 1 and is listed among the bursts.
    const int ka = a.type == analysis::group_type::STACK ? 0 : 1;
    const int kb = b.type == analysis::group_type::STACK ? 0 : 1;
    if (ka != kb) return ka < kb;
    return a.group < b.group;  // as text: G1000 sorts between G100 and G101
}

}  // namespace cull::review
