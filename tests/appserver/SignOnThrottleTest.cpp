// The throttle's arithmetic at given instants: waits that grow, a lock-out
// that ends on time whatever is sent meanwhile, logins and addresses apart,
// sign-ons at once never holding each other up.
#include <gtest/gtest.h>

#include "SignOnThrottle.h"

using appserver::SignOnThrottle;
using namespace std::chrono_literals;

namespace {

const appserver::ThrottleSettings settings{.freeFailures = 2,
                                           .firstDelay = 1000ms,
                                           .maxDelay = 4000ms,
                                           .lockoutFailures = 6,
                                           .lockout = 60000ms,
                                           .maxTracked = 100};

TEST(SignOnThrottleTest, WaitsGrowThenLockOutAndTheLockOutEndsOnTime) {
    SignOnThrottle throttle(settings);
    const auto t0 = SignOnThrottle::Clock::now();
    // Each step: when (ms after t0), and whether an attempt of ana from one
    // address is let through; each one let through fails.
    struct Step {
        int at;
        bool allowed;
        int retryAfter;
        bool lockedOut;
    };
    const Step steps[] = {
        {0, true, 0, false},         {10, true, 0, false},     // two free failures
        {20, false, 990, false},     {1009, false, 1, false},  // the first wait, 1 s from the last
        {1010, true, 0, false},                                // third failure: the next waits 2 s
        {3000, false, 10, false},    {3010, true, 0, false},   // fourth: 4 s
        {7010, true, 0, false},                                // fifth: 4 s, the maximum
        {11010, true, 0, false},                               // sixth: locked out for 60 s
        {11011, false, 59999, true}, {40000, false, 31010, true}, {71009, false, 1, true},
        {71010, true, 0, false},     {71020, true, 0, false},  // afresh: two free failures again
        {71030, false, 990, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        const auto at = t0 + std::chrono::milliseconds(s.at);
        const auto v = throttle.admit("ana", "10.0.0.1", at);
        if (v.allowed) throttle.failed("ana", "10.0.0.1", at);
        EXPECT_EQ(v.allowed, s.allowed);
        EXPECT_EQ(v.retryAfter.count(), s.retryAfter);
        EXPECT_EQ(v.lockedOut, s.lockedOut);
        if (!v.allowed) {
            EXPECT_FALSE(v.detail.empty());
        }
    }
}

TEST(SignOnThrottleTest, CountsLoginsAndAddressesApartAndOnlyFailures) {
    SignOnThrottle throttle(settings);
    const auto t = SignOnThrottle::Clock::now();
    auto attempt = [&](const char* login, const char* address) {
        const bool allowed = throttle.admit(login, address, t).allowed;
        if (allowed) throttle.failed(login, address, t);
        return allowed;
    };
    // One address guessing several logins is stopped by its own count.
    EXPECT_TRUE(attempt("a1", "10.0.0.1"));
    EXPECT_TRUE(attempt("a2", "10.0.0.1"));
    EXPECT_FALSE(attempt("a3", "10.0.0.1"));
    EXPECT_TRUE(attempt("a3", "10.0.0.2"));
    // One login guessed from several addresses is stopped by its own.
    EXPECT_TRUE(attempt("bea", "10.0.1.1"));
    EXPECT_TRUE(attempt("bea", "10.0.1.2"));
    EXPECT_FALSE(attempt("bea", "10.0.1.3"));
    // Sign-ons under way at once hold nobody up; one that succeeds clears its login.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(throttle.admit("caro", "10.0.2.1", t).allowed);
    EXPECT_TRUE(attempt("caro", "10.0.2.2"));
    EXPECT_TRUE(attempt("caro", "10.0.2.3"));
    throttle.succeeded("caro");
    EXPECT_TRUE(attempt("caro", "10.0.2.4"));
    EXPECT_NE(throttle.describe("caro", "10.0.2.4", t).find("usuario: 1 fallos"), std::string::npos);
}

TEST(SignOnThrottleTest, RemembersAtMostTheConfiguredNumberOfRecords) {
    auto few = settings;
    few.maxTracked = 4;
    SignOnThrottle throttle(few);
    const auto t = SignOnThrottle::Clock::now();
    for (int i = 0; i < 2; ++i) throttle.failed("ana", "10.0.0.1", t);
    EXPECT_FALSE(throttle.admit("ana", "10.0.0.1", t).allowed);
    // Other failures push the oldest records out, and ana's count with them.
    for (int i = 0; i < 4; ++i) throttle.failed("otro" + std::to_string(i), "10.0.9." + std::to_string(i), t);
    EXPECT_TRUE(throttle.admit("ana", "10.0.0.1", t).allowed);
}

}  // namespace
