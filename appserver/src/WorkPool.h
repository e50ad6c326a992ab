#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

struct WorkPoolSettings {
    unsigned threads = 0;          // 0: twice the processors, at least 8
    std::size_t maxQueued = 4096;  // jobs waiting for a thread
};

// The threads where whatever waits runs: database queries, pool leases, the
// batches of a streamed answer, the file work of the commands. The threads
// that serve connections only read, route and write, so a slow query holds
// up its own request and no other client served by the same thread.
class WorkPool {
public:
    using Job = std::function<void()>;

    explicit WorkPool(WorkPoolSettings settings = {});
    // Jobs already queued still run; then the threads end.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False (and nothing is queued) when the queue is full or the pool ends.
    // A job must not throw: what escapes it is dropped.
    bool submit(Job job);

private:
    void work();

    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: started once the rest exists
};

}  // namespace appserver
