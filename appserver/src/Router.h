#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "AppConfig.h"
#include "CompanyStore.h"
#include "Database.h"
#include "HttpServer.h"
#include "RequestLog.h"
#include "TokenSigner.h"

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
// route into its HTTP status and {"error": text}, exactly once, here.
class Router {
public:
    Router(const AppConfig& config, Database& database, const TokenSigner& signer, const RequestLog& log);

    HttpResponse handle(const HttpRequest& request) const;

private:
    HttpResponse route(const HttpRequest& request, LogEntry& entry) const;
    HttpResponse signOn(const HttpRequest& request, const std::string& alias, int company, LogEntry& entry) const;
    CallContext authenticate(const HttpRequest& request, const std::string& alias, int company) const;

    const AppConfig& config_;
    Database& database_;
    const TokenSigner& signer_;
    const RequestLog& log_;
};

// The routes of each area, over the checked caller.
HttpResponse providerRoute(Database& database, const CallContext& caller, const std::string& provider,
                           const HttpRequest& request);
HttpResponse methodRoute(const CallContext& caller, const std::string& method,
                         const HttpRequest& request, LogEntry& entry);
HttpResponse jsonResponse(const HttpRequest& request, std::string body);

}  // namespace appserver
