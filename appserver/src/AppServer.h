#pragma once
#include <memory>

#include "AppConfig.h"
#include "Database.h"
#include "HttpServer.h"
#include "RequestLog.h"
#include "Router.h"
#include "TokenSigner.h"

namespace appserver {

// The whole server over one configuration: databases opened and migrated,
// the signing key read, the socket listening once constructed.
class AppServer {
public:
    AppServer(const AppConfig& config, RequestLog log, bool stopOnSignals = false);
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    unsigned short port() const { return http_->port(); }
    bool tls() const { return config_.tlsEnabled(); }
    void run() { http_->run(); }
    void stop() { http_->stop(); }

private:
    AppConfig config_;
    RequestLog log_;
    TokenSigner signer_;
    Database database_;
    Router router_;
    std::unique_ptr<HttpServer> http_;
};

unsigned effectiveThreads(const AppConfig& config);

}  // namespace appserver
