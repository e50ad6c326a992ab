#include "HttpServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <thread>
#include <vector>

#include "JsonText.h"
#include "RequestId.h"
#include "TlsContext.h"

namespace appserver {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

HttpResponse errorResponse(int status, const std::string& text, const std::string& id, unsigned version) {
    HttpResponse res{static_cast<http::status>(status), version};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.set("X-Request-Id", id);
    res.body() = "{\"error\":" + jsonString(text) + ",\"id\":" + jsonString(id) + "}";
    res.prepare_payload();
    return res;
}

// What the server needs of a session to stop it.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    virtual void closeIfIdle() = 0;
};

namespace {

// One connection: reads a request, answers it, and reads the next while
// the client keeps the connection alive. Stream is a plain TCP stream or a
// TLS stream over one.
template <typename Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(HttpServer& server, Stream stream) : server_(server), stream_(std::move(stream)) {
        buffer_.reserve(8 * 1024);  // a usual request arrives in one read
        beast::error_code ec;
        peer_ = lowest().socket().remote_endpoint(ec).address().to_string();
    }
    ~Session() override { server_.withdraw(this); }

    void start() {
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->handshake(); });
    }

    // Closing the socket (rather than cancelling) also ends a read that is
    // between two of its steps, when there is nothing to cancel.
    void closeIfIdle() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->idle_) self->lowest().close();
        });
    }

private:
    void handshake() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            read();
        } else {
            if (server_.stopping()) return;
            idle_ = true;  // no request yet: a stop may close it
            lowest().expires_after(server_.options().readTimeout);
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                self->idle_ = false;
                if (!ec) self->read();
            });
        }
    }

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void read() {
        if (server_.stopping()) return close();
        parser_.emplace();
        parser_->body_limit(server_.options().maxBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(server_.options().maxHeaderBytes));
        idle_ = true;
        lowest().expires_after(server_.options().readTimeout);
        quickAck();
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec || self->parser_->is_done()) return self->onRead(ec);
                                    self->quickAck();
                                    http::async_read(self->stream_, self->buffer_, *self->parser_,
                                                     [self](beast::error_code ec, std::size_t) { self->onRead(ec); });
                                });
    }

    // A client that writes a request's headers and its body as two segments
    // (WinHTTP does) holds the body back until the headers are acknowledged
    // (Nagle's rule), and Linux delays that acknowledgement by up to 40 ms.
    // Quick acknowledgement, asked again at every read since the stack drops
    // it by itself, sends the pending one at once.
    void quickAck() {
#ifdef TCP_QUICKACK
        const int on = 1;
        ::setsockopt(lowest().socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    }

    void onRead(beast::error_code ec) {
        idle_ = false;
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted || ec == beast::error::timeout)
            return close();
        if (ec == http::error::body_limit)
            return refuse(400,
                          "El cuerpo de la solicitud supera el límite de " +
                              std::to_string(server_.options().maxBodyBytes) + " bytes",
                          ec.message());
        if (ec == http::error::header_limit)
            return refuse(400,
                          "Las cabeceras de la solicitud superan el límite de " +
                              std::to_string(server_.options().maxHeaderBytes) + " bytes",
                          ec.message());
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category())  // a malformed request
                return refuse(400, "Solicitud HTTP mal formada", ec.message());
            return close();  // the connection itself failed
        }
        request_ = parser_->release();
        // The answer may come from another thread: it is written on this
        // connection's own, which is kept running until then.
        auto pending = std::make_shared<Pending>(Pending{
            net::prefer(stream_.get_executor(), net::execution::outstanding_work.tracked), this->shared_from_this()});
        server_.handle(request_, {peer_, [pending](HttpResponse response) {
                                      net::dispatch(pending->work,
                                                    [self = pending->self, response = std::move(response)]() mutable {
                                                        self->answer(std::move(response));
                                                    });
                                  }});
    }

    // What an answer given from elsewhere holds. Whichever thread lets go of
    // it last, the session goes before the work that keeps its thread (and
    // so the server) running: members go in the reverse of their order.
    struct Pending {
        decltype(net::prefer(std::declval<Stream&>().get_executor(), net::execution::outstanding_work.tracked)) work;
        std::shared_ptr<Session> self;
    };

    void answer(HttpResponse response) {
        // An answer without a length (streamed to HTTP/1.0) ends with the connection.
        response.keep_alive(request_.keep_alive() && !server_.stopping() &&
                            (response.has_content_length() || response.chunked()));
        request_ = {};
        write(std::move(response));
    }

    void refuse(int status, const std::string& text, const std::string& detail) {
        const std::string id = newRequestId();
        server_.refused({status, text, detail, id, peer_});
        HttpResponse response = errorResponse(status, text, id);
        response.keep_alive(false);  // the rest of the stream cannot be trusted
        write(std::move(response));
    }

    void write(HttpResponse response) {
        response_ = std::make_unique<HttpResponse>(std::move(response));
        lowest().expires_after(server_.options().writeTimeout);
        http::async_write(stream_, *response_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            const bool again = !ec && self->response_->keep_alive();
            self->response_.reset();
            if (again) self->read();
            else self->close();
        });
    }

    void close() {
        beast::error_code ec;
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        } else {
            // A TLS close-notify is polite but not worth waiting long for.
            lowest().expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        }
    }

    HttpServer& server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;  // until its answer is written
    std::unique_ptr<HttpResponse> response_;
    std::string peer_;
    bool idle_ = false;
};

}  // namespace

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
      handler_(std::move(handler)),
      refusalLog_(std::move(refusalLog)),
      connections_(std::max(1u, options_.threads)),
      workers_(makeWorkers(options_.threads)),
      acceptor_(workers_.front()->ioc),
      acceptRetry_(workers_.front()->ioc) {
    tls_ = makeTlsContext(options_.tlsCertificate, options_.tlsPrivateKey);
    const tcp::endpoint endpoint(net::ip::make_address(options_.listen), options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
    if (options_.stopOnSignals) {
        signals_ = std::make_unique<Signals>(workers_.front()->ioc);
        signals_->set.async_wait([this](beast::error_code ec, int) {
            if (!ec) stop();
        });
    }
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
        handler_(request, {std::move(exchange.peer), respond});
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

void HttpServer::enroll(const std::shared_ptr<SessionBase>& session, std::size_t worker) {
    std::lock_guard lock(sessionsMutex_);
    sessions_[session.get()] = {session, worker};
    ++connections_[worker];
}

void HttpServer::withdraw(SessionBase* session) {
    std::lock_guard lock(sessionsMutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    --connections_[it->second.worker];
    sessions_.erase(it);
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

void HttpServer::startSession(tcp::socket socket, std::size_t worker) {
    if (tls_) {
        auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_));
        enroll(session, worker);
        session->start();
    } else {
        auto session = std::make_shared<Session<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)));
        enroll(session, worker);
        session->start();
    }
}

}  // namespace appserver
