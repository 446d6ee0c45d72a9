#include "app/display/post_box.h"

#include <QMetaObject>
#include <atomic>

namespace cull::app {

namespace {
std::atomic<int> g_running_workers{0};
}

void PostBox::post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (!target_) return;
    // Queuing only appends an event; the target cannot die while we hold the lock.
    QMetaObject::invokeMethod(target_, std::move(call), Qt::QueuedConnection);
}

void PostBox::close() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

int running_workers() { return g_running_workers.load(); }

WorkerScope::WorkerScope() { ++g_running_workers; }
WorkerScope::~WorkerScope() { --g_running_workers; }

}  // namespace cull::app
