#pragma once
// The process-wide pool of threads that render images for display.
//
// Its own threads (one fewer than the machine's cores, at least one), apart
// from the analysis, started on first use and never joined: nothing waits
// for a render to finish, so closing the window never waits on a RAW
// develop. A task still running when the event loop ends is counted by
// `running_display_tasks()`, so start-up ends the process without tearing
// libraries down under it.
//
// Tasks run in the order submitted. Callers that need priorities keep their
// own ordered queue and submit one "take the best request" task per request
// (see DisplayImages); a long one-off job the user waits for (the loupe's
// full-size decode) is submitted directly, ahead of them. Any thread.
#include <functional>

namespace cull::workers {

class DisplayPool {
public:
    static DisplayPool& shared();
    // A pool of one's own, for a known number of threads (tests); never
    // destroy it while a task may still run.
    explicit DisplayPool(int threads);

    void submit(std::function<void()> task);
    // Ahead of every waiting task: something the user is waiting for now.
    void submit_first(std::function<void()> task);
    int thread_count() const { return threads_; }
    // No task waiting or running.
    bool idle() const;
    // Blocks until idle() (tests, before their process ends).
    void wait_idle() const;

    DisplayPool(const DisplayPool&) = delete;
    DisplayPool& operator=(const DisplayPool&) = delete;

    struct Queue;  // the tasks and their lock, shared with the threads

private:
    Queue* queue_;  // shared with the threads; never freed
    int threads_;
};

// One fewer than the hardware threads, at least one.
int display_thread_count();

// Tasks of the pool running right now, anywhere in the process.
int running_display_tasks();

}  // namespace cull::workers
