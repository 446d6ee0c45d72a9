#pragma once
// The review panel's cache of display images: one map from (path, kind) to a
// pixmap or a recorded failure, bounded by an estimate of the bytes its
// pixmaps hold, least recently used entries evicted first.
//
// A failure is kept like an image (at a small cost), so a photo that cannot
// be rendered is tried at most once while it stays cached. Entries shown by a
// widget stay valid after eviction: QPixmap is shared by reference count.
// GUI thread only.
#include <QPixmap>
#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/display/display_facts.h"
#include "app/display/display_kind.h"

namespace cull::app {

inline constexpr std::size_t DEFAULT_DISPLAY_CACHE_BYTES = std::size_t{256} << 20;

// One cached rendering: the image (null for a failure), for a preview also
// the same image with its clipped pixels painted, and what was learnt of the
// photo on the way (previews and compare frames).
struct CachedDisplay {
    CachedDisplay() = default;
    CachedDisplay(QPixmap image) : pixmap(std::move(image)) {}  // NOLINT: a bare image is an entry
    QPixmap pixmap;
    QPixmap clipping;
    std::shared_ptr<const DisplayFacts> facts;
    bool damaged = false;  // the image of a damaged file, shown as far as it decodes
};

class DisplayCache {
public:
    explicit DisplayCache(std::size_t budget_bytes = DEFAULT_DISPLAY_CACHE_BYTES)
        : budget_(budget_bytes) {}

    // The entry, made the most recently used; nothing when absent. A null
    // pixmap records a failure.
    std::optional<CachedDisplay> find(const DisplayKey& key);
    bool contains(const DisplayKey& key) const { return index_.contains(key); }
    // Stores (or replaces) an entry, then evicts from the least recently used
    // end until the total fits the budget again; the newest entry always stays.
    void insert(const DisplayKey& key, const CachedDisplay& entry);
    void clear();

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return index_.size(); }
    std::size_t budget() const { return budget_; }

    // What an entry is charged: its pixels at 4 bytes each, or a small fixed
    // amount for a failure; an entry adds its clipping image and its facts.
    static std::size_t cost_of(const QPixmap& pixmap);
    static std::size_t cost_of(const CachedDisplay& entry);

private:
    struct Entry {
        DisplayKey key;
        CachedDisplay value;
        std::size_t cost = 0;
    };
    void evict();

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<DisplayKey, std::list<Entry>::iterator, DisplayKeyHash> index_;
};

}  // namespace cull::app
