/*
 * Builds the running server out of one configuration: thread count, HTTP options, databases,
 * router and listener. Requests go from HttpServer to router_, refusals go straight to the log,
 * and the router's metrics are shared with the HTTP side by pointer. The callbacks refer to other
 * members, so http_ is created after them and, being declared last, is destroyed first.
 */
#include "AppServer.h"

#include <thread>

namespace appserver {

unsigned effectiveThreads(const AppConfig& config) {
    // hardware_concurrency may return 0 when it cannot tell; the floor of 2 covers that too.
    return config.threads ? config.threads : std::max(2u, std::thread::hardware_concurrency());
}

namespace {

HttpServerOptions httpOptions(const AppConfig& c, bool stopOnSignals, Metrics& metrics, const RequestLog& log) {
    HttpServerOptions o;
    o.listen = c.listen;
    o.port = c.port;
    o.threads = effectiveThreads(c);
    o.maxBodyBytes = c.maxBodyBytes;
    o.maxHeaderBytes = c.requestLimits.maxHeaderBytes;
    o.readTimeout = c.readTimeout;
    o.writeTimeout = c.writeTimeout;
    // 0 leaves the default of HttpServerOptions in place, while the limit per address is passed on
    // even when 0.
    if (c.maxConnections) o.maxConnections = c.maxConnections;
    o.maxConnectionsPerAddress = c.maxConnectionsPerAddress;
    o.tlsCertificate = c.tlsCertificate;
    o.tlsPrivateKey = c.tlsPrivateKey;
    o.stopOnSignals = stopOnSignals;
    o.proxyProtocolFrom = c.proxyProtocolFrom;
    o.drain = c.drain;
    o.metrics = &metrics;
    o.note = [&log](const std::string& text) { log.note(text); };
    return o;
}

}  // namespace

AppServer::AppServer(const AppConfig& config, RequestLog log, bool stopOnSignals)
    : config_(config),
      log_(std::move(log)),
      signer_(TokenSigner::fromFile(config.signingKeyFile)),
      database_(config_, effectiveThreads(config_),
                DatabasePoolSettings{config_.streamConnections, config_.keptStreamConnections, config_.connectionWait}),
      router_(config_, database_, signer_, log_, {}, WorkPoolSettings{config_.workThreads, config_.workQueue}) {
    http_ = std::make_unique<HttpServer>(
        httpOptions(config_, stopOnSignals, router_.metrics(), log_),
        HttpServer::Handler([this](const HttpRequest& r, Exchange e) { router_.handle(r, std::move(e)); }),
        [this](const Refusal& r) {
            LogEntry e;
            e.id = r.id;
            e.peer = r.peer;
            e.route = "(refused) " + r.text;
            e.status = r.status;
            e.detail = r.detail;
            log_.write(e);
        });
}

}  // namespace appserver
