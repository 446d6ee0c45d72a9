/*
 * Keeps a queue of wanted keys and feeds it to tasks that each render at most one. A task is not
 * tied to a key: it takes whatever heads the queue when it starts, so want can reorder or drop
 * requests after tasks were handed out. A key moves from the queue to the running set, and deliver
 * takes it out again and fills the cache. The queue, the running set and the generation sit in a
 * block the tasks co-own, guarded by its mutex; the cache is touched outside the tasks' own
 * threads, on the GUI thread.
 */
#include "app/display/display_images.h"

#include <QObject>
#include <QThread>
#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "workers/display_pool.h"
#include "app/display/display_render.h"
#include "app/display/image_note.h"
#include "app/display/post_box.h"

namespace cull::app {

// Each task holds a shared_ptr to this, so a render that outlasts the loader still has a valid
// mutex and closed flag to look at.
struct DisplayImages::Shared {
    explicit Shared(QObject* target) : box(target) {}

    std::mutex mutex;
    std::deque<DisplayKey> queue;                           // wanted, not started
    std::unordered_set<DisplayKey, DisplayKeyHash> running;  // started, not yet delivered
    std::uint64_t generation = 0;
    int pumps_waiting = 0;  // handed to the executor, not started
    bool closed = false;
    Renderer renderer = &DisplayImages::default_render;
    DisplayImages* owner = nullptr;  // read on the GUI thread only
    PostBox box;
};

DisplayImages::DisplayImages(std::size_t budget_bytes)
    : context_(std::make_unique<QObject>()), cache_(budget_bytes), executor_(pool_executor()) {
    // Made in the body because the box needs context_, which is initialised after shared_ in
    // member order.
    shared_ = std::make_shared<Shared>(context_.get());
    shared_->owner = this;
}

DisplayImages::~DisplayImages() {
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the lock, so a pump either sees it and stops or has finished its own check
        // before the loader goes on being destroyed.
        shared_->closed = true;
        shared_->queue.clear();
        shared_->owner = nullptr;
    }
    shared_->box.close();
}

void DisplayImages::set_renderer(Renderer renderer) {
    std::lock_guard lock(shared_->mutex);
    shared_->renderer = std::move(renderer);
}

void DisplayImages::set_executor(Executor executor) { executor_ = std::move(executor); }

DisplayImages::Executor DisplayImages::pool_executor() {
    return [](std::function<void()> task) { workers::DisplayPool::shared().submit(std::move(task)); };
}

DisplayImages::Executor DisplayImages::inline_executor() {
    return [](std::function<void()> task) { task(); };
}

Rendered DisplayImages::default_render(const DisplayKey& key) { return render_display(key); }

DisplayImages::Entry DisplayImages::lookup(const DisplayKey& key) {
    // A hit also becomes the most recently used entry, so images on show are the last to be
    // evicted.
    if (std::optional<CachedDisplay> hit = cache_.find(key))
        return {hit->pixmap.isNull() ? DisplayState::failed : DisplayState::ready, hit->pixmap, hit->clipping,
                hit->facts, hit->damaged};
    std::lock_guard lock(shared_->mutex);
    const bool pending = shared_->running.contains(key) ||
                         std::find(shared_->queue.begin(), shared_->queue.end(), key) !=
                             shared_->queue.end();
    return {pending ? DisplayState::pending : DisplayState::absent, QPixmap(), QPixmap(), nullptr};
}

void DisplayImages::want(const std::vector<DisplayKey>& wanted) {
    int new_pumps = 0;
    {
        std::lock_guard lock(shared_->mutex);
        std::deque<DisplayKey> queue;
        std::unordered_set<DisplayKey, DisplayKeyHash> seen;
        for (const DisplayKey& key : wanted) {
            // contains leaves the eviction order alone, so merely wanting a key does not refresh
            // it.
            if (cache_.contains(key) || shared_->running.contains(key)) continue;
            // The first mention wins, which keeps a repeated key at its most wanted place.
            if (!seen.insert(key).second) continue;
            queue.push_back(key);
        }
        shared_->queue = std::move(queue);
        // Tasks not yet started will serve the new queue too, so only the shortfall is added: 5
        // keys with 2 tasks waiting gives 3 more. When the queue shrinks to 1 with 5 waiting the
        // difference is -4 and none are added; the surplus tasks find the queue empty and return.
        new_pumps = std::max(0, static_cast<int>(shared_->queue.size()) - shared_->pumps_waiting);
        shared_->pumps_waiting += new_pumps;
    }
    // Outside the lock, because an inline executor runs pump right here and pump takes the same
    // mutex. The task captures the shared block, not this.
    for (int i = 0; i < new_pumps; ++i) executor_([shared = shared_] { pump(shared); });
}

void DisplayImages::reset() {
    std::lock_guard lock(shared_->mutex);
    ++shared_->generation;
    shared_->queue.clear();
    // Forgetting the running keys lets the new generation ask for them again at once, even while
    // their old renders are still going.
    shared_->running.clear();
    cache_.clear();
}

std::uint64_t DisplayImages::generation() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->generation;
}

std::size_t DisplayImages::queued() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
}

// Takes the most wanted request, renders it and hands the result over.
void DisplayImages::pump(const std::shared_ptr<Shared>& shared) {
    DisplayKey key;
    std::uint64_t generation = 0;
    Renderer renderer;
    {
        std::lock_guard lock(shared->mutex);
        // Counted down before the early return, since a surplus task also stops waiting; otherwise
        // want would later start too few.
        --shared->pumps_waiting;
        if (shared->closed || shared->queue.empty()) return;
        key = std::move(shared->queue.front());
        shared->queue.pop_front();
        shared->running.insert(key);
        generation = shared->generation;
        // Copied so that the render runs without the lock and set_renderer cannot change it
        // midway.
        renderer = shared->renderer;
    }
    Rendered image;
    try {
        image = renderer(key);
    } catch (const std::exception&) {
        image = Rendered();  // a failure like any other: the panel says so
    }
    // Run at once when already on the GUI thread (an inline executor). Asked
    // under the lock: off that thread the owner may be destroyed the moment
    // the lock is released; on it, nothing else can destroy it meanwhile.
    bool here = false;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return;
        here = shared->owner && QThread::currentThread() == shared->owner->context_->thread();
    }
    if (here) {
        shared->owner->deliver(generation, key, image);
        return;
    }
    // The closure reads owner when it runs, not now, so a loader destroyed in between leaves it
    // null and the result is dropped.
    shared->box.post([shared, generation, key = std::move(key), image = std::move(image)] {
        if (shared->owner) shared->owner->deliver(generation, key, image);
    });
}

void DisplayImages::deliver(std::uint64_t generation, const DisplayKey& key, const Rendered& rendered) {
    {
        std::lock_guard lock(shared_->mutex);
        // Returns before the erase on purpose: the same key may be running again for the new
        // generation, and that mark must stay.
        if (generation != shared_->generation) return;  // asked before a new scan
        shared_->running.erase(key);
    }
    CachedDisplay entry;
    if (!rendered.image.isNull()) {
        entry.pixmap = QPixmap::fromImage(rendered.image);
        if (!rendered.clipping.isNull()) entry.clipping = QPixmap::fromImage(rendered.clipping);
        entry.damaged = is_damaged(rendered.image);  // the pixmap does not keep the mark
    }
    // Kept for a failed render as well, so the shooting data can be shown without an image.
    entry.facts = rendered.facts;
    cache_.insert(key, entry);
    // Called last and without the lock, so the listener finds the entry in the cache and may call
    // lookup or want itself.
    if (arrived_) arrived_(key);
}

}  // namespace cull::app
