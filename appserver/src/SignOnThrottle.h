#pragma once
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace appserver {

struct ThrottleSettings {
    unsigned freeFailures = 3;                   // failures before any wait
    std::chrono::milliseconds firstDelay{1000};  // the first wait; each next doubles
    std::chrono::milliseconds maxDelay{60 * 1000};
    unsigned lockoutFailures = 10;                     // failures that lock out
    std::chrono::milliseconds lockout{5 * 60 * 1000};  // how long a lock-out lasts
    std::size_t maxTracked = 100000;                   // logins and addresses remembered
};

// Slows down the guessing of passwords, per login and per client address
// apart: after a few failures each attempt must wait longer than the one
// before, and after more failures the login or the address is locked out
// for a while. Only failed password checks count, when they fail: sign-ons
// under way at once (one user's several windows, many users behind one
// address) are never held up by each other. Attempts refused here do not
// count either, so a lock-out always ends on time whatever an attacker
// keeps sending. What is remembered is bounded: the oldest records go
// first. It lives in one server process.
class SignOnThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Verdict {
        bool allowed = true;
        std::chrono::milliseconds retryAfter{0};  // when refused
        bool lockedOut = false;                   // refused by a lock-out rather than a wait
        std::string detail;                       // for the log
    };

    explicit SignOnThrottle(ThrottleSettings settings) : settings_(settings) {}
    const ThrottleSettings& settings() const { return settings_; }

    // Lets the attempt through unless the login or the address must still wait.
    Verdict admit(const std::string& login, const std::string& address, Clock::time_point now);
    // A wrong password (or an unknown login): counts for both.
    void failed(const std::string& login, const std::string& address, Clock::time_point now);
    // The right password: the login starts afresh.
    void succeeded(const std::string& login);
    // What the counts now mean, for the log line of a failed attempt.
    std::string describe(const std::string& login, const std::string& address, Clock::time_point now);

private:
    struct Record {
        unsigned failures = 0;
        Clock::time_point last;  // of the last failure
    };
    using Order = std::list<std::string>;  // keys, most recent attempt first
    struct Entry {
        Record record;
        Order::iterator position;
    };

    std::optional<Clock::time_point> blockedUntil(const Record& r, bool& lockout) const;
    bool forgotten(const Record& r, Clock::time_point now) const;
    Record* find(const std::string& key, Clock::time_point now);
    void count(const std::string& key, Clock::time_point now);
    std::string state(const char* what, const std::string& key, Clock::time_point now);

    ThrottleSettings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> records_;
    Order order_;
};

}  // namespace appserver
