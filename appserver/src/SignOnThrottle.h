#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace soci {
class session;
}

namespace appserver {

struct ThrottleSettings {
    unsigned freeFailures = 3;                   // failures before any wait
    std::chrono::milliseconds firstDelay{1000};  // the first wait; each next doubles
    std::chrono::milliseconds maxDelay{60 * 1000};
    unsigned lockoutFailures = 10;                     // failures that lock out
    std::chrono::milliseconds lockout{5 * 60 * 1000};  // how long a lock-out lasts
    std::size_t maxTracked = 100000;                   // failure records kept
    unsigned addressChecksPerMinute = 600;             // password checks from one address
};

// Slows down the guessing of passwords. Failures count per login and per
// login and client address together: after a few each attempt must wait
// longer than the one before, after more the login (or the login from that
// address) is locked out for a while. An address alone is only held to a
// rate of password checks, and only for logins that have failed from it:
// many users behind one address (an office behind NAT, a terminal server)
// are never kept out by the typos of one of them, nor by a flood of wrong
// guesses from there. Only failed password checks count, when they fail:
// sign-ons under way at once are never held up by each other. Attempts
// refused here do not count either, so a lock-out always ends on time.
//
// The counts live in the alias's database (tables sign_on_failures and
// sign_on_checks), so every server on that database sees the same ones;
// times are milliseconds since 1970 by the clock of the server that wrote
// them. An admitted attempt costs two reads of failure records, one read
// and one upsert of the address's rate; a failure two upserts and two
// pruning deletes in one transaction; a success one delete. Each step is
// atomic on both engines. At most `maxTracked` failure records are kept,
// give or take what one process counts between two checks of that bound.
class SignOnThrottle {
public:
    using Clock = std::chrono::system_clock;

    struct Verdict {
        bool allowed = true;
        std::chrono::milliseconds retryAfter{0};  // when refused
        bool lockedOut = false;                   // refused by a lock-out rather than a wait
        std::string detail;                       // for the log
    };

    explicit SignOnThrottle(ThrottleSettings settings) : settings_(settings) {}
    const ThrottleSettings& settings() const { return settings_; }

    // Lets the attempt through unless the login, or the login from this
    // address, must still wait, or this failing login's address is past its
    // rate. An attempt let through counts in the address's rate.
    Verdict admit(soci::session& sql, const std::string& login, const std::string& address, Clock::time_point now);
    // A wrong password (or an unknown login): counts for the login and for the pair.
    void failed(soci::session& sql, const std::string& login, const std::string& address, Clock::time_point now);
    // The right password: the login and the pair start afresh.
    void succeeded(soci::session& sql, const std::string& login, const std::string& address);
    // What the counts now mean, for the log line of a failed attempt.
    std::string describe(soci::session& sql, const std::string& login, const std::string& address,
                         Clock::time_point now);

private:
    struct Record {
        int failures = 0;
        long long last = 0;  // of the last failure, ms since 1970
    };

    std::optional<Record> find(soci::session& sql, const std::string& key, long long now) const;
    std::optional<long long> blockedUntil(const Record& r, bool& lockout) const;
    long long forgetBefore(long long now) const;
    void count(soci::session& sql, const std::string& key, long long now) const;
    void prune(soci::session& sql, long long now);
    std::string state(soci::session& sql, const char* what, const std::string& key, long long now) const;

    static constexpr unsigned capEvery = 64;

    ThrottleSettings settings_;
    std::atomic<unsigned> failuresCounted_{0};  // by this process, for the cap's turn
};

}  // namespace appserver
