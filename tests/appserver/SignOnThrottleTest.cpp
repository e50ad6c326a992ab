// The throttle's arithmetic at given instants, over its tables in a real
// SQLite database: waits that grow, a lock-out that ends on time whatever is
// sent meanwhile, logins and login-address pairs counted, an address held
// only to a rate of checks for its failing logins, sign-ons at once never
// holding each other up, and a bounded number of records.
#include <gtest/gtest.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "Database.h"
#include "SignOnThrottle.h"

using appserver::SignOnThrottle;
using namespace std::chrono_literals;

namespace {

const appserver::ThrottleSettings settings{.freeFailures = 2,
                                           .firstDelay = 1000ms,
                                           .maxDelay = 4000ms,
                                           .lockoutFailures = 6,
                                           .lockout = 60000ms,
                                           .maxTracked = 100,
                                           .addressChecksPerMinute = 1000};

// The start of a minute, so that no case here straddles two of the
// address's rate windows by chance.
SignOnThrottle::Clock::time_point minuteStart() {
    return std::chrono::floor<std::chrono::minutes>(SignOnThrottle::Clock::now());
}

class SignOnThrottleTest : public ::testing::Test {
protected:
    SignOnThrottleTest() : sql(soci::sqlite3, ":memory:") { appserver::migrate(sql); }

    // An attempt at `t`: whether it is let through; each one let through fails.
    bool attempt(SignOnThrottle& throttle, const std::string& login, const std::string& address,
                 SignOnThrottle::Clock::time_point t) {
        const bool allowed = throttle.admit(sql, login, address, t).allowed;
        if (allowed) throttle.failed(sql, login, address, t);
        return allowed;
    }

    soci::session sql;
};

TEST_F(SignOnThrottleTest, WaitsGrowThenLockOutAndTheLockOutEndsOnTime) {
    SignOnThrottle throttle(settings);
    const auto t0 = minuteStart();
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
        const auto v = throttle.admit(sql, "ana", "10.0.0.1", at);
        if (v.allowed) throttle.failed(sql, "ana", "10.0.0.1", at);
        EXPECT_EQ(v.allowed, s.allowed);
        EXPECT_EQ(v.retryAfter.count(), s.retryAfter);
        EXPECT_EQ(v.lockedOut, s.lockedOut);
        if (!v.allowed) {
            EXPECT_FALSE(v.detail.empty());
        }
    }
}

TEST_F(SignOnThrottleTest, CountsLoginsAndPairsButNeverAnAddressAlone) {
    SignOnThrottle throttle(settings);
    const auto t = minuteStart();
    // One address guessing many logins holds up none of the others.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(attempt(throttle, "x" + std::to_string(i / 2), "10.0.0.1", t));
    EXPECT_TRUE(throttle.admit(sql, "ana", "10.0.0.1", t).allowed);
    // One login guessed from several addresses is stopped by its own count.
    EXPECT_TRUE(attempt(throttle, "bea", "10.0.1.1", t));
    EXPECT_TRUE(attempt(throttle, "bea", "10.0.1.2", t));
    EXPECT_FALSE(attempt(throttle, "bea", "10.0.1.3", t));
    // Sign-ons under way at once hold nobody up.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(throttle.admit(sql, "caro", "10.0.2.1", t).allowed);
    // A success clears the login and its own pair, not the pair of another address.
    EXPECT_TRUE(attempt(throttle, "caro", "10.0.2.2", t));
    EXPECT_TRUE(attempt(throttle, "caro", "10.0.2.2", t));
    throttle.succeeded(sql, "caro", "10.0.2.3");
    EXPECT_TRUE(attempt(throttle, "caro", "10.0.2.3", t));
    EXPECT_NE(throttle.describe(sql, "caro", "10.0.2.3", t).find("usuario: 1 fallos"), std::string::npos);
    const auto v = throttle.admit(sql, "caro", "10.0.2.2", t);
    EXPECT_FALSE(v.allowed);
    EXPECT_NE(v.detail.find("usuario desde la dirección en espera"), std::string::npos) << v.detail;
}

TEST_F(SignOnThrottleTest, HoldsAnAddressToItsRateOnlyForLoginsFailingFromIt) {
    auto strict = settings;
    strict.addressChecksPerMinute = 3;
    SignOnThrottle throttle(strict);
    const auto t = minuteStart() + 10s;
    EXPECT_TRUE(attempt(throttle, "x1", "10.0.0.1", t));
    EXPECT_TRUE(attempt(throttle, "x2", "10.0.0.1", t));
    EXPECT_TRUE(attempt(throttle, "x3", "10.0.0.1", t));
    const auto refused = throttle.admit(sql, "x1", "10.0.0.1", t);
    EXPECT_FALSE(refused.allowed);
    EXPECT_FALSE(refused.lockedOut);
    EXPECT_EQ(refused.retryAfter, 50s);  // the end of the minute
    EXPECT_NE(refused.detail.find("dirección con 3 comprobaciones"), std::string::npos) << refused.detail;
    // Logins not failing from there go on being checked, however many.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(throttle.admit(sql, "usuario" + std::to_string(i), "10.0.0.1", t).allowed);
    // The failing login from elsewhere, and from there in the next minute.
    EXPECT_TRUE(throttle.admit(sql, "x1", "10.0.0.2", t).allowed);
    EXPECT_TRUE(throttle.admit(sql, "x1", "10.0.0.1", t + 50s).allowed);
}

TEST_F(SignOnThrottleTest, RemembersAtMostTheConfiguredNumberOfRecords) {
    auto few = settings;
    few.maxTracked = 4;
    SignOnThrottle throttle(few);
    const auto t = minuteStart();
    for (int i = 0; i < 2; ++i) throttle.failed(sql, "ana", "10.0.0.1", t);
    EXPECT_FALSE(throttle.admit(sql, "ana", "10.0.0.1", t).allowed);
    // Later failures push the oldest records out, and ana's counts with them;
    // the bound is checked now and then, not on every failure.
    for (int i = 1; i <= 200; ++i)
        throttle.failed(sql, "otro" + std::to_string(i), "10.0.9.1", t + std::chrono::milliseconds(i));
    EXPECT_TRUE(throttle.admit(sql, "ana", "10.0.0.1", t + 201ms).allowed);
    int kept = 0;
    sql << "SELECT COUNT(*) FROM sign_on_failures", soci::into(kept);
    EXPECT_LE(kept, 4 + 2 * 64);
    EXPECT_LT(kept, 2 * 200);
}

}  // namespace
