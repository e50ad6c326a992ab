// The check pool's count of free threads: a thread is free again before it
// sends its answer, so a sign-on sent the moment the answer arrives finds
// it free; while it checks, nothing more fits.
#include <gtest/gtest.h>

#include <future>

#include "PasswordCheckPool.h"

using appserver::PasswordCheckPool;
using namespace std::chrono_literals;

namespace {

const appserver::CheckPoolSettings oneAtATime{.threads = 1, .maxWaiting = 0, .maxWait = 5000ms};

PasswordCheckPool::Check nothingToAnswer() {
    return [] { return PasswordCheckPool::Job(); };
}

TEST(PasswordCheckPoolTest, AnAnswerFindsItsThreadFreeForTheNextCheck) {
    PasswordCheckPool pool(oneAtATime);
    std::promise<bool> next;
    // The answer stands for a client that signs on again at once.
    ASSERT_TRUE(pool.submit(
        [&] { return PasswordCheckPool::Job([&] { next.set_value(pool.submit(nothingToAnswer(), [] {})); }); }, [] {}));
    auto accepted = next.get_future();
    ASSERT_EQ(accepted.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(accepted.get());
}

TEST(PasswordCheckPoolTest, RefusesWhileEveryThreadChecksAndNoneMayWait) {
    PasswordCheckPool pool(oneAtATime);
    std::promise<void> started, release;
    auto released = release.get_future().share();
    ASSERT_TRUE(pool.submit(
        [&, released] {
            started.set_value();
            released.wait();
            return PasswordCheckPool::Job();
        },
        [] {}));
    started.get_future().wait();
    EXPECT_FALSE(pool.submit(nothingToAnswer(), [] {}));
    release.set_value();
}

}  // namespace
