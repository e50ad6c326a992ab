#include "HttpServer.h"

#include <sys/resource.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <limits>
#include <thread>
#include <vector>

#include "HttpSession.h"
#include "JsonText.h"
#include "Metrics.h"
#include "RequestId.h"
#include "TlsContext.h"

namespace appserver {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

std::size_t connectionsTheDescriptorsAllow() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 768;
    const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
    // A quarter, and at least 64, stays for everything else.
    const rlim_t reserve = std::max<rlim_t>(64, soft / 4);
    return soft > reserve + 16 ? static_cast<std::size_t>(soft - reserve) : 16;
}

HttpResponse errorResponse(int status, const std::string& text, const std::string& id, unsigned version) {
    HttpResponse res{static_cast<http::status>(status), version};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.set("X-Request-Id", id);
    res.body() = "{\"error\":" + jsonString(text) + ",\"id\":" + jsonString(id) + "}";
    res.prepare_payload();
    return res;
}

struct HttpServer::Signals {
    net::signal_set set;
    explicit Signals(net::io_context& ioc) : set(ioc, SIGINT, SIGTERM) {}
};

// One thread of the pool with its own io_context. A connection is given to
// one worker when it is accepted and all its operations run on that
// worker's thread, so a request is read, handled and answered without
// passing between threads.
struct HttpServer::Worker {
    net::io_context ioc{1};
    // Held until `stop`: `run` must not end on its own while the server is
    // serving, even at an instant when no operation is under way.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> keepRunning{ioc.get_executor()};
};

HttpServer::HttpServer(const HttpServerOptions& options, PlainHandler handler, RefusalLog refusalLog)
    : HttpServer(options, Handler([handler = std::move(handler)](const HttpRequest& request, Exchange exchange) {
                     exchange.respond(handler(request));
                 }),
                 std::move(refusalLog)) {}

HttpServer::HttpServer(const HttpServerOptions& options, Handler handler, RefusalLog refusalLog)
    : options_(options),
      proxies_(options_.proxyProtocolFrom),
      handler_(std::move(handler)),
      refusalLog_(std::move(refusalLog)),
      connections_(std::max(1u, options_.threads)),
      workers_(makeWorkers(options_.threads)),
      acceptor_(workers_.front()->ioc),
      acceptRetry_(workers_.front()->ioc),
      drainEnd_(workers_.front()->ioc) {
    tls_ = makeTlsContext(options_.tlsCertificate, options_.tlsPrivateKey);
    const tcp::endpoint endpoint(net::ip::make_address(options_.listen), options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
    if (options_.stopOnSignals) {
        signals_ = std::make_unique<Signals>(workers_.front()->ioc);
        awaitSignal();
    }
}

// The first signal retires the server; one more during the drain stops it
// at once.
void HttpServer::awaitSignal() {
    signals_->set.async_wait([this](beast::error_code ec, int) {
        if (ec) return;
        if (draining_) return stop();
        retire();
        if (!stopping_) awaitSignal();
    });
}

void HttpServer::retire() {
    net::post(acceptor_.get_executor(), [this] {
        if (stopping_ || draining_) return;
        const auto seconds = options_.drain.count();
        if (options_.note) {
            try {
                options_.note(seconds > 0 ? "deteniendo: /health responde 503 y las conexiones se cierran tras cada "
                                            "respuesta durante " +
                                                std::to_string(seconds) + " s; luego se deja de aceptar conexiones"
                                          : "deteniendo: se deja de aceptar conexiones");
            } catch (...) {
                // The log must not keep the server from stopping.
            }
        }
        if (seconds <= 0) return stop();
        draining_ = true;
        if (options_.metrics) options_.metrics->setDraining(true);
        drainEnd_.expires_after(options_.drain);
        drainEnd_.async_wait([this](beast::error_code ec) {
            if (!ec) stop();
        });
    });
}

HttpServer::~HttpServer() = default;

std::vector<std::unique_ptr<HttpServer::Worker>> HttpServer::makeWorkers(unsigned threads) {
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < std::max(1u, threads); ++i) workers.push_back(std::make_unique<Worker>());
    return workers;
}

void HttpServer::run() {
    net::post(acceptor_.get_executor(), [this] { accept(); });
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < workers_.size(); ++i) pool.emplace_back([this, i] { runWorker(*workers_[i]); });
    runWorker(*workers_.front());
    for (auto& t : pool) t.join();
}

// The last resort of every asynchronous operation: what escapes one is
// logged and the thread goes on serving, instead of ending the process.
void HttpServer::runWorker(Worker& worker) {
    for (;;) {
        try {
            worker.ioc.run();
            return;
        } catch (const std::exception& e) {
            refused({500, "Error interno del servidor", e.what(), newRequestId(), ""});
        } catch (...) {
            refused({500, "Error interno del servidor", "excepción desconocida", newRequestId(), ""});
        }
    }
}

void HttpServer::handle(const HttpRequest& request, Exchange exchange) const {
    // The answer goes once: a handler that answered and then threw is not answered twice.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto respond = [answered, inner = std::move(exchange.respond)](HttpResponse response) {
        if (!answered->exchange(true)) inner(std::move(response));
    };
    const std::string peer = exchange.peer;
    try {
        handler_(request, {std::move(exchange.peer), respond, exchange.draining});
        return;
    } catch (const std::exception& e) {
        lastResort(request, peer, respond, e.what());
    } catch (...) {
        lastResort(request, peer, respond, "excepción desconocida");
    }
}

void HttpServer::stop() {
    net::post(acceptor_.get_executor(), [this] {
        if (stopping_.exchange(true)) return;
        // From here on, `run` returns once the last connection is done.
        for (auto& worker : workers_) worker->keepRunning.reset();
        beast::error_code ec;
        acceptor_.close(ec);
        acceptRetry_.cancel();
        drainEnd_.cancel();
        if (signals_) signals_->set.cancel(ec);
        for (const auto& session : liveSessions()) session->closeIfIdle();
    });
}

// The owners taken here may be the last ones: they are released after the
// lock, since a session's destructor takes it to withdraw.
std::vector<std::shared_ptr<SessionBase>> HttpServer::liveSessions() {
    std::vector<std::shared_ptr<SessionBase>> live;
    std::lock_guard lock(sessionsMutex_);
    live.reserve(sessions_.size());
    for (const auto& [raw, enrolled] : sessions_)
        if (auto session = enrolled.session.lock()) live.push_back(std::move(session));
    return live;
}

void HttpServer::refused(const Refusal& refusal) const {
    try {
        if (refusalLog_) refusalLog_(refusal);
    } catch (...) {
        // The log must not take the server down with it.
    }
}

void HttpServer::lastResort(const HttpRequest& request, const std::string& peer,
                            const std::function<void(HttpResponse)>& respond, const std::string& detail) const {
    const std::string id = newRequestId();
    refused({500, "Error interno del servidor", detail, id, peer});
    respond(errorResponse(500, "Error interno del servidor (solicitud " + id + ")", id, request.version()));
}

void HttpServer::enroll(const std::shared_ptr<SessionBase>& session, std::size_t worker, const std::string& address) {
    std::lock_guard lock(sessionsMutex_);
    sessions_[session.get()] = {session, worker, address};
    ++connections_[worker];
    ++counted_;
    ++perAddress_[address];
    if (options_.metrics) options_.metrics->connectionOpened();
}

// Takes a connection out of the counts the caps apply to (the caller holds
// the lock).
void HttpServer::forget(Enrolled& enrolled) {
    if (enrolled.leaving) return;
    enrolled.leaving = true;
    --counted_;
    if (--perAddress_[enrolled.address] == 0) perAddress_.erase(enrolled.address);
}

void HttpServer::withdraw(SessionBase* session) {
    std::lock_guard lock(sessionsMutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    forget(it->second);
    --connections_[it->second.worker];
    sessions_.erase(it);
    if (options_.metrics) options_.metrics->connectionClosed();
}

// Whether a new connection from `address` may stay: below both caps it
// does; at one, the connection idle the longest that the cap counts (of the
// same address at its own cap) is closed to make room for it.
bool HttpServer::admit(const std::string& address) {
    std::shared_ptr<SessionBase> victim = makeRoom(address);
    if (victim) victim->closeIfIdle();  // after the lock: closing may end the session
    std::lock_guard lock(sessionsMutex_);
    const std::size_t total = std::max<std::size_t>(1, options_.maxConnections);
    const auto it = perAddress_.find(address);
    return counted_ < total && (it == perAddress_.end() || it->second < perAddressCap(address));
}

// A balancer's connections all come from its address: only the whole cap
// holds them.
std::size_t HttpServer::perAddressCap(const std::string& address) const {
    if (proxies_.contains(address)) return std::numeric_limits<std::size_t>::max();
    const std::size_t total = std::max<std::size_t>(1, options_.maxConnections);
    return options_.maxConnectionsPerAddress ? options_.maxConnectionsPerAddress : std::max<std::size_t>(1, total / 4);
}

std::shared_ptr<SessionBase> HttpServer::makeRoom(const std::string& address) {
    std::lock_guard lock(sessionsMutex_);
    const std::size_t total = std::max<std::size_t>(1, options_.maxConnections);
    const auto count = perAddress_.find(address);
    const bool addressFull = count != perAddress_.end() && count->second >= perAddressCap(address);
    if (!addressFull && counted_ < total) return nullptr;
    Enrolled* oldest = nullptr;
    std::shared_ptr<SessionBase> chosen;
    std::chrono::steady_clock::time_point since;
    for (auto& [raw, enrolled] : sessions_) {
        if (enrolled.leaving || (addressFull && enrolled.address != address)) continue;
        auto session = enrolled.session.lock();  // none: it is going anyway
        const auto idle = session ? session->idleSince() : std::nullopt;
        if (!idle || (oldest && *idle >= since)) continue;
        oldest = &enrolled;
        chosen = std::move(session);
        since = *idle;
    }
    if (oldest) forget(*oldest);
    return chosen;
}

// Connections are kept alive for long, so a new one goes to the thread
// serving the fewest.
std::size_t HttpServer::leastBusyWorker() {
    std::lock_guard lock(sessionsMutex_);
    std::size_t best = 0;
    for (std::size_t i = 1; i < connections_.size(); ++i)
        if (connections_[i] < connections_[best]) best = i;
    return best;
}

void HttpServer::accept() {
    if (stopping_) return;
    const std::size_t worker = leastBusyWorker();
    acceptor_.async_accept(workers_[worker]->ioc, [this, worker](beast::error_code ec, tcp::socket socket) {
        if (stopping_ || ec == net::error::operation_aborted) return;  // closed by stop
        if (ec) return acceptLater();
        socket.set_option(tcp::no_delay(true), ec);
        try {
            startSession(std::move(socket), worker);
        } catch (const std::exception& e) {  // this connection is lost, not the next ones
            refused({500, "Error interno del servidor", e.what(), newRequestId(), ""});
        }
        accept();
    });
}

// An accept that failed (out of descriptors, say) is tried again shortly
// rather than left to end: the server keeps serving until it is stopped.
void HttpServer::acceptLater() {
    acceptRetry_.expires_after(std::chrono::milliseconds(100));
    acceptRetry_.async_wait([this](beast::error_code ec) {
        if (!ec) accept();
    });
}

// A connection over a cap that nothing idle makes room for is closed at
// once, before it costs more than its descriptor.
void HttpServer::startSession(tcp::socket socket, std::size_t worker) {
    beast::error_code ec;
    std::string address = socket.remote_endpoint(ec).address().to_string();
    if (ec || !admit(address)) return;
    SessionHost& host = *this;
    if (tls_) {
        auto session = std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
            host, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_), address);
        enroll(session, worker, address);
        session->start();
    } else {
        auto session =
            std::make_shared<HttpSession<beast::tcp_stream>>(host, beast::tcp_stream(std::move(socket)), address);
        enroll(session, worker, address);
        session->start();
    }
}

}  // namespace appserver
