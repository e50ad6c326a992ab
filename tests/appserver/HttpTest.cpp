// The HTTP layer: refusals that must not disturb the server, keep-alive,
// TLS and the graceful stop.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

TEST(HttpTest, RefusesMalformedAndOversizedRequestsAndKeepsServing) {
    TestServer server({.maxBodyBytes = 4096});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    const std::string token = client.signOn("ana", "clave-ana", 1);

    const Reply broken = client.post("methods/Generic", token, 1, "{\"args\": [[\"VeriFyPathOnDataBase\", 1]");
    EXPECT_EQ(broken.status, 400);
    EXPECT_NE(broken.body.value("error", "").find("JSON"), std::string::npos);

    const std::string big = R"({"args": [["CleanFilesOnTargetPath", ")" + std::string(8192, 'x') + R"("], null]})";
    const Reply oversized = client.post("methods/Generic", token, 1, big);
    EXPECT_EQ(oversized.status, 400);
    EXPECT_NE(oversized.body.value("error", "").find("4096"), std::string::npos) << oversized.raw;

    // A request that is not HTTP at all, on a raw socket.
    {
        boost::asio::io_context ioc;
        boost::asio::ip::tcp::socket raw(ioc);
        raw.connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
        const std::string garbage = "ESTO NO ES HTTP\r\n\r\n";
        boost::asio::write(raw, boost::asio::buffer(garbage));
        std::string answer(512, '\0');
        boost::system::error_code ec;
        answer.resize(raw.read_some(boost::asio::buffer(answer), ec));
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
    for (int i = 0; i < 20; ++i) ASSERT_EQ(client.infoBase(token, 1, "20240101", "20240131").status, 200);
    EXPECT_EQ(client.connections(), 1);
}

TEST(HttpTest, ServesOverTlsWhenACertificateIsConfigured) {
    TestServer server({.tls = true});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port(), true);
    const std::string token = client.signOn("ana", "clave-ana", 1);
    const Reply r = client.infoBase(token, 1, "20240101", "20241231");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.at("rows").size(), 400u);

    TestClient plain(server.port());
    EXPECT_ANY_THROW(plain.request("GET", "/health", ""));
}

TEST(HttpTest, StopClosesIdleConnectionsAndRefusesNewOnes) {
    TestServer server;
    TestClient client(server.port());
    ASSERT_EQ(client.request("GET", "/health", "").status, 200);  // an idle kept-alive connection
    server.stop();  // returns only once the server has let every connection go
    TestClient late(server.port());
    EXPECT_ANY_THROW(late.request("GET", "/health", ""));
}

}  // namespace
