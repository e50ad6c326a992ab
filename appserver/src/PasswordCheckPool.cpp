#include "PasswordCheckPool.h"

#include <algorithm>

namespace appserver {

// The threads count as free from the start, before they run: a sign-on
// right after start finds them.
PasswordCheckPool::PasswordCheckPool(CheckPoolSettings settings)
    : settings_(settings), idle_(std::max(1u, settings_.threads)) {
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

bool PasswordCheckPool::submit(Check run, Job busy) {
    {
        std::lock_guard lock(mutex_);
        // Free threads take a job at once; beyond them, `maxWaiting` may wait.
        if (stopping_ || queue_.size() >= settings_.maxWaiting + idle_) return false;
        queue_.push_back({std::move(run), std::move(busy), std::chrono::steady_clock::now()});
    }
    ready_.notify_one();
    return true;
}

std::size_t PasswordCheckPool::running() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - idle_;
}

std::size_t PasswordCheckPool::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

namespace {

// Jobs answer their own failures; nothing may end a thread of the pool.
template <class Step>
auto unfailing(Step& step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        return decltype(step())();
    }
}

}  // namespace

// Jobs run outside the lock. The thread counts as free from the end of the
// check, before the answer goes out.
void PasswordCheckPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Queued job = std::move(queue_.front());
        queue_.pop_front();
        const bool late = stopping_ || std::chrono::steady_clock::now() - job.since > settings_.maxWait;
        --idle_;
        lock.unlock();
        Job answer = late ? std::move(job.busy) : unfailing(job.run);
        lock.lock();
        ++idle_;
        lock.unlock();
        if (answer) unfailing(answer);
        lock.lock();
    }
}

}  // namespace appserver
