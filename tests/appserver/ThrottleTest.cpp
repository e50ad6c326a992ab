// Sign-on under pressure over real HTTP: waits that grow after failed
// sign-ons, a lock-out that ends, logins and addresses counted apart, and
// at most the configured password checks at once, the rest turned away busy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

void pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

TEST(ThrottleTest, FailedSignOnsWaitLongerEachTimeAndTheLockOutEnds) {
    TestServer server({.throttle = {.freeFailures = 2, .firstDelay = 300ms, .maxDelay = 10000ms,
                                    .lockoutFailures = 5, .lockout = 1500ms}});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    auto wrong = [&] { return client.signOnReply("ana", "otra", 1); };
    auto right = [&] { return client.signOnReply("ana", "clave-ana", 1); };

    EXPECT_EQ(wrong().status, 401);
    EXPECT_EQ(wrong().status, 401);
    const Reply waiting = right();  // must wait 300 ms, even with the right password
    EXPECT_EQ(waiting.status, 429);
    EXPECT_NE(waiting.body.value("error", "").find("espere"), std::string::npos) << waiting.raw;
    pause(350ms);
    EXPECT_EQ(wrong().status, 401);  // the third: the next waits 600 ms
    pause(350ms);
    EXPECT_EQ(right().status, 429);  // 350 ms were enough before, not now
    pause(350ms);
    EXPECT_EQ(wrong().status, 401);  // the fourth: 1200 ms
    pause(1250ms);
    EXPECT_EQ(wrong().status, 401);  // the fifth: locked out for 1500 ms
    const Reply locked = right();
    EXPECT_EQ(locked.status, 429);
    EXPECT_NE(locked.body.value("error", "").find("bloqueado"), std::string::npos) << locked.raw;
    pause(1000ms);
    EXPECT_EQ(right().status, 429);  // attempts during a lock-out do not lengthen it
    pause(600ms);
    const Reply after = right();
    EXPECT_EQ(after.status, 200) << after.raw;

    const std::string log = server.log();
    EXPECT_TRUE(logLinesValid(log));
    EXPECT_NE(log.find("usuario bloqueado"), std::string::npos);
    EXPECT_NE(log.find("\"status\":429"), std::string::npos);
}

TEST(ThrottleTest, CountsFailuresPerAddressAcrossLoginsAndPerLoginAcrossAddresses) {
    TestServer server({.throttle = {.freeFailures = 2, .firstDelay = 60000ms, .maxDelay = 60000ms}});
    server.addUser("ana", "clave-ana", {1});
    server.addUser("bea", "clave-bea", {1});
    auto from = [&](const char* address) {
        auto c = std::make_unique<TestClient>(server.port());
        c->sourceAddress = address;
        return c;
    };
    // One address guessing at several logins.
    auto guesser = from("127.0.0.2");
    EXPECT_EQ(guesser->signOnReply("x1", "a", 1).status, 401);
    EXPECT_EQ(guesser->signOnReply("x2", "a", 1).status, 401);
    EXPECT_EQ(guesser->signOnReply("ana", "clave-ana", 1).status, 429);
    EXPECT_EQ(from("127.0.0.3")->signOnReply("ana", "clave-ana", 1).status, 200);
    // One login guessed from several addresses.
    EXPECT_EQ(from("127.0.0.4")->signOnReply("bea", "a", 1).status, 401);
    EXPECT_EQ(from("127.0.0.5")->signOnReply("bea", "b", 1).status, 401);
    const Reply r = from("127.0.0.6")->signOnReply("bea", "clave-bea", 1);
    EXPECT_EQ(r.status, 429);
    EXPECT_FALSE(r.body.value("error", "").empty());
    const json line = logLine(server.log(), r.body.value("id", ""));
    EXPECT_NE(line.value("detail", "").find("usuario en espera"), std::string::npos) << line.dump();
    EXPECT_EQ(line.at("peer"), "127.0.0.6");
}

TEST(ThrottleTest, ChecksAtMostTheConfiguredPasswordsAtOnceAndTurnsTheRestAwayBusy) {
    TestServer server({.passwordChecks = {.threads = 1, .maxWaiting = 0}});
    server.addUser("ana", "clave-ana", {1});
    constexpr int clients = 8;
    std::vector<std::unique_ptr<TestClient>> connected;
    for (int i = 0; i < clients; ++i) {
        connected.push_back(std::make_unique<TestClient>(server.port()));
        connected.back()->request("GET", "/health", "");  // connected before the burst
    }
    std::atomic<int> ready{0}, ok{0}, busy{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < clients) std::this_thread::yield();
            const Reply r = connected[i]->signOnReply("ana", "clave-ana", 1);
            if (r.status == 200) ++ok;
            else if (r.status == 503 && r.body.value("error", "").find("Servidor ocupado") != std::string::npos) ++busy;
            else ++other;
        });
    for (auto& t : threads) t.join();
    EXPECT_GE(ok, 1);
    EXPECT_GE(busy, 1);  // eight checks of about 80 ms each, one at a time, none may wait
    EXPECT_EQ(other, 0);
    EXPECT_EQ(TestClient(server.port()).signOnReply("ana", "clave-ana", 1).status, 200);
    EXPECT_TRUE(logLinesValid(server.log()));
}

}  // namespace
