#pragma once
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace apptest {

struct Reply {
    int status = 0;
    nlohmann::json body;  // null when the body is not JSON
    std::string raw;
    bool chunked = false;  // the answer came in chunks, without a length
    std::map<std::string, std::string> headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// An HTTP(S) client on 127.0.0.1 that keeps its connection alive between
// requests, as the module's connection does, and reconnects when the server
// closed it. It sends the server class headers unless told otherwise.
class TestClient {
public:
    explicit TestClient(unsigned short port, bool tls = false);
    ~TestClient();

    std::string serverName = "VGnGpiob.VGnGpiobDmr";
    std::string serverGuid = "{8810C981-1999-45B2-906A-0D762E45F9D7}";
    std::string alias;          // X-Alias, empty: not sent
    std::string sourceAddress;  // a loopback address to connect from; empty: any
    bool parseJson = true;      // false: only `raw` is filled (benchmarks)

    Reply request(const std::string& method, const std::string& target, const std::string& body,
                  const std::map<std::string, std::string>& headers = {});

    Reply signOnReply(const std::string& login, const std::string& password, int company);
    std::string signOn(const std::string& login, const std::string& password, int company);  // throws unless 200

    Reply post(const std::string& route, const std::string& token, int company, const std::string& body);
    Reply provider(const std::string& token, int company, const std::string& name, const nlohmann::json& params);
    Reply generic(const std::string& token, int company, const nlohmann::json& request);
    Reply infoBase(const std::string& token, int company, const std::string& from, const std::string& to);

    int connections() const { return connections_; }

private:
    void connect();
    template <typename Stream>
    Reply exchange(Stream& stream, const std::string& method, const std::string& target, const std::string& body,
                   const std::map<std::string, std::string>& headers);

    unsigned short port_;
    bool tls_;
    boost::asio::io_context ioc_;
    boost::asio::ssl::context ssl_{boost::asio::ssl::context::tls_client};
    // Bare sockets: `runToEnd` bounds each operation, and Beast's stream
    // wrapper would cost at every read of a long answer.
    std::unique_ptr<boost::asio::ip::tcp::socket> plain_;
    std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> secure_;
    int connections_ = 0;
};

// Writes `bytes` on a new connection to 127.0.0.1:`port` and gives all
// the server sends back until it closes the connection (or 30 s pass).
std::string rawExchange(unsigned short port, const std::string& bytes);
// The same from the loopback address `source`, ending its own side once
// the bytes are written (the server then reads no more from it).
std::string rawExchangeFrom(const std::string& source, unsigned short port, const std::string& bytes);

nlohmann::json params(int company, const std::string& from, const std::string& to);

// Runs one asynchronous operation on `stream`, started by
// `initiate(handler)`, on its io_context `ioc` and gives its error, waiting
// at most `limit`: then the operation is cancelled and the error is
// timed_out. Every wait of the tests on a socket goes through here.
template <typename Stream, typename Initiate>
boost::system::error_code runToEnd(boost::asio::io_context& ioc, Stream& stream, Initiate initiate,
                                   std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
    // One deadline for the whole operation: the streams' own expiry would
    // re-arm a timer at every read of a long answer.
    bool late = false;
    boost::asio::steady_timer deadline(ioc, limit);
    deadline.async_wait([&](boost::system::error_code ec) {
        if (ec) return;  // the operation ended first
        late = true;
        boost::beast::get_lowest_layer(stream).cancel();
    });
    boost::system::error_code result;
    initiate([&](boost::system::error_code ec, std::size_t = 0) {
        result = ec;
        deadline.cancel();
    });
    ioc.restart();
    ioc.run();
    return late ? boost::asio::error::timed_out : result;
}

// The same, throwing the error.
template <typename Stream, typename Initiate>
void runOrThrow(boost::asio::io_context& ioc, Stream& stream, Initiate initiate) {
    if (const auto ec = runToEnd(ioc, stream, std::move(initiate))) throw boost::system::system_error(ec);
}

}  // namespace apptest
