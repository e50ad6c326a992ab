// The server's caps on open connections over real HTTP: thousands of idle
// connections leave a signed-on client served, and at a cap the connection
// idle the longest makes room for a new one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Raises this process's descriptor limit to at least `wanted`; false when
// the hard limit does not allow it.
bool raiseDescriptorLimit(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= wanted) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A connection that sends nothing until asked, from a loopback address.
class IdleConnection {
public:
    IdleConnection(net::io_context& ioc, unsigned short port, const std::string& from) : socket_(ioc) {
        socket_.open(tcp::v4());
        socket_.bind(tcp::endpoint(net::ip::make_address(from), 0));
        socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    }
    // The answer to GET `target`, or what was read until the server closed.
    std::string health() { return get("/health"); }
    std::string get(const std::string& target) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        auto& ioc = static_cast<net::io_context&>(socket_.get_executor().context());
        runToEnd(ioc, socket_, [&](auto done) { net::async_write(socket_, net::buffer(request), done); });
        std::string answer;
        runToEnd(ioc, socket_, [&](auto done) { net::async_read(socket_, net::dynamic_buffer(answer), done); });
        return answer;
    }

private:
    tcp::socket socket_;
};

bool served(const std::string& answer) { return answer.rfind("HTTP/1.1 200", 0) == 0; }

TEST(ConnectionTest, FiveThousandIdleConnectionsLeaveASignedOnClientServed) {
    constexpr int idle = 5000;
    if (!raiseDescriptorLimit(2 * idle + 2000))
        GTEST_SKIP() << "the descriptor limit cannot be raised to " << 2 * idle + 2000 << " (ulimit -Hn)";
    TestServer server;
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    const std::string token = client.signOn("ana", "clave-ana", 1);

    // From five addresses, each below the cap one address may hold.
    net::io_context ioc;
    std::vector<std::unique_ptr<IdleConnection>> held;
    for (int i = 0; i < idle; ++i)
        held.push_back(std::make_unique<IdleConnection>(ioc, server.port(), "127.0.0." + std::to_string(2 + i % 5)));

    EXPECT_EQ(client.infoBase(token, 1, "20240101", "20240131").status, 200);
    TestClient late(server.port());
    EXPECT_EQ(late.signOnReply("ana", "clave-ana", 1).status, 200);
    // None of the held ones was closed to make room.
    EXPECT_TRUE(served(held.front()->health()));
    EXPECT_TRUE(served(held.back()->health()));
}

appserver::HttpResponse ok(unsigned version) {
    appserver::HttpResponse res{boost::beast::http::status::ok, version};
    res.body() = "{}";
    res.prepare_payload();
    return res;
}

// Answers to requests for /held, kept until `answerAll`: a connection waits
// for them busy, without holding a thread of the server.
class HeldAnswers {
public:
    void keep(std::function<void(appserver::HttpResponse)> respond) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(respond));
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }
    void answerAll() {
        std::vector<std::function<void(appserver::HttpResponse)>> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(pending_);
        }
        for (auto& respond : due) respond(ok(11));
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void(appserver::HttpResponse)>> pending_;
};

// An HttpServer with small caps, serving on a thread.
class CappedServer {
public:
    CappedServer(std::size_t all, std::size_t perAddress, HeldAnswers* held = nullptr)
        : server_(options(all, perAddress), appserver::HttpServer::Handler([held](const appserver::HttpRequest& req,
                                                                                  appserver::Exchange exchange) {
                      if (req.target() == "/held" && held) return held->keep(std::move(exchange.respond));
                      exchange.respond(ok(req.version()));
                  })) {
        std::promise<void> done;
        stopped_ = done.get_future();
        thread_ = std::thread([this, done = std::move(done)]() mutable {
            server_.run();
            done.set_value();
        });
    }
    ~CappedServer() {
        server_.stop();
        joinBounded(thread_, stopped_);
    }
    unsigned short port() const { return server_.port(); }

private:
    static appserver::HttpServerOptions options(std::size_t all, std::size_t perAddress) {
        appserver::HttpServerOptions o;
        o.threads = 2;
        o.readTimeout = o.writeTimeout = std::chrono::seconds(20);
        o.maxConnections = all;
        o.maxConnectionsPerAddress = perAddress;
        return o;
    }

    appserver::HttpServer server_;
    std::thread thread_;
    std::future<void> stopped_;
};

// Opens connections from `from`, one after another, each given time to be
// accepted so that their order of idleness is the order of opening.
std::vector<std::unique_ptr<IdleConnection>> open(net::io_context& ioc, unsigned short port,
                                                  const std::vector<std::string>& from) {
    std::vector<std::unique_ptr<IdleConnection>> opened;
    for (const auto& address : from) {
        opened.push_back(std::make_unique<IdleConnection>(ioc, port, address));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return opened;
}

TEST(ConnectionTest, AtACapTheConnectionIdleTheLongestMakesRoom) {
    const struct {
        const char* name;
        std::vector<std::string> first;  // opened and left idle, in this order
        std::string next;                // one more, over a cap
    } cases[] = {
        {"the address's cap", {"127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3"}, "127.0.0.3"},
        {"the server's cap", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, "127.0.0.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CappedServer server(5, 3);
        net::io_context ioc;
        auto connections = open(ioc, server.port(), c.first);
        IdleConnection next(ioc, server.port(), c.next);
        EXPECT_TRUE(served(next.health()));
        // The oldest the cap counts was closed; the one before it in the
        // first case, of another address, was not.
        const std::size_t oldest = std::string(c.name) == "the address's cap" ? 1 : 0;
        for (std::size_t i = 0; i < connections.size(); ++i)
            EXPECT_EQ(served(connections[i]->health()), i != oldest) << "connection " << i;
    }
}

TEST(ConnectionTest, AtACapWithNoneIdleTheNewConnectionIsClosedAndTheBusyOnesAnswered) {
    HeldAnswers held;
    CappedServer server(2, 2, &held);
    std::vector<std::future<std::string>> busy;
    for (int i = 0; i < 2; ++i)
        busy.push_back(std::async(std::launch::async, [&server] {
            net::io_context ioc;
            return IdleConnection(ioc, server.port(), "127.0.0.2").get("/held");
        }));
    for (int i = 0; i < 3000 && held.count() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(held.count(), 2u);
    net::io_context ioc;
    IdleConnection over(ioc, server.port(), "127.0.0.3");
    EXPECT_FALSE(served(over.health()));
    held.answerAll();
    for (auto& answer : busy) EXPECT_TRUE(served(answer.get()));
}

}  // namespace
