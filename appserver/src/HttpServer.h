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
#include <unordered_map>
#include <vector>

#include "AddressSet.h"
#include "SessionHost.h"

namespace appserver {

// HTTP/1.1 with keep-alive over Boost.Beast, on a pool of threads. Each
// connection is served by one thread of the pool, the least busy when it
// connects; the handler runs on that thread and may block it (it talks to
// the database), or hand the request on and answer later from elsewhere.
// The socket is bound and listening once the constructor returns. Its
// connections see it as their SessionHost.
class HttpServer : private SessionHost {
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
    // What a signal to stop does: the server drains for the options' time
    // (it serves on, /health says it is going, every answer closes its
    // connection), then stops. With no drain time it stops at once.
    void retire();

private:
    struct Worker;
    struct Enrolled {
        std::weak_ptr<SessionBase> session;
        std::size_t worker = 0;
        std::string address;
        bool leaving = false;  // closed to make room: no longer counted
    };

    const HttpServerOptions& options() const override { return options_; }
    bool stopping() const override { return stopping_; }
    bool draining() const override { return draining_; }
    bool proxied(const std::string& address) const override { return proxies_.contains(address); }
    void handle(const HttpRequest& request, Exchange exchange) const override;
    void refused(const Refusal& refusal) const override;
    void withdraw(SessionBase* session) override;

    static std::vector<std::unique_ptr<Worker>> makeWorkers(unsigned threads);
    void runWorker(Worker& worker);
    void lastResort(const HttpRequest& request, const std::string& peer,
                    const std::function<void(HttpResponse)>& respond, const std::string& detail) const;
    void accept();
    void acceptLater();
    std::size_t leastBusyWorker();
    void startSession(boost::asio::ip::tcp::socket socket, std::size_t worker);
    std::vector<std::shared_ptr<SessionBase>> liveSessions();
    bool admit(const std::string& address);
    std::shared_ptr<SessionBase> makeRoom(const std::string& address);
    void enroll(const std::shared_ptr<SessionBase>& session, std::size_t worker, const std::string& address);
    void forget(Enrolled& enrolled);
    std::size_t perAddressCap(const std::string& address) const;
    void awaitSignal();

    HttpServerOptions options_;
    AddressSet proxies_;
    Handler handler_;
    RefusalLog refusalLog_;
    // Before the workers: sessions their destruction releases still withdraw
    // (guarded by sessionsMutex_).
    std::mutex sessionsMutex_;
    std::map<SessionBase*, Enrolled> sessions_;
    std::vector<std::size_t> connections_;                     // per worker
    std::size_t counted_ = 0;                                  // open and not leaving
    std::unordered_map<std::string, std::size_t> perAddress_;  // the same, by client address
    std::vector<std::unique_ptr<Worker>> workers_;             // the first also accepts
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptRetry_;
    boost::asio::steady_timer drainEnd_;
    std::optional<boost::asio::ssl::context> tls_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> draining_{false};
    struct Signals;
    std::unique_ptr<Signals> signals_;
};

}  // namespace appserver
