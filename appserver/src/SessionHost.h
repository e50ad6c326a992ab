#pragma once
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AnswerBody.h"

namespace appserver {

class Metrics;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<AnswerBody>;

// How many connections the descriptor limit of this process leaves room
// for, past those the database, the documents and the log need.
std::size_t connectionsTheDescriptorsAllow();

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
    // Open connections at most, and from one client address at most (0: a
    // quarter of the whole). At either cap the connection idle the longest
    // makes room for a new one; with none idle the new one is closed.
    std::size_t maxConnections = connectionsTheDescriptorsAllow();
    std::size_t maxConnectionsPerAddress = 0;
    // Peers (addresses and CIDR blocks) whose connections begin with a PROXY
    // protocol header naming the client; theirs are exempt from the cap per
    // address, which the balancer's connections would all share.
    std::vector<std::string> proxyProtocolFrom;
    // How long a signal to stop leaves the server serving while /health
    // says it is going, before it stops (0: it stops at once).
    std::chrono::seconds drain{0};
    Metrics* metrics = nullptr;                    // counts the open connections and the drain
    std::function<void(const std::string&)> note;  // for the log's plain events
};

// What a handler gets with a request besides the request: the client's
// address and where the answer goes. `respond` may be called from any
// thread, once; the request stays valid until then.
struct Exchange {
    std::string peer;
    std::function<void(HttpResponse)> respond;
    bool draining = false;  // the server is about to stop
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

// What the server needs of a connection: to close it when it waits for a
// request (to stop, or to make room), and since when it waits.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    virtual void closeIfIdle() = 0;
    // Since when the connection waits for a request; nullopt while it reads
    // or answers one.
    virtual std::optional<std::chrono::steady_clock::time_point> idleSince() const = 0;
};

// What a connection needs of the server that accepted it.
class SessionHost {
public:
    virtual const HttpServerOptions& options() const = 0;
    virtual bool stopping() const = 0;
    // Told to stop and still serving for a while: answers close their connection.
    virtual bool draining() const = 0;
    // Whether a connection from this peer begins with a PROXY protocol header.
    virtual bool proxied(const std::string& address) const = 0;
    // Never throws: a handler that does is answered with a 500 here.
    virtual void handle(const HttpRequest& request, Exchange exchange) const = 0;
    virtual void refused(const Refusal& refusal) const = 0;
    // Called by the connection's destructor.
    virtual void withdraw(SessionBase* session) = 0;

protected:
    ~SessionHost() = default;
};

// The error answer every refusal uses: {"error": text, "id": request id},
// the id also in the header X-Request-Id.
HttpResponse errorResponse(int status, const std::string& text, const std::string& id, unsigned version = 11);

}  // namespace appserver
