#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

struct CheckPoolSettings {
    unsigned threads = 2;                     // password checks at once
    std::size_t maxWaiting = 64;              // checks queued behind them
    std::chrono::milliseconds maxWait{5000};  // how long one may wait in the queue
};

// Runs the password checks of sign-ons on a few threads of their own. A
// check takes about 80 ms and 64 MiB (argon2id), so running them on the
// threads that serve connections would let a flood of sign-ons hold up
// every signed-on client and take memory without bound; here at most
// `threads` run at once. A job that cannot be queued, or waits longer than
// `maxWait`, gets its `busy` call instead of running. A check returns the
// step that sends its answer, run once its thread counts as free again: a
// client that sends its next sign-on as soon as it has the answer always
// finds the thread free.
class PasswordCheckPool {
public:
    using Job = std::function<void()>;
    using Check = std::function<Job()>;

    explicit PasswordCheckPool(CheckPoolSettings settings);
    // Jobs still queued get their `busy` call; running ones finish.
    ~PasswordCheckPool();
    PasswordCheckPool(const PasswordCheckPool&) = delete;
    PasswordCheckPool& operator=(const PasswordCheckPool&) = delete;

    // False (and nothing is queued) when the queue is full.
    bool submit(Check run, Job busy);
    // Checks under way and checks queued behind them.
    std::size_t running() const;
    std::size_t waiting() const;

private:
    struct Queued {
        Check run;
        Job busy;
        std::chrono::steady_clock::time_point since;
    };
    void work();

    CheckPoolSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Queued> queue_;
    unsigned idle_ = 0;  // threads not checking a password
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace appserver
