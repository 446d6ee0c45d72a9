#pragma once
// The review panel's display-image loader: renders photos for display on
// the DisplayPool's threads, in the order the panel wants them, and hands the
// results to the GUI thread.
//
// The panel states what it wants with `want`, most wanted first (the shown
// preview, the shown group's cards, then the groups it will likely open
// next); that replaces the queue, so requests no longer wanted are dropped
// before they start. A request already running finishes into the cache. A
// request for something cached or running is not started again, so no key
// is rendered twice. Each result carries the generation it was asked in;
// `reset` (a new scan) starts a new generation, empties queue and cache, and
// drops late results of the old one.
//
// A QImage is made on the worker; the QPixmap is made here, on the GUI
// thread, when the result arrives, and then `on_arrived` is told the key. The
// listener looks its widgets up by path, so a result never reaches a widget
// that was rebuilt meanwhile.
//
// Destroying the loader does not wait: running renders finish on their
// threads and their results are dropped.
//
// GUI thread only, apart from the renderer, which runs on the executor's
// threads. Tests may install a renderer of their own and an executor that
// runs each render at once on the calling thread (`inline_executor`); the
// result then arrives before `want` returns.
#include <QImage>
#include <QPixmap>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/display/display_cache.h"
#include "app/display/display_kind.h"

class QObject;

namespace cull::app {

enum class DisplayState { absent, pending, ready, failed };

// What one render gives: the image (null on failure), for a preview also the
// image with its clipped pixels painted, and what was learnt of the photo.
// A bare image converts to it; an image marked damaged (image_note.h) makes
// a damaged entry.
struct Rendered {
    Rendered() = default;
    Rendered(QImage picture) : image(std::move(picture)) {}  // NOLINT: a bare image is a render
    QImage image;
    QImage clipping;
    std::shared_ptr<const DisplayFacts> facts;
};

class DisplayImages {
public:
    // Renders one key; any thread; a null image is a failure. May throw
    // (counted as a failure).
    using Renderer = std::function<Rendered(const DisplayKey& key)>;
    // Runs a task somewhere, now or later.
    using Executor = std::function<void(std::function<void()>)>;
    using Arrived = std::function<void(const DisplayKey& key)>;

    explicit DisplayImages(std::size_t budget_bytes = DEFAULT_DISPLAY_CACHE_BYTES);
    ~DisplayImages();
    DisplayImages(const DisplayImages&) = delete;
    DisplayImages& operator=(const DisplayImages&) = delete;

    // Replace before the first request.
    void set_renderer(Renderer renderer);
    void set_executor(Executor executor);
    void on_arrived(Arrived listener) { arrived_ = std::move(listener); }
    static Executor pool_executor();    // the default: DisplayPool::shared()
    static Executor inline_executor();  // runs at once on the caller's thread
    static Rendered default_render(const DisplayKey& key);

    struct Entry {
        DisplayState state = DisplayState::absent;
        QPixmap pixmap;    // set when ready
        QPixmap clipping;  // a ready preview with its clipped pixels painted
        std::shared_ptr<const DisplayFacts> facts;  // when the render learnt any (also for a failure)
        bool damaged = false;  // a ready image of a damaged file (image_note.h)
    };
    Entry lookup(const DisplayKey& key);
    // The queue becomes `wanted` (most wanted first) without what is cached
    // or running; new work is handed to the executor.
    void want(const std::vector<DisplayKey>& wanted);
    // A new generation: queue and cache emptied, late results dropped.
    void reset();

    std::uint64_t generation() const;
    std::size_t queued() const;
    const DisplayCache& cache() const { return cache_; }

    struct Shared;  // state shared with the running renders

private:
    void deliver(std::uint64_t generation, const DisplayKey& key, const Rendered& rendered);
    static void pump(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> context_;  // target of posted results; dies with the loader
    DisplayCache cache_;
    Executor executor_;
    Arrived arrived_;
};

}  // namespace cull::app
