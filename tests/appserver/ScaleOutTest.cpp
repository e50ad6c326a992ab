// Server processes as a balancer sees them: one told to stop drains first
// (/health 503 while it still serves, every answer closing its connection),
// then stops with the request under way finished; several on one database
// share the tokens, the sign-on throttle's counts and the folders' leases.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using namespace std::chrono_literals;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `appserver serve` over the test server's database, with `settings` added
// to its configuration file, on a port of its own; its log goes to a file.
class ServeProcess {
public:
    ServeProcess(const TestServer& server, const std::string& name, const nlohmann::json& settings)
        : log_(server.dir() / (name + ".log")) {
        nlohmann::json j;
        std::ifstream(server.config().file) >> j;
        j.update(settings);
        const fs::path config = server.dir() / (name + ".json"), portFile = server.dir() / (name + ".port");
        std::ofstream(config) << j.dump();
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{APPSERVER_BINARY, "serve", "--config", config.string(), "--port", "0",
                                     "--port-file", portFile.string()},
            std::map<std::string, std::string>{}, "", log_.string());
        for (int i = 0; i < 3000 && !port_; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port_) && process_->waitFor(10ms)) throw std::runtime_error(name + " ended at start");
        }
        if (!port_) throw std::runtime_error(name + " wrote no port file");
    }
    unsigned short port() const { return port_; }
    std::string log() const { return readAll(log_); }
    ChildProcess& process() { return *process_; }

private:
    fs::path log_;
    unsigned short port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

bool accepts(unsigned short port) {
    net::io_context ioc;
    tcp::socket socket(ioc);
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    return !runToEnd(
        ioc, socket, [&](auto done) { socket.async_connect(endpoint, done); }, 5s);
}

// Repeats `step` until it says done, a bounded number of times.
template <typename Step>
bool eventually(Step step) {
    for (int i = 0; i < 1500; ++i) {
        if (step()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

const char* const guid = "{8810C981-1999-45B2-906A-0D762E45F9D7}";

}  // namespace

TEST(DrainTest, ASignalToStopDrainsWhileServingThenStopsAfterTheRequestUnderWay) {
    TestServer server({.seedDocuments = 10});
    server.addUser("ana", "clave-ana", {1});
    ServeProcess serving(server, "drena", {{"drain_seconds", 3}});
    TestClient client(serving.port());
    const Reply healthy = client.request("GET", "/health", "");
    EXPECT_EQ(healthy.status, 200);
    EXPECT_EQ(healthy.body, nlohmann::json({{"status", "ok"}}));
    const std::string token = client.signOn("ana", "clave-ana", 1);

    // A request under way: its headers read, its body not yet whole.
    const std::string body = R"({"params": []})";
    net::io_context ioc;
    tcp::socket pending(ioc);
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), serving.port());
    runOrThrow(ioc, pending, [&](auto done) { pending.async_connect(endpoint, done); });
    const std::string head =
        "POST /VGnGpiob.VGnGpiobDmr/providers/SPrvdrGnInfoEmpty HTTP/1.1\r\nHost: x\r\n"
        "Authorization: Bearer " +
        token + "\r\nX-Server-Guid: " + guid +
        "\r\nX-Company: 1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body.substr(0, 5);
    runOrThrow(ioc, pending, [&](auto done) { net::async_write(pending, net::buffer(head), done); });

    serving.process().signal(SIGTERM);
    SCOPED_TRACE(serving.log());
    Reply draining;
    ASSERT_TRUE(eventually([&] {
        draining = TestClient(serving.port()).request("GET", "/health", "");
        return draining.status == 503;
    }));
    EXPECT_EQ(draining.body, nlohmann::json({{"status", "draining"}}));
    EXPECT_EQ(draining.header("Connection"), "close");
    // Still serving, kept connections and new ones, each answer closing its connection.
    const Reply served = client.provider(token, 1, "SPrvdrGnInfoEmpty", nlohmann::json::array());
    EXPECT_EQ(served.status, 200) << served.raw;
    EXPECT_EQ(served.header("Connection"), "close");
    EXPECT_NE(serving.log().find("\"event\":\"deteniendo: "), std::string::npos);

    // Then it stops accepting, and the request under way is answered whole.
    ASSERT_TRUE(eventually([&] { return !accepts(serving.port()); }));
    EXPECT_FALSE(serving.process().waitFor(0ms));
    runOrThrow(ioc, pending, [&](auto done) { net::async_write(pending, net::buffer(body.substr(5)), done); });
    std::string answer;
    runToEnd(
        ioc, pending, [&](auto done) { net::async_read(pending, net::dynamic_buffer(answer), done); }, 30s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_EQ(serving.process().waitFor(20s), 0);
    EXPECT_NE(serving.log().find("\"event\":\"detenido\""), std::string::npos);
}

TEST(DrainTest, WithoutADrainTimeTheServerStopsAtOnce) {
    TestServer server({.seedDocuments = 10});
    ServeProcess serving(server, "sin-drenar", {{"drain_seconds", 0}});
    EXPECT_EQ(TestClient(serving.port()).request("GET", "/health", "").status, 200);
    serving.process().signal(SIGTERM);
    EXPECT_EQ(serving.process().waitFor(20s), 0);
    EXPECT_NE(serving.log().find("\"event\":\"deteniendo: "), std::string::npos);
}

// Two server processes on one database, as behind a balancer.
TEST(ScaleOutTest, TwoServersOnOneDatabaseShareTokensThrottleCountsAndLeases) {
    TestServer server(
        {.seedDocuments = 10, .throttle = {.freeFailures = 2, .firstDelay = 60000ms, .maxDelay = 60000ms}});
    server.addUser("ana", "clave-ana", {1});
    server.addUser("bea", "clave-bea", {1});
    server.addUser("eva", "clave-eva", {1});
    ServeProcess one(server, "uno", {{"drain_seconds", 0}}), two(server, "dos", {{"drain_seconds", 0}});
    TestClient a(one.port()), b(two.port());

    // A token one gives serves on the other.
    const std::string token = a.signOn("eva", "clave-eva", 1);
    EXPECT_EQ(b.provider(token, 1, "SPrvdrGnInfoEmpty", nlohmann::json::array()).status, 200);

    // The failures counted by each hold on both.
    EXPECT_EQ(a.signOnReply("ana", "mala", 1).status, 401);
    EXPECT_EQ(b.signOnReply("ana", "mala", 1).status, 401);
    EXPECT_EQ(a.signOnReply("ana", "clave-ana", 1).status, 429);
    EXPECT_EQ(b.signOnReply("ana", "clave-ana", 1).status, 429);

    // A folder one run took through one is refused to another run through the other.
    const std::string target = "D:\\Docs\\Empresa1\\Integracion";
    const auto clean = [&](TestClient& via, const std::string& who, const std::string& run) {
        const Reply r = via.generic(via.signOn(who, "clave-" + who, 1), 1,
                                    nlohmann::json::array({"CleanFilesOnTargetPath", target, run}));
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body.at("args").at(1);
    };
    EXPECT_EQ(clean(a, "eva", "{A1A1A1A1-0000-4000-8000-00000000000A}")[1], true);
    const nlohmann::json refused = clean(b, "bea", "{B2B2B2B2-0000-4000-8000-00000000000B}");
    EXPECT_EQ(refused[1], false);
    EXPECT_NE(refused.dump().find("en uso por otra integración (usuario eva"), std::string::npos) << refused;
}
