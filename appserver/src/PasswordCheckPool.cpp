#include "PasswordCheckPool.h"

#include <algorithm>

namespace appserver {

PasswordCheckPool::PasswordCheckPool(CheckPoolSettings settings) : settings_(settings) {
    for (unsigned i = 0; i < std::max(1u, settings_.threads); ++i) threads_.emplace_back([this] { work(); });
}

PasswordCheckPool::~PasswordCheckPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

bool PasswordCheckPool::submit(Job run, Job busy) {
    {
        std::lock_guard lock(mutex_);
        // Idle threads take a job at once; beyond them, `maxWaiting` may wait.
        if (stopping_ || queue_.size() >= settings_.maxWaiting + idle_) return false;
        queue_.push_back({std::move(run), std::move(busy), std::chrono::steady_clock::now()});
    }
    ready_.notify_one();
    return true;
}

// Jobs run outside the lock; a job must not throw (the sign-on catches its own).
void PasswordCheckPool::work() {
    for (;;) {
        Queued job;
        bool late = false;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            late = stopping_ || std::chrono::steady_clock::now() - job.since > settings_.maxWait;
        }
        try {
            late ? job.busy() : job.run();
        } catch (...) {
            // A job answers its own failures; nothing may end this thread.
        }
    }
}

}  // namespace appserver
