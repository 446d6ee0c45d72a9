// The display threads: every task runs once whichever thread submits it, a
// task the user waits for goes ahead of the queue, and a throwing task does
// not stop the pool. Also run under the thread checker.
#include "workers/display_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cull::workers {
namespace {

TEST(DisplayPool, RunsEveryTaskOnceFromAnyThread) {
    DisplayPool& pool = DisplayPool::shared();
    ASSERT_GE(pool.thread_count(), 1);
    constexpr int SUBMITTERS = 4;
    constexpr int EACH = 200;
    std::vector<std::atomic<int>> runs(SUBMITTERS * EACH);
    std::vector<std::thread> submitters;
    for (int s = 0; s < SUBMITTERS; ++s) {
        submitters.emplace_back([&pool, &runs, s] {
            for (int i = 0; i < EACH; ++i) {
                auto task = [&runs, at = s * EACH + i] { runs[static_cast<std::size_t>(at)]++; };
                if (i % 7 == 0) pool.submit_first(task);
                else pool.submit(task);
                if (i % 50 == 0) pool.submit([] { throw std::runtime_error("a failing render"); });
            }
        });
    }
    for (std::thread& t : submitters) t.join();
    pool.wait_idle();
    EXPECT_TRUE(pool.idle());
    EXPECT_EQ(running_display_tasks(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "task " << i;
}

TEST(DisplayPool, UrgentTaskGoesAheadOfTheWaitingOnes) {
    DisplayPool& pool = DisplayPool::shared();
    const int threads = pool.thread_count();

    // Every thread held by a gate, so the queue order is all that decides.
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    int released = 0;
    std::vector<std::string> order;
    for (int i = 0; i < threads; ++i) {
        pool.submit([&, i] {
            std::unique_lock lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [&] { return released > i; });
        });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return held == threads; }));
    }
    const auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
            changed.notify_all();
        };
    };
    pool.submit(record("thumbnail 1"));
    pool.submit(record("thumbnail 2"));
    pool.submit_first(record("loupe"));

    // One thread freed: it takes the queue in order, alone.
    {
        std::lock_guard lock(mutex);
        released = 1;
    }
    changed.notify_all();
    {
        std::unique_lock lock(mutex);
        const bool done = changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() == 3; });
        released = threads;  // the other gates go either way, so the pool is left free
        EXPECT_TRUE(done);
    }
    changed.notify_all();
    pool.wait_idle();
    EXPECT_EQ(order, (std::vector<std::string>{"loupe", "thumbnail 1", "thumbnail 2"}));
}

}  // namespace
}  // namespace cull::workers
