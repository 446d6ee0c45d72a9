#pragma once
// One similarity group as the review interface shows it, and the shared
// handles through which the interface holds photo records and groups.
//
// Records are made once by the scan worker and never changed afterwards, so
// they are shared (not copied) between the result list, the summaries, the
// review panel and copy snapshots, and read from any thread without locks.
// A summary is never changed after it is built.
#include <memory>
#include <string>
#include <vector>

#include "analysis/photo_result.h"

namespace cull::review {

using PhotoRef = std::shared_ptr<const analysis::PhotoResult>;

struct GroupSummary {
    std::string group;          // "G001"...
    std::string type;           // "Stack Group" or "Burst Group"
    int count = 0;              // number of members
    std::string best;           // file name of the first member, the AI pick
    std::string confidence;     // confidence of the first member
    std::vector<PhotoRef> items;  // highest overall score first, ties in scan order
};

using GroupRef = std::shared_ptr<const GroupSummary>;

// One summary per group id of `results` (photos in no group are skipped,
// and so are pairs' companions: a group's items are its RAW frames):
// stack groups first, then burst groups, each block by group id as text.
// Pure; the scan worker runs it on its own results.
std::vector<GroupRef> build_group_summaries(const std::vector<PhotoRef>& results);
// That order: whether `a` is listed before `b`.
bool group_listed_before(const GroupSummary& a, const GroupSummary& b);

}  // namespace cull::review
