#pragma once
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "AppConfig.h"
#include "Database.h"
#include "HttpServer.h"
#include "RequestLog.h"
#include "Router.h"
#include "TokenSigner.h"

namespace fuzzing {

// What the seeds and the server share, so that a seed's token is one the
// server accepts: a fixed key, a user "ana" of company 1 whose password
// hash is fixed (and cheap to check, so sign-ons do not slow the fuzzing).
inline constexpr const char* login = "ana";
inline constexpr const char* password = "clave-fuzz";
inline constexpr const char* passwordHash =
    "$argon2id$v=19$m=8,t=1,p=1$PwbMV4r+ros4s3IBXMW0ng$zvGvTheJAW32IJs30Fkwam0e1xm25XuQ2Pg3g8Nhmms";
appserver::TokenSigner::Key signingKey();
std::string validToken();  // for ana, company 1, alias main, expiring in 2100

// The real request handling in this process: a Router over a real SQLite
// database seeded with the sample (a few documents, real files) in a folder
// of its own, answering one request at a time.
class FuzzServer {
public:
    FuzzServer();
    ~FuzzServer();

    // Runs the request through the router and checks what every answer must
    // be: a known status (never 500), a valid UTF-8 JSON body, an error body
    // with its text and id, and valid UTF-8 JSON log lines. Aborts otherwise.
    void serve(const appserver::HttpRequest& request);

private:
    std::filesystem::path dir_;
    appserver::AppConfig config_;
    std::shared_ptr<std::ostringstream> logText_;
    std::unique_ptr<appserver::RequestLog> log_;
    std::unique_ptr<appserver::Database> database_;
    std::unique_ptr<appserver::TokenSigner> signer_;
    std::unique_ptr<appserver::Router> router_;
    long served_ = 0;
};

// Aborts with the message when `ok` is false.
void require(bool ok, const std::string& what);

}  // namespace fuzzing
