/*
 * Runs HTTP requests through the server's router inside the fuzzing process and aborts when an
 * answer breaks the rules that hold for all of them. The constructor builds a seeded SQLite
 * database in a folder of its own, then the log, the database, the signer and the router that uses
 * them. Each call of serve hands over one request, waits for its answer, checks status, body and
 * log lines, and empties the log for the next. The signing key and password hash are shared with
 * validToken, so a token made there matches this server.
 */
#include "FuzzServer.h"

#include <sodium.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "SampleSeeder.h"
#include "UserStore.h"
#include "Utf8.h"

namespace fuzzing {
namespace fs = std::filesystem;
using nlohmann::json;

// Aborts instead of throwing, so that no handler on the way can swallow the failure and the fuzzer
// sees a crash for this input.
void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

appserver::TokenSigner::Key signingKey() {
    appserver::TokenSigner::Key key{};
    // Byte i is 0x5A xor i, so 0x5A, 0x5B, 0x58 and so on: the same key in each process, which
    // keeps stored seeds valid.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(0x5A ^ i);
    return key;
}

std::string validToken() {
    const appserver::TokenSigner signer(signingKey());
    const auto expires = std::chrono::system_clock::time_point(std::chrono::seconds(4102444800));  // 2100-01-01
    // The tag comes from the same hash that the constructor stores for this user; changing one
    // without the other would break the match.
    return signer.issue({login, 1, "main", expires, signer.credentialTag(passwordHash)});
}

FuzzServer::FuzzServer()
    : dir_(fs::temp_directory_path() / ("appserver-fuzz-" + std::to_string(::getpid()))),
      logText_(std::make_shared<std::ostringstream>()) {
    // Only a negative result is a failure; 1 means that the library was already initialised.
    if (sodium_init() < 0) std::abort();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_ = appserver::AppConfig::defaults(dir_ / "appserver.json");
    // One failure after another from one address: the throttle would soon
    // answer everything; its own tests cover it.
    config_.signOnThrottle.freeFailures = config_.signOnThrottle.lockoutFailures = 1u << 30;
    config_.signOnThrottle.addressChecksPerMinute = 1u << 30;
    {
        // The block closes this session before the server's own database object is made.
        soci::session sql;
        appserver::openSession(sql, config_.alias("main"));
        appserver::migrate(sql);
        appserver::SampleSeeder(sql, {20, dir_ / "storage", true}).run();
        appserver::UserStore users(sql);
        users.setPassword(login, passwordHash);
        users.grant(login, 1);
    }
    log_ = std::make_unique<appserver::RequestLog>(std::make_shared<spdlog::sinks::ostream_sink_mt>(*logText_));
    database_ = std::make_unique<appserver::Database>(config_, 2);
    signer_ = std::make_unique<appserver::TokenSigner>(signingKey());
    router_ = std::make_unique<appserver::Router>(config_, *database_, *signer_, *log_, passwordHash);
}

// The router goes first because it was built on the other members, which are destroyed after this
// body.
FuzzServer::~FuzzServer() {
    router_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

namespace {

void checkJsonText(const std::string& text, const char* what) {
    require(appserver::isValidUtf8(text), std::string(what) + " is not UTF-8: " + text);
    require(json::accept(text), std::string(what) + " is not JSON: " + text);
}

}  // namespace

void FuzzServer::serve(const appserver::HttpRequest& request) {
    std::promise<appserver::HttpResponse> answered;
    auto future = answered.get_future();
    // The callback refers to a local promise. That holds because the wait below ends either with
    // the answer or with an abort, never with an early return.
    router_->handle(request,
                    {"127.0.0.1", [&answered](appserver::HttpResponse r) { answered.set_value(std::move(r)); }});
    require(future.wait_for(std::chrono::seconds(10)) == std::future_status::ready, "no answer within 10 s");
    const appserver::HttpResponse response = future.get();
    const int status = response.result_int();
    // A provider's rows come as a stream: read it whole, as a client would.
    std::string body = response.body().text();
    if (appserver::AnswerStream* stream = response.body().streamed())
        while (stream->next(body)) {
        }
    require(status == 200 || status == 400 || status == 401 || status == 403 || status == 404 || status == 429 ||
                status == 503,
            "status " + std::to_string(status) + ": " + body + "\nlog: " + logText_->str());
    // FUZZ_SHOW=1 prints each answer, to see what a seed or a case reaches.
    static const bool show = std::getenv("FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(stderr, "%d %.300s\n", status, body.c_str());
    checkJsonText(body, "the body");
    if (status != 200) {
        const json j = json::parse(body);
        require(j.is_object() && j.contains("error") && j["error"].is_string() && j.contains("id"),
                "error body " + body);
    }
    std::string line;
    std::istringstream lines(logText_->str());
    while (std::getline(lines, line)) checkJsonText(line, "a log line");
    // Emptied so that the next call checks, and prints on failure, only what was logged since.
    logText_->str("");
    // Copies under way pile up: start afresh now and then.
    if (++served_ % 2000 == 0) fs::remove_all(dir_ / "storage" / "empresa1" / "Integracion");
}

}  // namespace fuzzing
