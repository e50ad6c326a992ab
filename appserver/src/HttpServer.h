#pragma once
#include <boost/asio/ip/tcp.hpp>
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

#include "AnswerBody.h"

namespace appserver {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<AnswerBody>;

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

// HTTP/1.1 with keep-alive over Boost.Beast, on a pool of threads. Each
// connection is served by one thread of the pool, the least busy when it
// connects; the handler runs on that thread and may block it (it talks to
// the database). The socket is bound and listening once the constructor
// returns.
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
    void enroll(const std::shared_ptr<SessionBase>& session, std::size_t worker);
    void withdraw(SessionBase* session);

private:
    struct Worker;
    struct Enrolled {
        std::weak_ptr<SessionBase> session;
        std::size_t worker = 0;
    };
    static std::vector<std::unique_ptr<Worker>> makeWorkers(unsigned threads);
    void accept();
    void acceptLater();
    std::size_t leastBusyWorker();
    void startSession(boost::asio::ip::tcp::socket socket, std::size_t worker);
    std::vector<std::shared_ptr<SessionBase>> liveSessions();

    HttpServerOptions options_;
    Handler handler_;
    RefusalLog refusalLog_;
    // Before the workers: sessions their destruction releases still withdraw
    // (guarded by sessionsMutex_).
    std::mutex sessionsMutex_;
    std::map<SessionBase*, Enrolled> sessions_;
    std::vector<std::size_t> connections_;  // per worker
    std::vector<std::unique_ptr<Worker>> workers_;  // the first also accepts
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptRetry_;
    std::optional<boost::asio::ssl::context> tls_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    struct Signals;
    std::unique_ptr<Signals> signals_;
};

// The error answer every refusal uses: {"error": text}.
HttpResponse errorResponse(int status, const std::string& text, unsigned version = 11);

}  // namespace appserver
