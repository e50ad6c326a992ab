#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "ProxyHeader.h"
#include "RequestFraming.h"
#include "RequestId.h"
#include "SessionHost.h"

namespace appserver {

// One connection: reads a request, answers it, and reads the next while
// the client keeps the connection alive. Stream is a plain TCP stream or a
// TLS stream over one. All its work runs on its stream's executor.
template <typename Stream>
class HttpSession : public SessionBase, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(SessionHost& host, Stream stream, std::string peer)
        : host_(host), stream_(std::move(stream)), peer_(std::move(peer)) {
        buffer_.reserve(8 * 1024);  // a usual request arrives in one read
    }
    ~HttpSession() override { host_.withdraw(this); }

    void start() {
        boost::asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->preamble(); });
    }

    // Closing the socket (rather than cancelling) also ends a read that is
    // between two of its steps, when there is nothing to cancel.
    void closeIfIdle() override {
        boost::asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->idle_) self->lowest().close();
        });
    }

    std::optional<std::chrono::steady_clock::time_point> idleSince() const override {
        const auto since = idleSince_.load(std::memory_order_relaxed);
        if (since == busy) return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
    }

private:
    using tcp_stream = boost::beast::tcp_stream;
    using error_code = boost::beast::error_code;
    static constexpr std::chrono::steady_clock::rep busy = 0;
    static constexpr bool plain = std::is_same_v<Stream, tcp_stream>;

    void waiting(bool idle) {
        idle_ = idle;
        idleSince_.store(idle ? std::chrono::steady_clock::now().time_since_epoch().count() : busy,
                         std::memory_order_relaxed);
    }

    // The first bytes of a connection tell whether it begins with a PROXY
    // protocol header: one is required from a balancer the configuration
    // names, and refused from anyone else. Those bytes stay in the buffer,
    // where the request's parser or the TLS handshake takes them from. The
    // whole header is read within one read time-out.
    void preamble() {
        if (host_.stopping()) return close();
        proxied_ = host_.proxied(peer_);
        waiting(true);  // no request yet: a stop may close it
        lowest().expires_after(host_.options().readTimeout);
        readPreamble();
    }

    void readPreamble() {
        lowest().async_read_some(buffer_.prepare(512), [self = this->shared_from_this()](error_code ec, std::size_t n) {
            if (ec) return self->close();
            self->buffer_.commit(n);
            self->preambleRead();
        });
    }

    void preambleRead() {
        const auto data = buffer_.cdata();
        const std::string_view bytes(static_cast<const char*>(data.data()), data.size());
        if (!proxied_) {
            const ProxySignature signature = proxySignature(bytes);
            if (signature == ProxySignature::partial) return readPreamble();
            if (signature == ProxySignature::present)
                return dropProxied("cabecera PROXY de una dirección que no está en proxy_protocol_from");
            return handshake();
        }
        const ProxyHeader header = parseProxyHeader(bytes);
        if (header.state == ProxyState::invalid) return dropProxied(header.fault);
        if (header.state == ProxyState::incomplete) {
            if (bytes.size() >= maxProxyHeaderBytes) return dropProxied("cabecera PROXY demasiado larga");
            return readPreamble();
        }
        buffer_.consume(header.length);
        if (header.source) peer_ = *header.source;
        handshake();
    }

    // A connection whose start cannot be trusted is closed unanswered: what
    // follows is not known to be HTTP, nor whose it is.
    void dropProxied(const std::string& detail) {
        waiting(false);
        host_.refused(
            {400, "Conexión cerrada: cabecera PROXY no válida o no autorizada", detail, newRequestId(), peer_});
        error_code ec;
        lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        lowest().close();
    }

    void handshake() {
        if constexpr (plain) {
            read();
        } else {
            if (host_.stopping()) return;
            waiting(true);  // no request yet: a stop may close it
            lowest().expires_after(host_.options().readTimeout);
            stream_.async_handshake(boost::asio::ssl::stream_base::server, buffer_.cdata(),
                                    // Beast's buffered handshake asks for a handler that
                                    // takes the error alone, and calls it with the count too.
                                    [self = this->shared_from_this()](error_code ec, std::size_t = 0) {
                                        // The handshake took the bytes read with the
                                        // preamble; what follows is read through TLS.
                                        self->waiting(false);
                                        self->buffer_.consume(self->buffer_.size());
                                        if (!ec) self->read();
                                    });
        }
    }

    tcp_stream& lowest() { return boost::beast::get_lowest_layer(stream_); }

    void read() {
        namespace http = boost::beast::http;
        if (host_.stopping()) return close();
        parser_.emplace();
        parser_->body_limit(host_.options().maxBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(host_.options().maxHeaderBytes));
        header_.reset();
        waiting(true);
        lowest().expires_after(host_.options().readTimeout);
        quickAck();
        http::async_read_header(
            stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t) {
                self->waiting(false);
                if (!ec) {
                    if (auto fault = framingFault(self->parser_->get().base()))
                        return self->refuse(400, "Transfer-Encoding no admitido: solo \"chunked\"", *fault);
                    // A chunked body may end with trailer fields, which the parser
                    // adds to the headers: the headers as they came are kept to
                    // drop them, so that nothing skips a filter of the headers.
                    if (self->parser_->chunked()) self->header_.emplace(self->parser_->get().base());
                }
                if (ec || self->parser_->is_done()) return self->onRead(ec);
                self->quickAck();
                http::async_read(self->stream_, self->buffer_, *self->parser_,
                                 [self](error_code ec, std::size_t) { self->onRead(ec); });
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

    void onRead(error_code ec) {
        namespace http = boost::beast::http;
        namespace net = boost::asio;
        waiting(false);
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
            ec == boost::beast::error::timeout)
            return close();
        if (ec == http::error::body_limit)
            return refuse(400,
                          "El cuerpo de la solicitud supera el límite de " +
                              std::to_string(host_.options().maxBodyBytes) + " bytes",
                          ec.message());
        if (ec == http::error::header_limit)
            return refuse(400,
                          "Las cabeceras de la solicitud superan el límite de " +
                              std::to_string(host_.options().maxHeaderBytes) + " bytes",
                          ec.message());
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category())  // a malformed request
                return refuse(400, "Solicitud HTTP mal formada", ec.message());
            return close();  // the connection itself failed
        }
        request_ = parser_->release();
        if (header_) request_.base() = std::move(*header_);
        header_.reset();
        // The answer may come from another thread: it is written on this
        // connection's own, which is kept running until then.
        auto pending = std::make_shared<Pending>(Pending{
            net::prefer(stream_.get_executor(), net::execution::outstanding_work.tracked), this->shared_from_this()});
        host_.handle(request_, {peer_,
                                [pending](HttpResponse response) {
                                    net::dispatch(pending->work,
                                                  [self = pending->self, response = std::move(response)]() mutable {
                                                      self->answer(std::move(response));
                                                  });
                                },
                                host_.draining()});
    }

    // What an answer given from elsewhere holds. Whichever thread lets go of
    // it last, the session goes before the work that keeps its thread (and
    // so the server) running: members go in the reverse of their order.
    struct Pending {
        decltype(boost::asio::prefer(std::declval<Stream&>().get_executor(),
                                     boost::asio::execution::outstanding_work.tracked)) work;
        std::shared_ptr<HttpSession> self;
    };

    void answer(HttpResponse response) {
        // An answer without a length (streamed to HTTP/1.0) ends with the connection.
        // While the server drains every answer closes its connection, so
        // that the client's next request goes to another server.
        response.keep_alive(request_.keep_alive() && !host_.stopping() && !host_.draining() &&
                            (response.has_content_length() || response.chunked()));
        // The answer to HEAD is the one to GET without its body.
        const bool headersOnly = request_.method() == boost::beast::http::verb::head;
        request_ = {};
        write(std::move(response), headersOnly);
    }

    void refuse(int status, const std::string& text, const std::string& detail) {
        const std::string id = newRequestId();
        host_.refused({status, text, detail, id, peer_});
        HttpResponse response = errorResponse(status, text, id);
        response.keep_alive(false);  // the rest of the stream cannot be trusted
        write(std::move(response), false);
    }

    void write(HttpResponse response, bool headersOnly) {
        namespace http = boost::beast::http;
        response_ = std::make_unique<HttpResponse>(std::move(response));
        serializer_.emplace(*response_);
        lowest().expires_after(host_.options().writeTimeout);
        auto done = [self = this->shared_from_this()](error_code ec, std::size_t) {
            const bool again = !ec && self->response_->keep_alive();
            self->serializer_.reset();
            self->response_.reset();
            if (again) self->read();
            else self->close();
        };
        if (headersOnly) http::async_write_header(stream_, *serializer_, std::move(done));
        else http::async_write(stream_, *serializer_, std::move(done));
    }

    void close() {
        error_code ec;
        if constexpr (plain) {
            stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
        } else {
            // A TLS close-notify is polite but not worth waiting long for.
            lowest().expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](error_code) {});
        }
    }

    SessionHost& host_;
    Stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::optional<HttpRequest::header_type> header_;  // of a chunked request, until its body is read
    HttpRequest request_;                             // until its answer is written
    std::unique_ptr<HttpResponse> response_;
    std::optional<boost::beast::http::response_serializer<AnswerBody>> serializer_;
    std::string peer_;  // the client's address: the socket's, or the one its PROXY header gives
    bool proxied_ = false;
    bool idle_ = false;
    std::atomic<std::chrono::steady_clock::rep> idleSince_{busy};
};

}  // namespace appserver
