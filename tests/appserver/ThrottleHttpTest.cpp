// Sign-on under pressure over real HTTP: waits that grow after failed
// sign-ons, a lock-out that ends, logins counted across addresses, an
// address held only to a rate of checks, counts shared by the servers on
// one database, and at most the configured password checks at once, the
// rest turned away busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

void pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// The waits are seconds long so that a slow password check (under load)
// cannot eat them: each refusal comes at once, each pause is the wait the
// server named.
TEST(ThrottleHttpTest, FailedSignOnsWaitLongerEachTimeAndTheLockOutEnds) {
    TestServer server(
        {.throttle = {
             .freeFailures = 2, .firstDelay = 1000ms, .maxDelay = 10000ms, .lockoutFailures = 5, .lockout = 3000ms}});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    auto wrong = [&] { return client.signOnReply("ana", "otra", 1).status; };
    // An attempt with the right password, refused with 429: the seconds it names.
    auto refusedFor = [&](const char* says) {
        const Reply r = client.signOnReply("ana", "clave-ana", 1);
        EXPECT_EQ(r.status, 429) << r.raw;
        const std::string text = r.body.value("error", "");
        EXPECT_NE(text.find(says), std::string::npos) << text;
        const auto at = text.find("espere ");
        return at == std::string::npos ? 0 : std::stoi(text.substr(at + 7));
    };
    auto pauseFor = [](int seconds) { pause(std::chrono::milliseconds(seconds * 1000 + 100)); };

    EXPECT_EQ(wrong(), 401);
    EXPECT_EQ(wrong(), 401);
    const int first = refusedFor("Demasiados intentos fallidos");  // even with the right password
    EXPECT_EQ(first, 1);
    pauseFor(first);
    EXPECT_EQ(wrong(), 401);  // the third failure: the next waits 2 s
    const int second = refusedFor("Demasiados intentos fallidos");
    EXPECT_EQ(second, 2);
    pauseFor(second);
    EXPECT_EQ(wrong(), 401);  // the fourth: 4 s
    const int third = refusedFor("Demasiados intentos fallidos");
    EXPECT_EQ(third, 4);
    pauseFor(third);
    EXPECT_EQ(wrong(), 401);  // the fifth: locked out for 3 s
    EXPECT_EQ(refusedFor("bloqueado"), 3);
    pause(1000ms);
    refusedFor("bloqueado");  // attempts during a lock-out do not lengthen it
    pause(2200ms);
    const Reply after = client.signOnReply("ana", "clave-ana", 1);
    EXPECT_EQ(after.status, 200) << after.raw;

    const std::string log = server.log();
    EXPECT_TRUE(logLinesValid(log));
    EXPECT_NE(log.find("usuario bloqueado"), std::string::npos);
}

// The office behind one address: a flood of wrong sign-ons from there (one
// user's typos, or anyone reaching the port) is held to the address's rate
// of checks, and another login's right password from there signs on at once.
TEST(ThrottleHttpTest, AFloodOfWrongSignOnsFromOneAddressKeepsOutNoOtherLogin) {
    TestServer server(
        {.throttle = {.freeFailures = 3, .firstDelay = 60000ms, .maxDelay = 60000ms, .addressChecksPerMinute = 20}});
    server.addUser("ana", "clave-ana", {1});
    server.addUser("bea", "clave-bea", {1});
    auto from = [&](const char* address) {
        auto c = std::make_unique<TestClient>(server.port());
        c->sourceAddress = address;
        return c;
    };
    // Four clients, each guessing eight logins in turn, four rounds.
    std::atomic<int> wrong{0}, refused{0}, other{0};
    std::vector<std::thread> flood;
    for (int k = 0; k < 4; ++k)
        flood.emplace_back([&, k] {
            auto client = from("127.0.0.2");
            for (int round = 0; round < 4; ++round)
                for (int i = 0; i < 8; ++i) {
                    const int status = client->signOnReply("x" + std::to_string(k * 8 + i), "mala", 1).status;
                    status == 401 ? ++wrong : status == 429 ? ++refused : ++other;
                }
        });
    for (auto& t : flood) t.join();
    const auto floodEnd = std::chrono::steady_clock::now();
    const Reply bea = from("127.0.0.2")->signOnReply("bea", "clave-bea", 1);
    const auto took = std::chrono::steady_clock::now() - floodEnd;
    // Served at once, not after a wait or a lock-out of the address: the
    // status says so; how long it took is for whoever reads the log.
    EXPECT_EQ(bea.status, 200) << bea.raw;
    std::printf("[ medido ] sign-on after the flood: %.0f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_EQ(other, 0);
    EXPECT_GE(refused, 1);  // past the rate, the failing logins wait for the next minute
    EXPECT_EQ(wrong + refused, 128);
    EXPECT_NE(server.log().find("comprobaciones en este minuto"), std::string::npos);
    // A failing login of the flood is still checked from another address.
    EXPECT_EQ(from("127.0.0.3")->signOnReply("x0", "mala", 1).status, 401);

    // One login guessed from several addresses is stopped by its own count.
    EXPECT_EQ(from("127.0.0.4")->signOnReply("ana", "a", 1).status, 401);
    EXPECT_EQ(from("127.0.0.5")->signOnReply("ana", "b", 1).status, 401);
    EXPECT_EQ(from("127.0.0.5")->signOnReply("ana", "c", 1).status, 401);
    const Reply r = from("127.0.0.6")->signOnReply("ana", "clave-ana", 1);
    EXPECT_EQ(r.status, 429);
    EXPECT_FALSE(r.body.value("error", "").empty());
    const json line = logLine(server.log(), r.body.value("id", ""));
    EXPECT_NE(line.value("detail", "").find("usuario en espera"), std::string::npos) << line.dump();
    EXPECT_EQ(line.at("peer"), "127.0.0.6");
}

// Two servers on one database, as behind a balancer: the failures counted
// by one hold on the other, and a success on either clears them for both.
TEST(ThrottleHttpTest, ServersOnOneDatabaseShareTheCounts) {
    TestServer server({.throttle = {.freeFailures = 2, .firstDelay = 60000ms, .maxDelay = 60000ms}});
    server.addUser("ana", "clave-ana", {1});
    server.addUser("bea", "clave-bea", {1});
    ServerInstance other(server.config());
    TestClient one(server.port()), two(other.port());
    EXPECT_EQ(one.signOnReply("ana", "mala", 1).status, 401);
    EXPECT_EQ(two.signOnReply("ana", "mala", 1).status, 401);
    EXPECT_EQ(one.signOnReply("ana", "clave-ana", 1).status, 429);
    EXPECT_EQ(two.signOnReply("ana", "clave-ana", 1).status, 429);

    EXPECT_EQ(one.signOnReply("bea", "mala", 1).status, 401);
    EXPECT_EQ(two.signOnReply("bea", "clave-bea", 1).status, 200);
    EXPECT_EQ(one.signOnReply("bea", "mala", 1).status, 401);
    EXPECT_EQ(two.signOnReply("bea", "mala", 1).status, 401);  // two again, not three
    EXPECT_EQ(one.signOnReply("bea", "clave-bea", 1).status, 429);
}

TEST(ThrottleHttpTest, ChecksAtMostTheConfiguredPasswordsAtOnceAndTurnsTheRestAwayBusy) {
    // The throttle as strict as can be: sign-ons at once are no failures.
    TestServer server(
        {.throttle = {.freeFailures = 1, .lockoutFailures = 2}, .passwordChecks = {.threads = 1, .maxWaiting = 0}});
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
    EXPECT_GE(busy, 1);   // eight checks of about 80 ms each, one at a time, none may wait
    EXPECT_EQ(other, 0);  // none throttled
    EXPECT_EQ(TestClient(server.port()).signOnReply("ana", "clave-ana", 1).status, 200);
    EXPECT_TRUE(logLinesValid(server.log()));
}

TEST(ThrottleHttpTest, SignOnsOfOneUserAtOnceAreNeverThrottled) {
    TestServer server({.throttle = {.freeFailures = 1, .lockoutFailures = 2}});
    server.addUser("ana", "clave-ana", {1});
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] { ok += TestClient(server.port()).signOnReply("ana", "clave-ana", 1).status == 200; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 6);
}

}  // namespace
