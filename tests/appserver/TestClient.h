#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace apptest {

struct Reply {
    int status = 0;
    nlohmann::json body;  // null when the body is not JSON
    std::string raw;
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
    std::string alias;  // X-Alias, empty: not sent
    bool parseJson = true;  // false: only `raw` is filled (benchmarks)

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
    std::unique_ptr<boost::beast::tcp_stream> plain_;
    std::unique_ptr<boost::beast::ssl_stream<boost::beast::tcp_stream>> secure_;
    int connections_ = 0;
};

nlohmann::json params(int company, const std::string& from, const std::string& to);

}  // namespace apptest
