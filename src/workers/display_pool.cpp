#include "workers/display_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace cull::workers {

struct DisplayPool::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable finished;
    std::deque<std::function<void()>> tasks;
};

namespace {

std::atomic<int> g_running{0};

void serve(DisplayPool::Queue* queue);

}  // namespace

int running_display_tasks() { return g_running.load(); }

int display_thread_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(1, static_cast<int>(cores) - 1);
}

DisplayPool& DisplayPool::shared() {
    // Never destroyed: its threads may still be inside a task at exit.
    static DisplayPool* pool = new DisplayPool(display_thread_count());
    return *pool;
}

DisplayPool::DisplayPool(int threads) : queue_(new Queue), threads_(threads) {
    for (int i = 0; i < threads_; ++i) std::thread(serve, queue_).detach();
}

bool DisplayPool::idle() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->tasks.empty() && g_running.load() == 0;
}

void DisplayPool::wait_idle() const {
    std::unique_lock lock(queue_->mutex);
    queue_->finished.wait(lock, [this] { return queue_->tasks.empty() && g_running.load() == 0; });
}

void DisplayPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->ready.notify_one();
}

void DisplayPool::submit_first(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->tasks.push_front(std::move(task));
    }
    queue_->ready.notify_one();
}

namespace {

void serve(DisplayPool::Queue* queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [queue] { return !queue->tasks.empty(); });
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
            ++g_running;  // under the lock, so idle() never sees a task in between
        }
        try {
            task();
        } catch (...) {
            // A task reports through its own result; the pool goes on.
        }
        task = nullptr;  // its captures go before the task counts as done
        {
            std::lock_guard lock(queue->mutex);
            --g_running;
        }
        queue->finished.notify_all();
    }
}

}  // namespace

}  // namespace cull::workers
