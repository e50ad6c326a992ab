/*
 * Runs submitted jobs on a fixed set of threads that share one bounded queue, guarded by one
 * mutex. `submit` wakes one thread per job; the destructor wakes them all and waits until the
 * queue is drained.
 */
#include "WorkPool.h"

#include <algorithm>

namespace appserver {

namespace {

unsigned threadCount(unsigned wanted) {
    if (wanted) return wanted;
    // The processor count may be reported as 0, and the minimum covers that; 16 processors give 32
    // threads.
    return std::max(8u, 2 * std::thread::hardware_concurrency());
}

}  // namespace

WorkPool::WorkPool(WorkPoolSettings settings) : maxQueued_(settings.maxQueued) {
    const unsigned n = threadCount(settings.threads);
    threads_.reserve(n);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or a thread about to wait could miss the wake-up and block the join
        // forever.
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

bool WorkPool::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= maxQueued_) return false;
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void WorkPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing is left to run
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A job answers its own failures; nothing may end this thread.
        }
    }
}

}  // namespace appserver
