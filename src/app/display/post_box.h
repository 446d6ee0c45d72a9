#pragma once
// Hand-over from worker threads to the GUI thread.
//
// A worker holds a shared PostBox and posts calls that carry their own data;
// they run on the GUI thread in posting order. Once the window's owner closes
// the box (on destruction), further posts are dropped, so a worker that
// outlives the window never reaches freed state. Posted calls that were
// already queued die with their target object unrun.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace cull::app {

class PostBox {
public:
    explicit PostBox(QObject* target) : target_(target) {}

    // Any thread. Queues `call` for the GUI thread; dropped after close().
    void post(std::function<void()> call);
    // GUI thread: the target is about to be destroyed.
    void close();

private:
    std::mutex mutex_;
    QObject* target_;
};

// Number of worker threads still running anywhere in the process. Start-up
// reads it once the event loop has returned: a running worker (a RAW decode
// may take seconds) is abandoned by ending the process at once.
int running_workers();

// Held for a worker from before its thread starts until it ends.
class WorkerScope {
public:
    WorkerScope();
    ~WorkerScope();
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;
};

// Runs `body` on a detached thread of its own, counted by running_workers()
// from before it starts until it ends; the body must work only on what it
// owns and reach the window through a PostBox. Returns the reason when no
// thread could be started (the body then never runs), empty otherwise.
std::string start_worker(std::function<void()> body);

}  // namespace cull::app
