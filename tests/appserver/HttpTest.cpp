// The HTTP layer: refusals that must not disturb the server, keep-alive,
// TLS and the graceful stop.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// The three refusals come one after another on a single server, and the last requests go through
// the client that sent the first two, so damage left by any refusal would show up there.
TEST(HttpTest, RefusesMalformedAndOversizedRequestsAndKeepsServing) {
    // The small limit lets an 8192-character filler go over it, and its digits can then be looked
    // for in the error text.
    TestServer server({.maxBodyBytes = 4096});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    const std::string token = client.signOn("ana", "clave-ana", 1);

    // The inner array is closed, but the outer array and the object are not, so the text ends
    // before the JSON does.
    const Reply broken = client.post("methods/Generic", token, 1, "{\"args\": [[\"VeriFyPathOnDataBase\", 1]");
    EXPECT_EQ(broken.status, 400);
    EXPECT_NE(broken.body.value("error", "").find("JSON"), std::string::npos);

    // This body is well-formed JSON, so its syntax cannot be what gets it refused. The filler
    // alone is twice the 4096-byte limit.
    const std::string big = R"({"args": [["CleanFilesOnTargetPath", ")" + std::string(8192, 'x') + R"("], null]})";
    const Reply oversized = client.post("methods/Generic", token, 1, big);
    EXPECT_EQ(oversized.status, 400);
    EXPECT_NE(oversized.body.value("error", "").find("4096"), std::string::npos) << oversized.raw;

    // A request that is not HTTP at all, on a raw socket.
    {
        net::io_context ioc;
        beast::tcp_stream raw(ioc);
        const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), server.port());
        runOrThrow(ioc, raw, [&](auto done) { raw.async_connect(endpoint, done); });
        // The blank line ends the header block, so the server has no reason to wait for more bytes
        // before it judges the request line.
        const std::string garbage = "ESTO NO ES HTTP\r\n\r\n";
        runOrThrow(ioc, raw, [&](auto done) { net::async_write(raw, net::buffer(garbage), done); });
        // async_read_some fills storage that already exists, so the string is given its size first
        // and cut to the bytes received afterwards.
        std::string answer(512, '\0');
        std::size_t got = 0;
        // The byte count is kept through a reference, because the result of runToEnd is not used
        // here. If nothing arrives, got leaves an empty answer and the prefix check fails.
        runToEnd(ioc, raw, [&](auto done) {
            raw.async_read_some(net::buffer(answer), [&got, done](beast::error_code ec, std::size_t n) {
                got = n;
                done(ec, n);
            });
        });
        answer.resize(got);
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test: 0 means the answer begins with the 400 status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    }

    EXPECT_EQ(client.request("GET", "/health", "").body, json({{"status", "ok"}}));
    const Reply ok = client.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body.at("result"), 0);
}

TEST(HttpTest, KeepsOneConnectionAliveAcrossRequests) {
    TestServer server;
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    const std::string token = client.signOn("ana", "clave-ana", 1);
    // ASSERT ends the test at the first failed query, so a broken connection does not give twenty
    // copies of the same failure.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(client.infoBase(token, 1, "20240101", "20240131").status, 200);
    // The sign-on counts too: it and the twenty queries must all have gone over one connection.
    EXPECT_EQ(client.connections(), 1);
}

TEST(HttpTest, ServesOverTlsWhenACertificateIsConfigured) {
    TestServer server({.tls = true});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port(), true);
    const std::string token = client.signOn("ana", "clave-ana", 1);
    const Reply r = client.infoBase(token, 1, "20240101", "20241231");
    EXPECT_EQ(r.status, 200);
    // The year-long range brings back 400 rows, so a body of some size crosses the encrypted
    // stream and not just a short status.
    EXPECT_EQ(r.body.at("rows").size(), 400u);

    // This client speaks plain HTTP to the TLS port. The kind of exception is left open, since the
    // failure may show as a closed connection or as bytes that are not HTTP.
    TestClient plain(server.port());
    EXPECT_ANY_THROW(plain.request("GET", "/health", ""));
}

// A raw keep-alive connection, to see what the server does to the socket.
class RawConnection {
public:
    // Connects at once and throws if that fails, so an object that exists has had a connection.
    // StopsWhileConnectionsComeAndGo relies on the throw to see refusals.
    explicit RawConnection(unsigned short port) : stream_(ioc_) {
        const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
        runOrThrow(ioc_, stream_, [&](auto done) { stream_.async_connect(endpoint, done); });
    }
    // Sends one HTTP/1.1 request (11 is Beast's form of 1.1) and waits for the whole answer. A
    // failed write or read throws, while readEnd hands the error back as a value.
    http::response<http::string_body> get(const std::string& target) {
        http::request<http::string_body> req{http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.keep_alive(true);
        runOrThrow(ioc_, stream_, [&](auto done) { http::async_write(stream_, req, done); });
        http::response<http::string_body> res;
        runOrThrow(ioc_, stream_, [&](auto done) { http::async_read(stream_, buffer_, res, done); });
        return res;
    }
    // What the next read gives: end_of_stream once the server closed.
    beast::error_code readEnd() {
        http::response<http::string_body> res;
        // The error is returned and not thrown, so a test can compare it with the exact code it
        // expects.
        return runToEnd(ioc_, stream_, [&](auto done) { http::async_read(stream_, buffer_, res, done); });
    }

private:
    // Must stay declared before stream_, which is built from it and has to be destroyed first.
    net::io_context ioc_;
    beast::tcp_stream stream_;
    // Kept between calls because a read may take in bytes past the end of one response, and these
    // belong to the next read on the same connection.
    beast::flat_buffer buffer_;
};

// Holds requests to /held until opened.
class Gate {
public:
    // Counts the caller in, wakes waitInside, then blocks until the gate opens. Waiting releases
    // the mutex, so other callers can still enter and open() can run. After 30 seconds it goes on
    // regardless, so a failed test cannot hang a server thread for good.
    void pass() {
        std::unique_lock lock(mutex_);
        // Counts arrivals and never goes down, so waitInside(1) stays true after the request has
        // left.
        ++inside_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }
    // Returns false if fewer than n callers arrived within 30 seconds.
    bool waitInside(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return inside_ >= n; });
    }
    // There is no way to close the gate again: once it is open, later calls to pass() return
    // without waiting.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        // notify_all and not notify_one, because callers of pass() and of waitInside() wait on the
        // same condition variable with different predicates.
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool open_ = false;
};

// An HttpServer serving on a thread; stopped and joined (bounded) at the end.
class RunningServer {
public:
    // The handler keeps a reference to the gate, so the gate must outlive this object; the tests
    // declare it first for that reason. Only /held waits there, and any other target is answered
    // 200 with an empty JSON object straight away.
    explicit RunningServer(Gate& gate)
        : gate_(gate), server_(options(), [&gate](const appserver::HttpRequest& req) {
              if (req.target() == "/held") gate.pass();
              appserver::HttpResponse res{http::status::ok, req.version()};
              res.body() = "{}";
              // Sets Content-Length from the body, so it has to come after the body is filled in.
              // Without a length the client could not tell where the answer ends on a connection
              // that stays open.
              res.prepare_payload();
              return res;
          }) {
        std::promise<void> done;
        stopped_ = done.get_future();
        // The promise is moved into the thread's lambda, which must be mutable to fulfil it. It is
        // fulfilled only after run() returns, so a ready stopped_ means that serving has ended.
        // The lambda also holds this, so the object must stay where it is.
        thread_ = std::thread([this, done = std::move(done)]() mutable {
            server_.run();
            done.set_value();
        });
    }
    // The gate opens first, because a request still held in it could keep a graceful stop waiting
    // for up to 30 seconds. stop() may be a second call here, after the one a test made itself.
    ~RunningServer() {
        gate_.open();
        server_.stop();
        joinBounded(thread_, stopped_);
    }
    appserver::HttpServer& operator*() { return server_; }
    // wait_for leaves the future valid, so the destructor can still wait on it for the bounded
    // join.
    bool stopped() { return stopped_.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }

private:
    static appserver::HttpServerOptions options() {
        appserver::HttpServerOptions o;
        o.threads = 4;
        o.readTimeout = o.writeTimeout = std::chrono::seconds(10);
        return o;
    }

    Gate& gate_;
    appserver::HttpServer server_;
    std::thread thread_;
    std::future<void> stopped_;
};

TEST(HttpTest, AHandlerThatThrowsAnythingIsAnswered500AndTheServerServesOn) {
    appserver::HttpServerOptions o;
    o.threads = 2;
    // The vector and its mutex are declared before the server because its log callback uses both
    // by reference; they are therefore destroyed after it.
    std::vector<appserver::Refusal> logged;
    std::mutex logMutex;
    appserver::HttpServer server(
        o, appserver::HttpServer::PlainHandler([](const appserver::HttpRequest& req) -> appserver::HttpResponse {
            // An int is not a std::exception, so only a catch-all in the server can turn it into
            // an answer.
            if (req.target() == "/int") throw 42;
            if (req.target() == "/error") throw std::runtime_error("detalle interno");
            appserver::HttpResponse res{http::status::ok, req.version()};
            res.body() = "{}";
            res.prepare_payload();
            return res;
        }),
        [&](const appserver::Refusal& r) {
            // The lock is there because the callback may run on the server's threads and not on
            // the test's.
            std::lock_guard lock(logMutex);
            logged.push_back(r);
        });
    std::promise<void> done;
    auto stopped = done.get_future();
    std::thread thread([&server, done = std::move(done)]() mutable {
        server.run();
        done.set_value();
    });
    RawConnection connection(server.port());
    for (const char* target : {"/int", "/error"}) {
        SCOPED_TRACE(target);
        const auto res = connection.get(target);
        EXPECT_EQ(res.result_int(), 500);
        const json body = json::parse(res.body());
        EXPECT_NE(body.at("error").get<std::string>().find("Error interno del servidor"), std::string::npos);
        EXPECT_EQ(body.at("error").get<std::string>().find("detalle"), std::string::npos);  // the detail is for the log
        // The header and the body carry the same id, so a client can quote either one to find the
        // log entry.
        EXPECT_EQ(std::string(res["X-Request-Id"]), body.at("id").get<std::string>());
    }
    // Sent on the connection that has already carried both 500 answers, so a handler that throws
    // must not cost the client its connection.
    EXPECT_EQ(connection.get("/health").result_int(), 200);
    // Stopping and joining come before logged is read: once run() has returned no request adds to
    // it, so the checks below need no lock.
    server.stop();
    joinBounded(thread, stopped);
    ASSERT_EQ(logged.size(), 2u);
    // The two requests ran one after the other, so index 1 is /error. The thrown int has no
    // message of its own to compare.
    EXPECT_EQ(logged[1].detail, "detalle interno");
    EXPECT_EQ(logged[1].status, 500);
}

TEST(HttpTest, StopFinishesRequestsUnderWayClosesIdleConnectionsAndRefusesNewOnes) {
    Gate gate;
    RunningServer server(gate);
    const unsigned short port = (*server).port();
    RawConnection idle(port);
    // A full exchange makes sure the server has accepted this connection and that it is now idle,
    // not still waiting to be accepted.
    ASSERT_EQ(idle.get("/health").result_int(), 200);
    // get() blocks until the answer comes, so it needs a thread of its own while the test stops
    // the server and opens the gate.
    auto held = std::async(std::launch::async, [port] { return RawConnection(port).get("/held"); });
    // The stop may only come once the request is inside the handler; any sooner, the request could
    // be refused like a new one.
    ASSERT_TRUE(gate.waitInside(1));

    (*server).stop();
    // The held request is still blocked at this point, so the idle connection must be closed
    // without waiting for it.
    EXPECT_EQ(idle.readEnd(), http::error::end_of_stream);
    net::io_context ioc;
    beast::tcp_stream late(ioc);
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    // A new connection is refused while the held request is still unanswered: the port closes at
    // the start of the stop, not at its end.
    EXPECT_EQ(runToEnd(ioc, late, [&](auto done) { late.async_connect(endpoint, done); }),
              net::error::connection_refused);

    // Only now can the held request finish, so everything checked above happened while the stop
    // was still under way.
    gate.open();
    const auto answer = held.get();
    EXPECT_EQ(answer.result_int(), 200);
    EXPECT_FALSE(answer.keep_alive());  // the last answer on that connection
    EXPECT_TRUE(server.stopped());
}

// Connections opening, answered and dropped while the server stops: every
// exchange ends in an answer or a refusal, and the stop completes.
TEST(HttpTest, StopsWhileConnectionsComeAndGo) {
    // Each round stops at a later moment: the loop below waits for 4 * round answers. Round 0
    // stops at once, round 5 after 20 answers and round 19 after 76 of the 160 that eight clients
    // can get.
    for (int round = 0; round < 20; ++round) {
        Gate gate;
        gate.open();
        RunningServer server(gate);
        const unsigned short port = (*server).port();
        std::atomic<int> answered{0}, unexpected{0}, finished{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    try {
                        // The connection is a temporary, opened for one request and dropped at the
                        // end of the condition, so sockets keep opening and closing during the
                        // stop.
                        if (RawConnection(port).get("/health").result_int() == 200) ++answered;
                    } catch (const boost::system::system_error& e) {
                        const auto code = e.code();
                        // The accepted ways to lose the race are a port already closed, a
                        // connection cut during the exchange, or one closed before its answer. Any
                        // other system error is counted as unexpected.
                        if (code != net::error::connection_refused && code != net::error::connection_reset &&
                            code != http::error::end_of_stream && code != net::error::broken_pipe)
                            ++unexpected;
                    }
                }
                // Lets the waiting loop end when all eight clients are done, even if too few
                // requests were answered to reach its target.
                ++finished;
            });
        while (answered < 8 * round / 2 && finished < 8) std::this_thread::yield();
        (*server).stop();
        // The clients use the counters and the port by reference, so they must be joined before
        // the checks and before the round's variables go away.
        for (auto& t : clients) t.join();
        EXPECT_TRUE(server.stopped());
        EXPECT_EQ(unexpected, 0);
    }
}

}  // namespace
