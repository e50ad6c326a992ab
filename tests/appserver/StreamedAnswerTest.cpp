// Streamed provider answers and work off the connections' threads, over
// real HTTP on the engine of this run: readers that never read, a query
// that fails as it starts, a query that takes long.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <sstream>
#include <thread>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;
namespace fs = std::filesystem;
namespace net = boost::asio;

namespace {

// The descriptors this process holds: the server runs in it.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Waits (bounded) until the descriptors are down to `level`; gives the last count.
std::size_t descriptorsBackTo(std::size_t level, std::chrono::seconds limit = std::chrono::seconds(40)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::size_t now = openDescriptors();
    while (now > level && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = openDescriptors();
    }
    return now;
}

// A client that asks for the index rows and never reads the answer, with a
// small receive buffer so that the answer stops at the server's socket.
class StalledReader {
public:
    StalledReader(unsigned short port, const std::string& token) : socket_(ioc_) {
        socket_.open(net::ip::tcp::v4());
        socket_.set_option(net::socket_base::receive_buffer_size(4096));
        socket_.connect({net::ip::make_address("127.0.0.1"), port});
        const std::string body = json{{"params", params(1, "20240101", "20241231")}}.dump();
        const std::string request =
            "POST /VGnGpiob.VGnGpiobDmr/providers/SPrvdrInfoBase HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\nAuthorization: Bearer " +
            token +
            "\r\nX-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\n"
            "X-Company: 1\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        net::write(socket_, net::buffer(request));
    }

private:
    net::io_context ioc_;
    net::ip::tcp::socket socket_;
};

std::string signOn(TestServer& server, const std::string& login) {
    server.addUser(login, "clave-" + login, {1});
    return TestClient(server.port()).signOn(login, "clave-" + login, 1);
}

// What a client that is not stalled asks meanwhile: every one is answered.
void expectOthersServed(TestServer& server, const std::string& token) {
    TestClient client(server.port());
    EXPECT_EQ(client.provider(token, 1, "SPrvdrGnInfoEmpty", params(1, "20240101", "20241231")).status, 200);
    EXPECT_EQ(client.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1})).status, 200);
}

// Eighty readers that never read: the answers that got a connection stop
// at the socket, the rest are told the server is busy; everyone else is
// served meanwhile, and after the write time-out the connections and their
// descriptors come back, burst after burst.
TEST(StreamedAnswerTest, StalledReadersAreEndedAndOthersServed) {
    // About 7 MB of rows, more than the sockets on either side hold.
    TestServer server({.seedDocuments = 20000, .seedFiles = false, .writeTimeout = std::chrono::seconds(2)});
    const std::string token = signOn(server, "ana");
    ASSERT_EQ(TestClient(server.port()).infoBase(token, 1, "20240101", "20241231").body.at("rows").size(), 20000u);
    const std::size_t before = openDescriptors();
    std::vector<std::size_t> after;
    for (int burst = 0; burst < 2; ++burst) {
        {
            std::vector<std::unique_ptr<StalledReader>> stalled;
            for (int i = 0; i < 80; ++i) stalled.push_back(std::make_unique<StalledReader>(server.port(), token));
            expectOthersServed(server, token);
            // Past the write time-out (and the lease waits before it) the
            // stalled answers have ended.
            std::this_thread::sleep_for(std::chrono::seconds(6));
            expectOthersServed(server, token);
        }
        // Each stream connection the pool opened may stay open: the level
        // rises at most by those, and no further at the next burst.
        after.push_back(descriptorsBackTo(burst == 0 ? before + 3 * 16 : after.front()));
    }
    EXPECT_LE(after[0], before + 3 * 16);
    EXPECT_LE(after[1], after[0]);
    const Reply whole = TestClient(server.port()).infoBase(token, 1, "20240101", "20241231");
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.at("rows").size(), 20000u);
    // Each stalled request was answered (its rows, or busy when no
    // connection came free in time) and logged.
    std::istringstream lines(server.log());
    int streamed = 0;
    for (std::string line; std::getline(lines, line);) {
        const json entry = json::parse(line, nullptr, false);
        if (!entry.is_object() || entry.value("route", "").find("SPrvdrInfoBase") == std::string::npos) continue;
        ++streamed;
        const int status = entry.value("status", 0);
        EXPECT_TRUE(status == 200 || status == 503) << line;
    }
    EXPECT_EQ(streamed, 2 + 2 * 80);
}

// A query that fails as it starts leaves no connection behind, open or in
// a transaction: rounds of failures leave the descriptors and sessions as
// they were, and once the table is back the rows are served.
TEST(StreamedAnswerTest, AFailingQueryStartLeavesNothingBehind) {
    TestServer server({.seedDocuments = 40});
    const std::string token = signOn(server, "ana");
    TestClient client(server.port());
    ASSERT_EQ(client.infoBase(token, 1, "20240101", "20241231").status, 200);
    server.sql() << "ALTER TABLE documents RENAME TO documents_away";
    std::vector<std::size_t> levels;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            const Reply r = client.infoBase(token, 1, "20240101", "20241231");
            EXPECT_EQ(r.status, 500) << r.raw;
            EXPECT_TRUE(r.body.is_object()) << r.raw;
        }
        levels.push_back(openDescriptors());
    }
    EXPECT_EQ(levels[1], levels[0]);
    EXPECT_EQ(levels[2], levels[0]);
    if (server.postgres()) {
        int inTransaction = -1;
        server.sql() << "SELECT count(*) FROM pg_stat_activity WHERE application_name = :a"
                        " AND state LIKE 'idle in transaction%'",
            soci::use(server.applicationName()), soci::into(inTransaction);
        EXPECT_EQ(inTransaction, 0);
    }
    server.sql() << "ALTER TABLE documents_away RENAME TO documents";
    const Reply back = client.infoBase(token, 1, "20240101", "20241231");
    ASSERT_EQ(back.status, 200) << back.raw;
    EXPECT_EQ(back.body.at("rows").size(), 40u);
}

// The index rows made slow (the documents behind a view that takes
// seconds to start), on a server with one connection thread: a client
// arriving after the slow request is answered before it.
TEST(StreamedAnswerTest, ASlowQueryHoldsUpNoOtherClientOfItsThread) {
    TestServer server({.seedDocuments = 40, .threads = 1});
    const std::string token = signOn(server, "ana");
    server.sql() << "ALTER TABLE documents RENAME TO documents_base";
    if (server.postgres())
        server.sql() << "CREATE VIEW documents AS SELECT d.* FROM documents_base d CROSS JOIN (SELECT pg_sleep(3)) s";
    else
        server.sql() << "CREATE VIEW documents AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
                        " WHERE x < 20000000) SELECT d.* FROM documents_base d WHERE (SELECT max(x) FROM c) > 0";
    std::atomic<bool> slowDone{false};
    std::promise<void> finished;
    std::future<void> finishedFuture = finished.get_future();
    std::thread slow([&] {
        const Reply r = TestClient(server.port()).infoBase(token, 1, "20240101", "20241231");
        slowDone = true;
        EXPECT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.body.at("rows").size(), 40u);
        finished.set_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the slow one is under way
    TestClient other(server.port());
    EXPECT_EQ(other.provider(token, 1, "SPrvdrGnInfoEmpty", params(1, "20240101", "20241231")).status, 200);
    EXPECT_EQ(other.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1})).status, 200);
    EXPECT_FALSE(slowDone) << "the other client waited for the slow query";
    joinBounded(slow, finishedFuture, std::chrono::seconds(60));
}

}  // namespace
