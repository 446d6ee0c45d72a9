/*
 * Gives each photo its category and texts by its rank in its similarity group, or by score alone
 * when it has no group. categorize_results gathers and ranks the groups, and guess_stack_type
 * judges each group once, which sends all its members to either the stack or the burst rules.
 * Records whose category is still empty afterwards take the standalone rules, so the group pass
 * has to come first. Confidence is filled last, for every record.
 */
#include "analysis/categorize.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "analysis/vocabulary.h"

namespace cull::analysis {
namespace {

struct Texts {
    std::string_view category;
    std::string_view recommendation;
    // Owned strings, complete before apply runs: r.reason has already been copied into them when
    // apply overwrites it.
    std::string why_selected;
    std::string reason;
};

// Fields are set in record order so that a why-text embedding the technical
// reason is built before that reason is replaced.
void apply(PhotoResult& r, Texts t) {
    r.category = t.category;
    r.recommendation = t.recommendation;
    r.why_selected = std::move(t.why_selected);
    r.reason = std::move(t.reason);
}

// The leader is a top pick whatever its score, and no stack frame is rejected. Ranked scores 80,
// 50 and 41 give a top pick, a stack member and a review frame. `count` includes the leader.
void categorize_stack_member(PhotoResult& r, std::size_t position, const std::string& gid,
                             std::size_t count) {
    const double score = r.overall_score;
    if (position == 0) {
        apply(r, {category::TOP_PICKS, recommendation::BEST_STACK_FRAME,
                  "Highest confidence in stack group " + gid + "; " + r.reason,
                  "Best frame in stack group " + gid});
    } else if (score >= 42) {
        apply(r, {category::STACK_GROUPS, recommendation::STACK_MEMBER,
                  "Similar composition in stack group " + gid +
                      "; may be useful for stacking or blending",
                  std::to_string(count) + " similar files; possible focus, HDR, pano, or astro stack"});
    } else {
        apply(r, {category::REVIEW, recommendation::REVIEW_STACK_FRAME,
                  "Possible stack frame but low confidence", "Possible stack frame but weak score"});
    }
}

// Branch order matters: a weak leader must be caught before the plain score tests, or it would be
// called similar to itself or rejected. Ranked scores 57, 56, 50 and 47 give review, alternate,
// burst group and reject. A second frame at 50 misses the alternate bar and joins the burst group.
void categorize_burst_member(PhotoResult& r, std::size_t position, const std::string& gid) {
    const double score = r.overall_score;
    if (position == 0 && score >= 58) {
        apply(r, {category::TOP_PICKS, recommendation::BEST_OF_BURST,
                  "Best technical candidate in group " + gid + "; " + r.reason,
                  "Best frame in group " + gid});
    } else if (position == 0) {
        apply(r, {category::REVIEW, recommendation::BEST_OF_WEAK_BURST,
                  "Best candidate in group " + gid + ", but confidence is limited",
                  "Best frame in group " + gid + ", but needs review"});
    } else if (position == 1 && score >= 55) {
        apply(r, {category::ALTERNATES, recommendation::ALTERNATE,
                  "Second-best candidate in group " + gid + "; useful backup",
                  "Second-best frame in group " + gid});
    } else if (score >= 48) {
        apply(r, {category::BURST_GROUPS, recommendation::GROUPED_SIMILAR_FRAME,
                  "Similar to top pick in group " + gid +
                      "; keep available for manual comparison",
                  "Similar to top pick in group " + gid});
    } else {
        apply(r, {category::REJECTS, recommendation::WEAK_DUPLICATE,
                  "Weaker candidate in group " + gid, "Weaker frame in group " + gid});
    }
}

void categorize_standalone(PhotoResult& r) {
    struct Row {
        double from;
        std::string_view category;
        std::string_view recommendation;
        std::string_view lead;
    };
    static constexpr Row rows[] = {
        {68, category::TOP_PICKS, recommendation::TOP_PICK, "Strong standalone technical candidate; "},
        {58, category::ALTERNATES, recommendation::ALTERNATE, "Good standalone technical candidate; "},
        {45, category::REVIEW, recommendation::REVIEW, "Usable but uncertain; "},
    };
    const double score = r.overall_score;
    Row chosen{0, category::REJECTS, recommendation::REJECT, "Low confidence; "};
    // Rows run from the highest bar down and the first one met wins: 60 misses 68 and meets 58, so
    // it is an alternate. Below 45 the preset reject stands.
    for (const Row& row : rows) {
        if (score >= row.from) {
            chosen = row;
            break;
        }
    }
    // The technical reason stays as it is.
    r.category = chosen.category;
    r.recommendation = chosen.recommendation;
    r.why_selected = std::string(chosen.lead) + r.reason;
}

}  // namespace

std::string_view guess_stack_type(std::span<const PhotoResult* const> group,
                                  std::string_view profile) {
    // Pairs are bursts under every profile. This also keeps an empty group from range_of, which
    // dereferences the extremes it finds.
    if (group.size() < 3) return group_type::BURST;

    auto range_of = [&](auto field) {
        const auto [lo, hi] = std::minmax_element(
            group.begin(), group.end(),
            [&](const PhotoResult* a, const PhotoResult* b) { return field(*a) < field(*b); });
        return field(**hi) - field(**lo);
    };
    const double exp_range = range_of([](const PhotoResult& r) { return r.exposure_score.value(); });
    const double sharp_range = range_of([](const PhotoResult& r) { return r.sharpness.value(); });

    if (profile == "Astrophotography") return group_type::STACK;
    if (profile == "Landscape" || profile == "Velmor - Landscape / Astro")
        return (exp_range >= 18 || sharp_range >= 10) ? group_type::STACK : group_type::BURST;
    if (profile == "Auto Detect") {
        // Sharpness spread counts here only in groups of three or four. Five frames spreading 15
        // in sharpness and 10 in exposure are a burst, though the landscape profiles would call
        // them a stack.
        const bool focus_run = (group.size() == 3 || group.size() == 4) && sharp_range >= 12;
        return (exp_range >= 22 || focus_run) ? group_type::STACK : group_type::BURST;
    }
    return group_type::BURST;
}

void categorize_results(std::vector<PhotoResult>& results, std::string_view profile) {
    // Groups in order of first occurrence, members in list order.
    std::vector<std::string> order;
    // Pointers into `results`, which therefore must not grow or be reordered here; sorting a group
    // moves only its pointers.
    std::vector<std::vector<PhotoResult*>> members;
    std::unordered_map<std::string, std::size_t> index;
    for (PhotoResult& r : results) {
        if (r.group_id.empty()) continue;
        // A new id gets the slot that the two pushes below fill, keeping `order` and `members` in
        // step.
        auto [it, added] = index.try_emplace(r.group_id, order.size());
        if (added) {
            order.push_back(r.group_id);
            members.emplace_back();
        }
        members[it->second].push_back(&r);
    }

    for (std::size_t g = 0; g < order.size(); ++g) {
        std::vector<PhotoResult*>& group = members[g];
        // Same order as ranks_before; stability leaves equal scores in list order, so the earlier
        // frame leads.
        std::stable_sort(group.begin(), group.end(), [](const PhotoResult* a, const PhotoResult* b) {
            return a->overall_score.value() > b->overall_score.value();
        });
        const std::vector<const PhotoResult*> view(group.begin(), group.end());
        const bool stack = guess_stack_type(view, profile) == group_type::STACK;
        const std::string& gid = order[g];
        for (std::size_t pos = 0; pos < group.size(); ++pos) {
            if (stack)
                categorize_stack_member(*group[pos], pos, gid, group.size());
            else
                categorize_burst_member(*group[pos], pos, gid);
        }
    }

    for (PhotoResult& r : results) {
        // Grouped records were filled above and undecodable ones arrive filled, so both are passed
        // over.
        if (r.category.empty()) categorize_standalone(r);
        r.confidence = confidence_from_score(r.overall_score);
    }
}

}  // namespace cull::analysis
