/*
 * A list in order of use owns the entries, and a hash index holds iterators into it, so lookup and
 * eviction need no search. An entry's cost is fixed when it is stored, and bytes_ is the sum of
 * those costs; each removal has to update list, index and sum together.
 */
#include "app/display/display_cache.h"

namespace cull::app {

namespace {
// A failure costs about what its key and bookkeeping take.
constexpr std::size_t FAILURE_COST = 256;
}  // namespace

std::size_t DisplayCache::cost_of(const QPixmap& pixmap) {
    if (pixmap.isNull()) return FAILURE_COST;
    // Widened before multiplying, so a large image cannot overflow int. A 200 by 100 pixmap costs
    // 80000.
    return static_cast<std::size_t>(pixmap.width()) * static_cast<std::size_t>(pixmap.height()) * 4;
}

std::size_t DisplayCache::cost_of(const CachedDisplay& entry) {
    std::size_t cost = cost_of(entry.pixmap);
    if (!entry.clipping.isNull()) cost += cost_of(entry.clipping);
    if (entry.facts) cost += sizeof(DisplayFacts) + entry.facts->shooting_line.size();
    return cost;
}

std::optional<CachedDisplay> DisplayCache::find(const DisplayKey& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // splice relinks the node without copying it, and the iterator kept in index_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
}

void DisplayCache::insert(const DisplayKey& key, const CachedDisplay& entry) {
    if (const auto it = index_.find(key); it != index_.end()) {
        bytes_ -= it->second->cost;
        order_.erase(it->second);
        index_.erase(it);
    }
    const std::size_t cost = cost_of(entry);
    order_.push_front(Entry{key, entry, cost});
    index_.emplace(key, order_.begin());
    bytes_ += cost;
    evict();
}

void DisplayCache::evict() {
    while (bytes_ > budget_ && order_.size() > 1) {
        const Entry& last = order_.back();
        bytes_ -= last.cost;
        // The index goes first, since last refers into the node that pop_back destroys.
        index_.erase(last.key);
        order_.pop_back();
    }
}

void DisplayCache::clear() {
    order_.clear();
    index_.clear();
    bytes_ = 0;
}

}  // namespace cull::app
