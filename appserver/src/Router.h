#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "AddressSet.h"
#include "AppConfig.h"
#include "CompanyStore.h"
#include "Database.h"
#include "HttpServer.h"
#include "Metrics.h"
#include "PasswordCheckPool.h"
#include "RequestLog.h"
#include "SignOnThrottle.h"
#include "TokenSigner.h"
#include "WorkPool.h"

namespace appserver {

// Who is calling, once the token and the right to the company are checked.
struct CallContext {
    std::string login;
    int company = 0;
    std::string alias;
    std::optional<Company> registered;  // the company's record, read with the right
};

// Turns each request into a response: picks the route, checks the server
// class, alias, company and token, and translates every error escaping a
// route into its HTTP status and {"error": text, "id": request id}, exactly
// once, here. The client gets a short text; the detail goes to the log line
// with the same id. A database out of reach is a 503 with Retry-After, so
// that clients try again. Sign-ons check their password on a pool of their
// own and answer from there; every other signed-on request (the caller's
// check, the providers, the methods) runs on the work pool and answers from
// there, so the threads that serve connections never wait on the database
// or the files.
class Router {
public:
    // `decoyHash` is what a sign-on of a missing user is checked against, so
    // that it costs what a real one does; by default a hash of the cost
    // `user add` gives.
    Router(const AppConfig& config, Database& database, const TokenSigner& signer, const RequestLog& log,
           std::string decoyHash = {}, WorkPoolSettings work = {});
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Answers through `exchange.respond`, exactly once; never throws.
    void handle(const HttpRequest& request, Exchange exchange);
    // What the requests answered here add up to; the server counts its
    // connections and its drain in it too.
    Metrics& metrics() { return metrics_; }

private:
    // One request from its arrival to its answer.
    struct Call {
        LogEntry entry;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        unsigned version = 11;
        std::function<void(HttpResponse)> respond;
        bool draining = false;
        // The route's name in the metrics: never a client's text.
        std::string metricRoute = "other";
        bool counted = true;  // false for the metrics' own requests
    };
    using CallPtr = std::shared_ptr<Call>;

    std::optional<HttpResponse> route(const HttpRequest& request, const CallPtr& call);
    std::optional<HttpResponse> signOn(const HttpRequest& request, const std::string& alias, int company,
                                       const CallPtr& call);
    HttpResponse checkPassword(Call& call, const std::string& login, const std::string& password,
                               const std::string& alias, int company, const std::optional<std::string>& hash,
                               bool right);
    HttpResponse signedOn(const HttpRequest& request, const std::string& alias, int company, const std::string& rest,
                          Call& call);
    // 503 "Servidor ocupado" with Retry-After; `why` goes to the log line.
    HttpResponse busy(Call& call, const char* why) const;
    HttpResponse health(const HttpRequest& request, const Call& call) const;
    std::optional<HttpResponse> exposeMetrics(const HttpRequest& request, const CallPtr& call);
    MetricsSnapshot snapshot();
    std::string metricRoute(const Call& call) const;
    HttpResponse unavailable(Call& call) const;
    CallContext authenticate(const HttpRequest& request, const std::string& alias, int company) const;
    void guarded(Call& call, const std::function<void()>& step) const;
    HttpResponse failure(Call& call) const;
    void finish(Call& call, HttpResponse response) const;

    const AppConfig& config_;
    Database& database_;
    const TokenSigner& signer_;
    const RequestLog& log_;
    std::string decoyHash_;
    AddressSet metricsFrom_;
    mutable Metrics metrics_;  // counts on its own lock
    SignOnThrottle throttle_;
    WorkPool work_;
    // Where the streamed answers start: their waits for a connection of
    // their own pool hold up only each other.
    WorkPool streamStarts_;
    PasswordCheckPool checks_;  // last: its threads stop first
};

// The routes of each area, over the checked caller and the request's body
// (parsed within the request limits).
HttpResponse providerRoute(Database& database, WorkPool& work, const CallContext& caller, const std::string& provider,
                           const HttpRequest& request, const nlohmann::json& body);
HttpResponse methodRoute(Database& database, const AppConfig& config, const CallContext& caller,
                         const std::string& method, const HttpRequest& request, const nlohmann::json& body,
                         LogEntry& entry);
HttpResponse jsonResponse(const HttpRequest& request, std::string body);

}  // namespace appserver
