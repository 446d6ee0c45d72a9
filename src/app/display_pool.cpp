/*
 * Runs submitted tasks on a fixed number of detached threads fed from one queue. A submit appends
 * the task under the queue's mutex and wakes one thread. Each thread loops in serve, taking the
 * oldest task and running it with the mutex released, so tasks start in order but may finish in
 * another.
 */
#include "app/display_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>


namespace cull::app {

struct DisplayPool::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
};

namespace {

std::atomic<int> g_running{0};

void serve(DisplayPool::Queue* queue);

}  // namespace

int running_display_tasks() { return g_running.load(); }

int display_thread_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    // An unknown core count is reported as 0, and the resulting -1 is raised to 1; 8 cores give 7
    // threads.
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

void DisplayPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->ready.notify_one();
}

namespace {

void serve(DisplayPool::Queue* queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            // The condition is rechecked on waking, so a spurious wake-up never reaches front() on
            // an empty queue.
            queue->ready.wait(lock, [queue] { return !queue->tasks.empty(); });
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        ++g_running;
        try {
            task();
        } catch (...) {
            // A task reports through its own result; the pool goes on.
        }
        --g_running;
    }
}

}  // namespace

}  // namespace cull::app
