#include "app/display/post_box.h"

#include <QMetaObject>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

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

std::string start_worker(std::function<void()> body) {
    try {
        // Counted from now, so the process never misses a worker not yet started.
        auto scope = std::make_shared<WorkerScope>();
        std::thread([scope, body = std::move(body)] { body(); }).detach();
        return {};
    } catch (const std::system_error& error) {
        return error.what();
    }
}

}  // namespace cull::app
