/*
 * Talks to the server under test in two ways: `TestClient` sends well-formed HTTP over a
 * connection it keeps between requests, and the free functions send given bytes over a connection
 * used once. The sign-on and post helpers build headers and bodies and all end in `request`, which
 * connects when no stream is held and lets `exchange` do one round trip. `exchange` drops the
 * stream when the answer forbids reuse. Network steps are started as asynchronous operations and
 * driven to completion on an io_context by `runOrThrow` or `runToEnd`, so callers see plain
 * blocking calls.
 */
#include "TestClient.h"

#include <sodium.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <stdexcept>

namespace apptest {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// The explicit `array` keeps the outer level a list, while each inner group of pairs becomes an
// object such as {"name":"P_COD_EMPR","type":"smallint","value":1}. Dates travel as strings like
// "20240101".
nlohmann::json params(int company, const std::string& from, const std::string& to) {
    return nlohmann::json::array({{{"name", "P_COD_EMPR"}, {"type", "smallint"}, {"value", company}},
                                  {{"name", "P_FEC_INIC"}, {"type", "string"}, {"value", from}},
                                  {{"name", "P_FEC_FINA"}, {"type", "string"}, {"value", to}}});
}

TestClient::TestClient(unsigned short port, bool tls) : port_(port), tls_(tls) {
    ssl_.set_verify_mode(net::ssl::verify_none);  // the test certificate is self-signed
}

TestClient::~TestClient() = default;

// Fills `secure_` or `plain_` depending on `tls_`. The counter goes up before the attempt, so
// connections that fail are counted too.
void TestClient::connect() {
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port_);
    ++connections_;
    if (tls_) {
        // The member is set before connecting and shaking hands, so a failure leaves a half-open
        // stream in it; `request` resets it before trying again.
        secure_ = std::make_unique<net::ssl::stream<tcp::socket>>(ioc_, ssl_);
        // The TCP connection is made on the socket underneath, and only then can the TLS handshake
        // run on top of it. This local name hides the `tcp` type alias until the end of the block.
        auto& tcp = beast::get_lowest_layer(*secure_);
        runOrThrow(ioc_, tcp, [&](auto done) { tcp.async_connect(endpoint, done); });
        runOrThrow(ioc_, tcp, [&](auto done) { secure_->async_handshake(net::ssl::stream_base::client, done); });
    } else {
        plain_ = std::make_unique<tcp::socket>(ioc_);
        // Binding needs an open socket, hence the explicit `open`; port 0 lets the system pick a
        // free one. Only plain connections honour `sourceAddress`.
        if (!sourceAddress.empty()) {
            plain_->open(tcp::v4());
            plain_->bind(tcp::endpoint(net::ip::make_address(sourceAddress), 0));
        }
        runOrThrow(ioc_, *plain_, [&](auto done) { plain_->async_connect(endpoint, done); });
    }
}

// Works on either stream type; both instantiations are needed only by `request`, so the definition
// can stay in this source file.
template <typename Stream>
Reply TestClient::exchange(Stream& stream, const std::string& method, const std::string& target,
                           const std::string& body, const std::map<std::string, std::string>& headers) {
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(true);
    // `set` replaces a field of the same name, so a caller's headers win over the Host and
    // Connection values set above.
    for (const auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    // Has to come after the body is assigned, because it derives Content-Length from it.
    req.prepare_payload();
    runOrThrow(ioc_, stream, [&](auto done) { http::async_write(stream, req, done); });
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Beast's default limit for a response body is 8 MB, which a large set of rows would exceed;
    // this raises it to 1 GiB.
    parser.body_limit(1024ull * 1024 * 1024);
    runOrThrow(ioc_, stream, [&](auto done) { http::async_read(stream, buffer, parser, done); });
    auto res = parser.release();
    Reply reply;
    reply.status = res.result_int();
    reply.raw = res.body();
    reply.chunked = res.chunked();
    // When a header is repeated, the last value replaces the earlier ones.
    for (const auto& field : res) reply.headers[std::string(field.name_string())] = std::string(field.value());
    if (parseJson) {
        // Parsing without exceptions marks bad input as discarded; that becomes null here, and the
        // text itself stays available in `raw`.
        reply.body = nlohmann::json::parse(reply.raw, nullptr, false);
        if (reply.body.is_discarded()) reply.body = nullptr;
    }
    // The server will close this connection, so it is dropped now and the next request opens a
    // fresh one.
    if (!res.keep_alive()) {
        plain_.reset();
        secure_.reset();
    }
    return reply;
}

Reply TestClient::request(const std::string& method, const std::string& target, const std::string& body,
                          const std::map<std::string, std::string>& headers) {
    // One retry on a fresh connection: the server may have closed an idle one.
    for (int attempt = 0;; ++attempt) {
        // Both streams are reset on failure so that the second pass connects anew; a second
        // failure reaches the caller. If the connection broke after the server had handled the
        // request, the retry makes it handle the request twice.
        try {
            if (!plain_ && !secure_) connect();
            return tls_ ? exchange(*secure_, method, target, body, headers)
                        : exchange(*plain_, method, target, body, headers);
        } catch (const boost::system::system_error&) {
            plain_.reset();
            secure_.reset();
            if (attempt > 0) throw;
        }
    }
}

Reply TestClient::signOnReply(const std::string& login, const std::string& password, int company) {
    const std::string pair = login + ":" + password;
    // The length includes the terminating NUL, which must not reach the header and is cut off
    // below: "ana:otra" has 8 bytes, so the buffer holds 13 characters and 12 remain.
    std::string b64(sodium_base64_encoded_len(pair.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(pair.data()), pair.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.find('\0'));
    std::map<std::string, std::string> h{
        {"Authorization", "Basic " + b64}, {"X-Server-Guid", serverGuid}, {"X-Company", std::to_string(company)}};
    // An empty alias sends no header at all, which leaves the choice to the server.
    if (!alias.empty()) h["X-Alias"] = alias;
    return request("POST", "/" + serverName + "/session", "", h);
}

// For tests that need a token and not the refusal: any status but 200 throws, with the server's
// answer in the message.
std::string TestClient::signOn(const std::string& login, const std::string& password, int company) {
    Reply r = signOnReply(login, password, company);
    if (r.status != 200) throw std::runtime_error("sign-on failed: " + r.raw);
    return r.body.at("token").get<std::string>();
}

Reply TestClient::post(const std::string& route, const std::string& token, int company, const std::string& body) {
    std::map<std::string, std::string> h{{"Authorization", "Bearer " + token},
                                         {"X-Server-Guid", serverGuid},
                                         {"X-Company", std::to_string(company)},
                                         {"Content-Type", "application/json"}};
    if (!alias.empty()) h["X-Alias"] = alias;
    return request("POST", "/" + serverName + "/" + route, body, h);
}

Reply TestClient::provider(const std::string& token, int company, const std::string& name, const nlohmann::json& p) {
    return post("providers/" + name, token, company, nlohmann::json{{"params", p}}.dump());
}

// The request becomes the first of two arguments, followed by an empty variant, for example
// {"args":[["VeriFyPathOnDataBase",1],{"vt":"empty"}]}.
Reply TestClient::generic(const std::string& token, int company, const nlohmann::json& req) {
    return post("methods/Generic", token, company,
                nlohmann::json{{"args", nlohmann::json::array({req, {{"vt", "empty"}}})}}.dump());
}

Reply TestClient::infoBase(const std::string& token, int company, const std::string& from, const std::string& to) {
    return provider(token, company, "SPrvdrInfoBase", params(company, from, to));
}

// Sends the bytes untouched, so requests that `TestClient` could not form are possible. The read
// has no notion of HTTP and goes on until the stream ends, so `bytes` should make the server close
// the connection.
std::string rawExchange(unsigned short port, const std::string& bytes) {
    net::io_context ioc;
    tcp::socket socket(ioc);
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    runOrThrow(ioc, socket, [&](auto done) { socket.async_connect(endpoint, done); });
    runOrThrow(ioc, socket, [&](auto done) { net::async_write(socket, net::buffer(bytes), done); });
    std::string answer;
    runToEnd(
        ioc, socket, [&](auto done) { net::async_read(socket, net::dynamic_buffer(answer), done); },
        std::chrono::seconds(30));
    return answer;
}

// Like `rawExchange`, but from a chosen local address and with the sending side closed after the
// bytes.
std::string rawExchangeFrom(const std::string& source, unsigned short port, const std::string& bytes) {
    net::io_context ioc;
    tcp::socket socket(ioc);
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(net::ip::make_address(source), 0));
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    runOrThrow(ioc, socket, [&](auto done) { socket.async_connect(endpoint, done); });
    runOrThrow(ioc, socket, [&](auto done) { net::async_write(socket, net::buffer(bytes), done); });
    boost::system::error_code ec;
    // Closing only the sending side tells the server that no more input comes while its answer can
    // still be read. The error code is ignored because the server may already have closed, and
    // what it sent is still wanted.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    std::string answer;
    runToEnd(
        ioc, socket, [&](auto done) { net::async_read(socket, net::dynamic_buffer(answer), done); },
        std::chrono::seconds(30));
    return answer;
}

}  // namespace apptest
