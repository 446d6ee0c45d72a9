#pragma once
// A fixed set of worker threads with a bounded number of tasks in hand.
//
// Owned and driven by one thread (the analysis thread): it waits for a free
// slot, then submits; tasks run on the workers. A task that throws stores
// its exception, which the owner gets back from the next wait_for_slot() or
// wait_all(); later tasks still run. The destructor waits for the tasks in
// hand and joins the workers, so whatever the tasks write to must outlive
// the pool.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cull::workers {

class TaskPool {
public:
    // `threads` workers (at least 1); at most `threads` tasks in hand, so a
    // submitted task starts at once. With a `niceness` above 0 each worker
    // raises its own nice value by that much as it starts (Linux lets a
    // thread do so for itself; elsewhere, or when refused, it runs as is),
    // so that the process's other threads win the cores.
    explicit TaskPool(int threads, int niceness = 0);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Blocks until fewer than `threads` tasks are in hand; rethrows the
    // first stored task exception.
    void wait_for_slot();
    // Hands a task to a worker. Call after wait_for_slot().
    void submit(std::function<void()> task);
    // Blocks until every submitted task has finished; rethrows the first
    // stored task exception.
    void wait_all();
    // The same two waits, asking `stop` (on the owner's thread) every `poll`
    // while they block; false as soon as it answers true, with the tasks in
    // hand still running. `stop` is not asked when there is no need to wait.
    bool wait_for_slot(const std::function<bool()>& stop, std::chrono::milliseconds poll);
    bool wait_all(const std::function<bool()>& stop, std::chrono::milliseconds poll);

    // Worker count for a requested job count: 0 or less means one per core.
    static int resolve_jobs(int jobs);

private:
    void worker_loop(int niceness);
    void rethrow_failure_locked();
    template <class Ready>
    bool wait_unless(Ready ready, const std::function<bool()>& stop,
                     std::chrono::milliseconds poll);

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable task_done_;
    std::deque<std::function<void()>> queue_;
    std::size_t in_hand_ = 0;  // queued plus running
    std::size_t limit_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

}  // namespace cull::workers
