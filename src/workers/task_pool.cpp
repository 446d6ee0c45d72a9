#include "workers/task_pool.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace cull::workers {
namespace {

// On Linux a nice value belongs to the thread, so a worker can step back
// without touching the threads that show photos. A refusal leaves it as it
// was: priority is a courtesy, never a reason to fail.
void lower_own_priority(int niceness) {
#if defined(__linux__)
    if (niceness <= 0) return;
    const id_t self = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, self, std::min(current + niceness, 19));
#else
    (void)niceness;
#endif
}

}  // namespace

TaskPool::TaskPool(int threads, int niceness)
    : limit_(static_cast<std::size_t>(std::max(1, threads))) {
    workers_.reserve(limit_);
    try {
        for (std::size_t i = 0; i < limit_; ++i)
            workers_.emplace_back([this, niceness] { worker_loop(niceness); });
    } catch (...) {
        // Could not start them all: run with the ones that did start.
        if (workers_.empty()) throw;
        limit_ = workers_.size();
    }
}

TaskPool::~TaskPool() {
    {
        std::unique_lock lock(mutex_);
        task_done_.wait(lock, [this] { return in_hand_ == 0; });
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& t : workers_) t.join();
}

int TaskPool::resolve_jobs(int jobs) {
    if (jobs > 0) return jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

void TaskPool::rethrow_failure_locked() {
    if (failure_) {
        std::exception_ptr e = failure_;
        failure_ = nullptr;
        std::rethrow_exception(e);
    }
}

void TaskPool::wait_for_slot() {
    std::unique_lock lock(mutex_);
    task_done_.wait(lock, [this] { return in_hand_ < limit_ || failure_; });
    rethrow_failure_locked();
}

void TaskPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        ++in_hand_;
    }
    work_ready_.notify_one();
}

void TaskPool::wait_all() {
    std::unique_lock lock(mutex_);
    task_done_.wait(lock, [this] { return in_hand_ == 0; });
    rethrow_failure_locked();
}

template <class Ready>
bool TaskPool::wait_unless(Ready ready, const std::function<bool()>& stop,
                           std::chrono::milliseconds poll) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (task_done_.wait_for(lock, poll, ready)) {
            rethrow_failure_locked();
            return true;
        }
        lock.unlock();  // `stop` is the owner's code: never under the pool's lock
        const bool stopping = stop && stop();
        lock.lock();
        if (stopping) return false;
    }
}

bool TaskPool::wait_for_slot(const std::function<bool()>& stop, std::chrono::milliseconds poll) {
    return wait_unless([this] { return in_hand_ < limit_ || failure_; }, stop, poll);
}

bool TaskPool::wait_all(const std::function<bool()>& stop, std::chrono::milliseconds poll) {
    return wait_unless([this] { return in_hand_ == 0; }, stop, poll);
}

void TaskPool::worker_loop(int niceness) {
    lower_own_priority(niceness);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping with nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        task = nullptr;  // release whatever the task captured before reporting
        {
            std::lock_guard lock(mutex_);
            if (error && !failure_) failure_ = error;
            --in_hand_;
        }
        task_done_.notify_all();
    }
}

}  // namespace cull::workers
