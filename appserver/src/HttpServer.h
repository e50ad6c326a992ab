#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>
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
    std::size_t maxHeaderBytes = 16 * 1024;
    std::chrono::seconds readTimeout{30};
    std::chrono::seconds writeTimeout{30};
    std::filesystem::path tlsCertificate, tlsPrivateKey;  // both set: HTTPS
    bool stopOnSignals = false;                           // SIGINT and SIGTERM stop the server
};

class SessionBase;

// What a handler gets with a request besides the request: the client's
// address and where the answer goes. `respond` may be called from any
// thread, once; the request stays valid until then.
struct Exchange {
    std::string peer;
    std::function<void(HttpResponse)> respond;
};

// A request refused before any handler saw it, or a fault caught at the
// last resort, for the log.
struct Refusal {
    int status = 0;
    std::string text;    // what the client was told
    std::string detail;  // what happened, for the log only
    std::string id;      // the request id the client got
    std::string peer;
};

// HTTP/1.1 with keep-alive over Boost.Beast, on a pool of threads. Each
// connection is served by one thread of the pool, the least busy when it
// connects; the handler runs on that thread and may block it (it talks to
// the database), or hand the request on and answer later from elsewhere.
// The socket is bound and listening once the constructor returns.
class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, Exchange)>;
    // A handler that answers at once, on the connection's thread.
    using PlainHandler = std::function<HttpResponse(const HttpRequest&)>;
    // Called for requests refused before the handler (oversized, malformed)
    // and for faults caught at the last resort.
    using RefusalLog = std::function<void(const Refusal&)>;

    HttpServer(const HttpServerOptions& options, Handler handler, RefusalLog refusalLog = {});
    HttpServer(const HttpServerOptions& options, PlainHandler handler, RefusalLog refusalLog = {});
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
    // Never throws: a handler that does is answered with a 500 here.
    void handle(const HttpRequest& request, Exchange exchange) const;
    void refused(const Refusal& refusal) const;
    void enroll(const std::shared_ptr<SessionBase>& session, std::size_t worker);
    void withdraw(SessionBase* session);

private:
    struct Worker;
    struct Enrolled {
        std::weak_ptr<SessionBase> session;
        std::size_t worker = 0;
    };
    static std::vector<std::unique_ptr<Worker>> makeWorkers(unsigned threads);
    void runWorker(Worker& worker);
    void lastResort(const HttpRequest& request, const std::string& peer,
                    const std::function<void(HttpResponse)>& respond, const std::string& detail) const;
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
    std::vector<std::size_t> connections_;          // per worker
    std::vector<std::unique_ptr<Worker>> workers_;  // the first also accepts
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptRetry_;
    std::optional<boost::asio::ssl::context> tls_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    struct Signals;
    std::unique_ptr<Signals> signals_;
};

// The error answer every refusal uses: {"error": text, "id": request id},
// the id also in the header X-Request-Id.
HttpResponse errorResponse(int status, const std::string& text, const std::string& id, unsigned version = 11);

}  // namespace appserver
