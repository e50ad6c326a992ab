#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace appserver {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

struct HttpServerOptions {
    std::string listen = "127.0.0.1";
    unsigned short port = 0;
    unsigned threads = 4;
    std::size_t maxBodyBytes = 1024 * 1024;
    std::chrono::seconds readTimeout{30};
    std::chrono::seconds writeTimeout{30};
    std::filesystem::path tlsCertificate, tlsPrivateKey;  // both set: HTTPS
    bool stopOnSignals = false;                            // SIGINT and SIGTERM stop the server
};

class SessionBase;

// HTTP/1.1 with keep-alive over Boost.Beast, on a pool of threads. The
// handler runs on the pool and may block (it talks to the database). The
// socket is bound and listening once the constructor returns.
class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Called for requests refused before the handler (oversized, malformed).
    using RefusalLog = std::function<void(int status, const std::string& text)>;

    HttpServer(const HttpServerOptions& options, Handler handler, RefusalLog refusalLog = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const { return port_; }
    // Serves until `stop`; returns when the requests under way have finished.
    void run();
    // Refuses new connections, closes idle ones and lets busy ones finish
    // their current request. Safe from any thread, also before `run`.
    void stop();

    // Used by the sessions.
    const HttpServerOptions& options() const { return options_; }
    bool stopping() const { return stopping_; }
    HttpResponse handle(const HttpRequest& request) const { return handler_(request); }
    void refused(int status, const std::string& text) const;
    void enroll(const std::shared_ptr<SessionBase>& session);
    void withdraw(SessionBase* session);

private:
    void accept();
    void acceptLater();
    void startSession(boost::asio::ip::tcp::socket socket);
    std::vector<std::shared_ptr<SessionBase>> liveSessions();

    HttpServerOptions options_;
    Handler handler_;
    RefusalLog refusalLog_;
    // Before the io_context: sessions its destruction releases still withdraw.
    std::mutex sessionsMutex_;
    std::map<SessionBase*, std::weak_ptr<SessionBase>> sessions_;
    boost::asio::io_context ioc_;
    // Held until `stop`: `run` must not end on its own when, for an instant,
    // no operation is counted (as when an accepted connection is handed on).
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keepRunning_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptRetry_;  // on the acceptor's strand
    std::optional<boost::asio::ssl::context> tls_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    struct Signals;
    std::unique_ptr<Signals> signals_;
};

// The error answer every refusal uses: {"error": text}.
HttpResponse errorResponse(int status, const std::string& text, unsigned version = 11);

}  // namespace appserver
