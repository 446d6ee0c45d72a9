// The analysis task pool on its own, without decoding, so that the
// ThreadSanitizer run (scripts/sanitize.sh tsan) sees every access it makes.
#include "workers/task_pool.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace cull::workers {
namespace {

// Results written by the workers into the owner's memory are all there
// after wait_all(), and no more tasks than workers are ever in hand.
TEST(TaskPool, EveryTaskRunsOnceWithinTheLimit) {
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        constexpr int TASKS = 200;
        std::vector<int> results(TASKS, 0);
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        TaskPool pool(threads);
        for (int i = 0; i < TASKS; ++i) {
            pool.wait_for_slot();
            pool.submit([&, i] {
                const int now = ++running;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                results[i] = i * i;  // plain write, ordered by the pool's own locking
                --running;
            });
        }
        pool.wait_all();
        for (int i = 0; i < TASKS; ++i) EXPECT_EQ(results[i], i * i);
        EXPECT_LE(most.load(), threads);
    }
}

// A failing task's exception reaches the owner once; the tasks after it
// still run, and the pool goes on working.
TEST(TaskPool, FailureIsRethrownOnceAndLaterTasksStillRun) {
    TaskPool pool(2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) {
        try {
            pool.wait_for_slot();
        } catch (const std::runtime_error&) {
        }
        pool.submit([&ran, i] {
            ++ran;
            if (i == 3) throw std::runtime_error("task 3");
        });
    }
    try {
        pool.wait_all();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 3");
    }
    EXPECT_EQ(ran.load(), 10);
    EXPECT_NO_THROW(pool.wait_all());
    int after = 0;
    pool.wait_for_slot();
    pool.submit([&after] { after = 1; });
    pool.wait_all();
    EXPECT_EQ(after, 1);
}

// The destructor waits for the tasks in hand before the memory they write
// to goes away.
TEST(TaskPool, DestructorWaitsForTasksInHand) {
    std::vector<int> results(50, 0);
    {
        TaskPool pool(4);
        for (int i = 0; i < 50; ++i) {
            pool.wait_for_slot();
            pool.submit([&results, i] { results[i] = 1; });
        }
    }
    for (int v : results) EXPECT_EQ(v, 1);
}

#if defined(__linux__)
int own_nice_value() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// Workers asked to step back raise their own nice value and nobody else's;
// an ordinary pool leaves its workers where the owner is.
TEST(TaskPool, WorkersLowerTheirOwnPriorityOnRequest) {
    const int owner = own_nice_value();
    struct Case { int niceness; int expected; };
    for (const Case c : {Case{0, owner}, Case{10, std::min(owner + 10, 19)},
                         Case{40, 19}}) {
        SCOPED_TRACE(c.niceness);
        std::vector<int> seen(6, -100);
        TaskPool pool(3, c.niceness);
        for (int& v : seen) {
            pool.wait_for_slot();
            pool.submit([&v] { v = own_nice_value(); });
        }
        pool.wait_all();
        for (int v : seen) EXPECT_EQ(v, c.expected);
        EXPECT_EQ(own_nice_value(), owner);
    }
}
#endif

}  // namespace
}  // namespace cull::workers
