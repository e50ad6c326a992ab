#include "Router.h"

#include <soci/soci.h>

#include <boost/algorithm/string/predicate.hpp>

#include "DatabaseUnavailable.h"
#include "GenericCommands.h"
#include "HttpError.h"
#include "Identity.h"
#include "PasswordHash.h"
#include "RequestId.h"
#include "RequestLimits.h"
#include "TargetFolderLeases.h"
#include "Utf8.h"

namespace appserver {
namespace http = boost::beast::http;

namespace {

std::string header(const HttpRequest& request, const char* name) {
    auto it = request.find(name);
    return it == request.end() ? std::string() : std::string(it->value());
}

}  // namespace

HttpResponse jsonResponse(const HttpRequest& request, std::string body) {
    HttpResponse res{http::status::ok, request.version()};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

Router::Router(const AppConfig& config, Database& database, const TokenSigner& signer, const RequestLog& log,
               std::string decoyHash, WorkPoolSettings work)
    : config_(config),
      database_(database),
      signer_(signer),
      log_(log),
      decoyHash_(decoyHash.empty() ? hashPassword("una contraseña que nadie usa") : std::move(decoyHash)),
      metricsFrom_(config.metricsFrom),
      throttle_(config.signOnThrottle),
      work_(work),
      streamStarts_(work),
      checks_(config.passwordChecks) {}

void Router::handle(const HttpRequest& request, Exchange exchange) {
    auto call = std::make_shared<Call>();
    call->version = request.version();
    call->respond = std::move(exchange.respond);
    call->entry.id = newRequestId();
    call->entry.peer = std::move(exchange.peer);
    call->draining = exchange.draining;
    guarded(*call, [&] {
        call->entry.route = printable(std::string(request.method_string()) + " " + std::string(request.target()), 200);
        if (auto response = route(request, call)) finish(*call, std::move(*response));
    });
}

// Runs one step of a call; whatever escapes it becomes the call's answer.
void Router::guarded(Call& call, const std::function<void()>& step) const {
    try {
        step();
    } catch (...) {
        finish(call, failure(call));
    }
}

// The answer for the exception under way: its own text for an HttpError,
// a short text with the request id for anything else.
HttpResponse Router::failure(Call& call) const {
    const std::string& id = call.entry.id;
    try {
        throw;
    } catch (const HttpError& e) {
        call.entry.detail = e.detail();
        HttpResponse r = errorResponse(e.status(), e.what(), id, call.version);
        if (e.status() == 503) r.set(http::field::retry_after, "1");
        return r;
    } catch (const DatabaseUnavailable& e) {
        call.entry.detail = std::string("base de datos: ") + e.what();
        return unavailable(call);
    } catch (const soci::soci_error& e) {
        call.entry.detail = "base de datos: " + e.get_error_message();
        if (connectionLost(e)) return unavailable(call);
        return errorResponse(500, "Error de la base de datos (solicitud " + id + ")", id, call.version);
    } catch (const std::exception& e) {
        call.entry.detail = e.what();
    } catch (...) {
        call.entry.detail = "excepción desconocida";
    }
    return errorResponse(500, "Error interno del servidor (solicitud " + id + ")", id, call.version);
}

// A database out of reach is expected back soon (a restart, sessions ended
// and opened anew at the next lease): the client is told to try again.
HttpResponse Router::unavailable(Call& call) const {
    HttpResponse r =
        errorResponse(503, "La base de datos no está disponible; intente de nuevo", call.entry.id, call.version);
    r.set(http::field::retry_after, "1");
    return r;
}

void Router::finish(Call& call, HttpResponse response) const {
    response.set("X-Request-Id", call.entry.id);
    call.entry.status = response.result_int();
    call.entry.duration = std::chrono::steady_clock::now() - call.started;
    if (call.counted) metrics_.record(metricRoute(call), call.entry.status, call.entry.duration);
    try {
        log_.write(call.entry);
    } catch (...) {
        // An answer matters more than its log line.
    }
    call.respond(std::move(response));
}

std::optional<HttpResponse> Router::route(const HttpRequest& request, const CallPtr& call) {
    LogEntry& entry = call->entry;
    std::string target(request.target());
    if (auto q = target.find('?'); q != std::string::npos) target.resize(q);
    if (target == "/health") {
        if (request.method() != http::verb::get) notFound("Ruta desconocida: " + printable(target));
        call->metricRoute = "health";
        return health(request, *call);
    }
    if (target == "/metrics") return exposeMetrics(request, call);
    const std::string prefix = "/" + config_.serverName + "/";
    if (!target.starts_with(prefix)) notFound("Servidor de aplicaciones desconocido en la ruta " + printable(target));
    const std::string guid = header(request, "X-Server-Guid");
    if (!boost::iequals(guid, config_.serverGuid)) notFound("Clase de servidor desconocida: " + printable(guid));
    std::string alias = header(request, "X-Alias");
    checkAlias(alias);
    if (alias.empty()) alias = config_.defaultAlias;
    if (!database_.hasAlias(alias)) notFound("Alias de conexión desconocido: " + alias);
    const int company = companyCode(header(request, "X-Company"));
    entry.company = company;
    if (request.method() != http::verb::post) notFound("Ruta desconocida: " + printable(target));

    const std::string rest = target.substr(prefix.size());
    if (rest == "session" || rest == "methods/Generic" || rest == "providers/SPrvdrInfoBase" ||
        rest == "providers/SPrvdrGnInfoEmpty")
        call->metricRoute = rest;
    // The request stays valid until the call is answered. A sign-on's
    // look-ups run on the work pool too, then its check on the check pool.
    auto job = [this, call, &request, alias, company, rest] {
        guarded(*call, [&] {
            if (rest == "session") {
                if (auto response = signOn(request, alias, company, call)) finish(*call, std::move(*response));
                return;
            }
            finish(*call, signedOn(request, alias, company, rest, *call));
        });
    };
    WorkPool& pool = rest == "providers/SPrvdrInfoBase" ? streamStarts_ : work_;
    if (pool.submit(std::move(job))) return std::nullopt;
    return busy(*call, "sin turno en el grupo de trabajo");
}

// A balancer takes a server that says it is going out of its rotation
// before it stops.
HttpResponse Router::health(const HttpRequest& request, const Call& call) const {
    if (!call.draining) return jsonResponse(request, R"({"status":"ok"})");
    HttpResponse response = jsonResponse(request, R"({"status":"draining"})");
    response.result(http::status::service_unavailable);
    return response;
}

// Only for the addresses the configuration names; to anyone else there is
// no such route. Its gauges read the database, so it runs on the work pool.
std::optional<HttpResponse> Router::exposeMetrics(const HttpRequest& request, const CallPtr& call) {
    if (request.method() != http::verb::get || !metricsFrom_.contains(call->entry.peer))
        notFound("Ruta desconocida: /metrics");
    call->counted = false;
    auto job = [this, call, version = request.version()] {
        guarded(*call, [&] {
            HttpResponse response{http::status::ok, version};
            response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            response.body() = metrics_.render(snapshot());
            response.prepare_payload();
            finish(*call, std::move(response));
        });
    };
    if (work_.submit(std::move(job))) return std::nullopt;
    return busy(*call, "sin turno en el grupo de trabajo");
}

MetricsSnapshot Router::snapshot() {
    MetricsSnapshot s;
    s.checksRunning = checks_.running();
    s.checksWaiting = checks_.waiting();
    s.pools = database_.usage();
    try {
        long long leases = 0;
        for (const auto& [alias, settings] : config_.aliases)
            leases += TargetFolderLeases(database_, alias, config_.leaseIdle).live();
        s.leasesHeld = leases;
    } catch (...) {
        // A database out of reach leaves that gauge out, not the others.
    }
    return s;
}

// The route's name, or the Generic command's when it is one of those served.
std::string Router::metricRoute(const Call& call) const {
    if (call.metricRoute != "methods/Generic") return call.metricRoute;
    const std::string& logged = call.entry.route;
    if (logged.starts_with("Generic:") && GenericCommands::isCommand(logged.substr(8))) return logged;
    return "Generic:other";
}

// On the work pool: the caller's check and its route.
HttpResponse Router::signedOn(const HttpRequest& request, const std::string& alias, int company,
                              const std::string& rest, Call& call) {
    const CallContext caller = authenticate(request, alias, company);
    call.entry.user = caller.login;
    if (rest.starts_with("providers/"))
        return providerRoute(database_, work_, caller, printable(rest.substr(10)), request,
                             parseJsonBody(request.body(), config_.requestLimits));
    if (rest.starts_with("methods/"))
        return methodRoute(database_, config_, caller, printable(rest.substr(8)), request,
                           parseJsonBody(request.body(), config_.requestLimits), call.entry);
    notFound("Ruta desconocida: " + printable(std::string(request.target())));
}

}  // namespace appserver
