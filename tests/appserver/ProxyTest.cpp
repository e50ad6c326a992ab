// The PROXY protocol behind a balancer, over real connections: a header
// from a configured peer names the client for the log and the sign-on
// throttle; a connection from that peer without a valid header, and a
// header from any other peer, are closed unanswered and logged.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <regex>

#include "ProxyBytes.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;

namespace {

const std::string balancer = "127.0.0.1";  // the configured peer
const std::string stranger = "127.0.0.2";  // any other
const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// Ties an answer to its log line: the id runs up to the carriage return that ends the header line.
// An answer without that header gives an empty id.
std::string requestId(const std::string& answer) {
    std::smatch m;
    if (!std::regex_search(answer, m, std::regex("X-Request-Id: ([^\r]+)\r\n"))) return "";
    return m[1];
}

// Two servers shared by the suite: server keeps its plain configuration, with no balancer named,
// and behind runs on a copy of it that names two peers. They work on the same database, so a test
// can read through server->sql() what a request to behind stored.
class ProxyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer({.seedDocuments = 10});
        server->addUser("ana", "clave-ana", {1});
        appserver::AppConfig config = server->config();
        config.proxyProtocolFrom = {"127.0.0.1/32", "::1"};
        behind = new ServerInstance(config);
    }
    static void TearDownTestSuite() {
        // Stopped before server, whose configuration and database it runs on.
        delete behind;
        delete server;
    }
    // The log line of the answer, null when the connection was closed unanswered.
    static nlohmann::json answered(const std::string& from, const std::string& bytes) {
        const std::string answer = rawExchangeFrom(from, behind->port(), bytes);
        if (answer.empty()) return nullptr;
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
        return logLine(behind->log(), requestId(answer));
    }
    // Counts the refusals in the whole log since behind started. The log is shared by the tests,
    // so compare a count taken before an exchange with one taken after it, never with a fixed
    // number.
    static std::size_t refusals() {
        std::size_t n = 0;
        for (auto at = behind->log().find("(refused) Conexión cerrada: cabecera PROXY"); at != std::string::npos;
             at = behind->log().find("(refused) Conexión cerrada: cabecera PROXY", at + 1))
            ++n;
        return n;
    }

    static TestServer* server;
    static ServerInstance* behind;
};

TestServer* ProxyTest::server = nullptr;
ServerInstance* ProxyTest::behind = nullptr;

TEST_F(ProxyTest, AHeaderFromTheBalancerNamesTheClientOfTheLogLine) {
    const struct {
        const char* name;
        std::string header;
        const char* client;
    } cases[] = {
        {"v1 TCP4", proxyV1("TCP4", "203.0.113.7", "127.0.0.1"), "203.0.113.7"},
        {"v1 TCP6", proxyV1("TCP6", "2001:db8::7", "::1"), "2001:db8::7"},
        {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", "127.0.0.1"},
        {"v2 IPv4", proxyV2Tcp("198.51.100.9"), "198.51.100.9"},
        {"v2 IPv6", proxyV2Tcp("2001:db8::9"), "2001:db8::9"},
        {"v2 IPv4 mapped into IPv6", proxyV2Tcp("::ffff:192.0.2.5"), "192.0.2.5"},
        {"v2 with extensions", proxyV2Tcp("198.51.100.10", std::string("\x04\x00\x02\x00\x00", 5)), "198.51.100.10"},
        {"v2 LOCAL (a health check)", proxyV2Local(), "127.0.0.1"},
    };
    for (const auto& c : cases) {
        const nlohmann::json line = answered(balancer, c.header + health);
        ASSERT_TRUE(line.is_object()) << c.name;
        EXPECT_EQ(line.at("peer"), c.client) << c.name;
        EXPECT_EQ(line.at("status"), 200) << c.name;
    }
}

TEST_F(ProxyTest, TheThrottleCountsTheAddressTheHeaderNames) {
    const std::string wrong =
        "POST /VGnGpiob.VGnGpiobDmr/session HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Authorization: Basic YW5hOm1hbGE=\r\n"  // ana:mala
        "X-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\nX-Company: 1\r\n"
        "Content-Length: 0\r\n\r\n";
    const std::string answer = rawExchangeFrom(balancer, behind->port(), proxyV2Tcp("192.0.2.77") + wrong);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 401 ")) << answer;
    int pairs = 0, rates = 0;
    const std::string pair = "p:ana\n192.0.2.77";
    server->sql() << "SELECT COUNT(*) FROM sign_on_failures WHERE subject = :k", soci::use(pair), soci::into(pairs);
    server->sql() << "SELECT COUNT(*) FROM sign_on_checks WHERE address = '192.0.2.77'", soci::into(rates);
    EXPECT_EQ(pairs, 1);
    EXPECT_EQ(rates, 1);
    EXPECT_EQ(logLine(behind->log(), requestId(answer)).at("peer"), "192.0.2.77");
}

TEST_F(ProxyTest, ABalancerConnectionWithoutAValidHeaderIsClosedUnanswered) {
    std::string valid = proxyV2Tcp("198.51.100.9");
    std::string wrongVersion = valid, wrongCommand = valid, datagrams = valid;
    // The signature fills bytes 0 to 11. Byte 12 holds the version in its high half and the
    // command in its low half, 0x21 when valid: 0x11 changes the version to 1 and 0x22 the command
    // to 2. Byte 13 holds family and transport, where 0x12 is IPv4 with datagrams in place of
    // 0x11, IPv4 with a stream.
    wrongVersion[12] = 0x11;
    wrongCommand[12] = 0x22;
    datagrams[13] = 0x12;
    // Each case breaks one rule. The overlong v1 line has 11 + 120 + 2 = 133 bytes, over the limit
    // of 107; the short v2 block has 4 bytes where two IPv4 addresses and two ports need 12. Cut
    // to 20 bytes, the valid header keeps its 16 fixed bytes and 4 of its block.
    const struct {
        const char* name;
        std::string bytes;
        bool logged;  // false: the client went away before the header was whole
    } cases[] = {
        {"no header", health, true},
        {"v1 address not one", "PROXY TCP4 1.2.3 127.0.0.1 1 2\r\n" + health, true},
        {"v1 port out of range", "PROXY TCP4 1.2.3.4 127.0.0.1 99999 2\r\n" + health, true},
        {"v1 IPv6 address for TCP4", proxyV1("TCP4", "2001:db8::1", "127.0.0.1") + health, true},
        {"v1 unknown protocol", proxyV1("UDP4", "1.2.3.4", "127.0.0.1") + health, true},
        {"v1 a word missing", "PROXY TCP4 1.2.3.4 127.0.0.1 1\r\n" + health, true},
        {"v1 bare line feed", "PROXY TCP4 1.2.3.4 127.0.0.1 1 2\n" + health, true},
        {"v1 UNKNOWN with a bare carriage return", "PROXY UNKNOWN a\rb\r\n" + health, true},
        {"v1 longer than 107 bytes", "PROXY TCP4 " + std::string(120, '1') + "\r\n" + health, true},
        {"v1 lower case", "proxy TCP4 1.2.3.4 127.0.0.1 1 2\r\n" + health, true},
        {"v2 wrong version", wrongVersion + health, true},
        {"v2 unknown command", wrongCommand + health, true},
        {"v2 datagrams", datagrams + health, true},
        {"v2 block shorter than its addresses", proxyV2(0x21, 0x11, "\x01\x02\x03\x04") + health, true},
        {"v2 longer than accepted", proxyV2(0x21, 0x11, std::string(2000, '\0')) + health, true},
        {"garbage", std::string("\x16\x03\x01\x00\x05hello", 10), true},
        {"v1 truncated", "PROXY TCP4 1.2.3.4", false},
        {"v2 truncated in its block", valid.substr(0, 20), false},
        {"v2 truncated in its signature", valid.substr(0, 7), false},
    };
    for (const auto& c : cases) {
        const std::size_t before = refusals();
        EXPECT_EQ(rawExchangeFrom(balancer, behind->port(), c.bytes), "") << c.name;
        // A malformed header must add exactly one refusal to the log, and one merely cut short
        // must add none.
        EXPECT_EQ(refusals(), before + (c.logged ? 1 : 0)) << c.name;
    }
    // The refused bytes included zeros and control characters; the log's lines must still be valid
    // after them.
    EXPECT_TRUE(logLinesValid(behind->log()));
}

TEST_F(ProxyTest, AHeaderFromAnotherPeerIsClosedUnansweredAndItsPlainRequestsServed) {
    // These headers are well formed, so the refusal rests on the peer's address alone. Otherwise
    // any client could choose the address that is logged and throttled.
    for (const std::string& header :
         {proxyV1("TCP4", "203.0.113.7", "127.0.0.1"), proxyV2Tcp("203.0.113.7"), proxyV2Local()}) {
        const std::size_t before = refusals();
        EXPECT_EQ(rawExchangeFrom(stranger, behind->port(), header + health), "");
        EXPECT_EQ(refusals(), before + 1);
    }
    // Without a header the same peer is served, under its own address.
    const nlohmann::json line = answered(stranger, health);
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line.at("peer"), stranger);
    // A server that names no balancer at all closes one too.
    EXPECT_EQ(rawExchangeFrom(balancer, server->port(), proxyV1("TCP4", "203.0.113.7", "127.0.0.1") + health), "");
    EXPECT_NE(server->log().find("cabecera PROXY de una dirección que no está en proxy_protocol_from"),
              std::string::npos);
}

TEST_F(ProxyTest, TheBalancersKeptConnectionsServeManyRequestsAfterOneHeader) {
    std::string bytes = proxyV1("TCP4", "203.0.113.8", "127.0.0.1");
    // No Connection: close here, so the connection stays open between requests. The three follow
    // the single header in one run of bytes, and the server must not look for another header
    // before the second or third.
    for (int i = 0; i < 3; ++i) bytes += "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string answer = rawExchangeFrom(balancer, behind->port(), bytes);
    std::size_t answers = 0;
    for (auto at = answer.find("HTTP/1.1 200 "); at != std::string::npos; at = answer.find("HTTP/1.1 200 ", at + 1))
        ++answers;
    EXPECT_EQ(answers, 3u) << answer;
}

// With TLS ended by the server, the header comes first, in clear, and the
// handshake after it.
TEST(ProxyTlsTest, TheHeaderPrecedesTheHandshake) {
    namespace net = boost::asio;
    namespace ssl = net::ssl;
    using tcp = net::ip::tcp;
    TestServer server({.tls = true, .seedDocuments = 10});
    appserver::AppConfig config = server.config();
    config.proxyProtocolFrom = {balancer};
    ServerInstance behind(config);
    const auto exchange = [&](const std::string& header) {
        net::io_context ioc;
        ssl::context context(ssl::context::tls_client);
        // The handshake does not depend on the server's certificate, so the empty answer expected
        // below cannot come from a failed certificate check.
        context.set_verify_mode(ssl::verify_none);
        ssl::stream<tcp::socket> stream(ioc, context);
        const tcp::endpoint endpoint(net::ip::make_address(balancer), behind.port());
        runOrThrow(ioc, stream, [&](auto done) { stream.next_layer().async_connect(endpoint, done); });
        // Written to the socket under the TLS stream, so it travels unencrypted and before the
        // handshake. With an empty header nothing is sent, and the handshake's own bytes come
        // first.
        runOrThrow(ioc, stream, [&](auto done) { net::async_write(stream.next_layer(), net::buffer(header), done); });
        // runToEnd gives back the error instead of throwing, as a refused connection is an
        // expected result here; it becomes an empty answer.
        if (runToEnd(ioc, stream, [&](auto done) { stream.async_handshake(ssl::stream_base::client, done); }))
            return std::string();
        runOrThrow(ioc, stream, [&](auto done) { net::async_write(stream, net::buffer(health), done); });
        std::string answer;
        // The read has no length to stop at and goes on until the server closes, which ends it
        // with an error even on success. That is why runToEnd is used and its result dropped;
        // runOrThrow would fail here.
        runToEnd(ioc, stream, [&](auto done) { net::async_read(stream, net::dynamic_buffer(answer), done); });
        return answer;
    };
    const std::string answer = exchange(proxyV2Tcp("198.51.100.44"));
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
    // The address sent in clear must still be the logged peer for the request that came encrypted.
    EXPECT_EQ(logLine(behind.log(), requestId(answer)).at("peer"), "198.51.100.44");
    // A TLS handshake begins with byte 0x16, which starts neither signature, so the server can
    // refuse it at the first byte.
    EXPECT_EQ(exchange(""), "");  // the handshake without a header: closed
    EXPECT_NE(behind.log().find("la conexión no empieza con una cabecera PROXY"), std::string::npos);
}

}  // namespace
