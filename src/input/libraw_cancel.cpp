#include "input/libraw_cancel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace cull::input {

namespace {

// Well inside the half second a stop may take, and cheap: one look at a few
// flags.
constexpr std::chrono::milliseconds LOOK_EVERY{10};

class Watcher {
public:
    void add(LibRaw* raw, const std::atomic<bool>* cancel) {
        std::lock_guard lock(mutex_);
        watched_.push_back({raw, cancel, false});
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_one();
    }
    void remove(LibRaw* raw) {
        // Under the lock: once this returns the watcher no longer touches `raw`.
        std::lock_guard lock(mutex_);
        std::erase_if(watched_, [raw](const Entry& e) { return e.raw == raw; });
    }

private:
    struct Entry {
        LibRaw* raw;
        const std::atomic<bool>* cancel;
        bool raised;
    };
    [[noreturn]] void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (watched_.empty()) wake_.wait(lock, [this] { return !watched_.empty(); });
            for (Entry& e : watched_) {
                if (!e.raised && e.cancel->load(std::memory_order_relaxed)) {
                    e.raw->setCancelFlag();
                    e.raised = true;
                }
            }
            wake_.wait_for(lock, LOOK_EVERY);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> watched_;
    bool started_ = false;
};

Watcher& watcher() {
    static Watcher* w = new Watcher;  // never destroyed: its thread runs to the end
    return *w;
}

}  // namespace

LibRawCancelWatch::LibRawCancelWatch(LibRaw& raw, const std::atomic<bool>* cancel)
    : raw_(&raw), cancel_(cancel) {
    if (cancel_) watcher().add(raw_, cancel_);
}

LibRawCancelWatch::~LibRawCancelWatch() {
    if (cancel_) watcher().remove(raw_);
}

}  // namespace cull::input
