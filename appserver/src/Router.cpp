#include "Router.h"

#include <boost/algorithm/string/predicate.hpp>
#include <charconv>
#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include "HttpError.h"

namespace appserver {
namespace http = boost::beast::http;

namespace {

std::string header(const HttpRequest& request, const char* name) {
    auto it = request.find(name);
    return it == request.end() ? std::string() : std::string(it->value());
}

int companyHeader(const HttpRequest& request) {
    const std::string text = header(request, "X-Company");
    if (text.empty()) badRequest("Falta la cabecera X-Company con el código de la empresa");
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        badRequest("El código de empresa \"" + text + "\" no es un número entero");
    return value;
}

}  // namespace

HttpResponse jsonResponse(const HttpRequest& request, std::string body) {
    HttpResponse res{http::status::ok, request.version()};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

Router::Router(const AppConfig& config, Database& database, const TokenSigner& signer, const RequestLog& log)
    : config_(config), database_(database), signer_(signer), log_(log) {}

HttpResponse Router::handle(const HttpRequest& request) const {
    const auto started = std::chrono::steady_clock::now();
    LogEntry entry;
    entry.route = std::string(request.method_string()) + " " + std::string(request.target());
    HttpResponse response;
    try {
        response = route(request, entry);
    } catch (const HttpError& e) {
        response = errorResponse(e.status(), e.what(), request.version());
    } catch (const soci::soci_error& e) {
        response = errorResponse(500, std::string("Error de la base de datos: ") + e.get_error_message(),
                                 request.version());
    } catch (const std::exception& e) {
        response = errorResponse(500, std::string("Error interno del servidor: ") + e.what(), request.version());
    }
    entry.status = response.result_int();
    entry.duration = std::chrono::steady_clock::now() - started;
    log_.write(entry);
    return response;
}

HttpResponse Router::route(const HttpRequest& request, LogEntry& entry) const {
    std::string target(request.target());
    if (auto q = target.find('?'); q != std::string::npos) target.resize(q);
    if (target == "/health") {
        if (request.method() != http::verb::get) notFound("Ruta desconocida: " + target);
        return jsonResponse(request, R"({"status":"ok"})");
    }
    const std::string prefix = "/" + config_.serverName + "/";
    if (!target.starts_with(prefix)) notFound("Servidor de aplicaciones desconocido en la ruta " + target);
    if (!boost::iequals(header(request, "X-Server-Guid"), config_.serverGuid))
        notFound("Clase de servidor desconocida: " + header(request, "X-Server-Guid"));
    std::string alias = header(request, "X-Alias");
    if (alias.empty()) alias = config_.defaultAlias;
    if (!database_.hasAlias(alias)) notFound("Alias de conexión desconocido: " + alias);
    const int company = companyHeader(request);
    entry.company = company;
    if (request.method() != http::verb::post) notFound("Ruta desconocida: " + target);

    const std::string rest = target.substr(prefix.size());
    if (rest == "session") return signOn(request, alias, company, entry);
    const CallContext caller = authenticate(request, alias, company);
    entry.user = caller.login;
    if (rest.starts_with("providers/")) return providerRoute(database_, caller, rest.substr(10), request);
    if (rest.starts_with("methods/")) return methodRoute(caller, rest.substr(8), request, entry);
    notFound("Ruta desconocida: " + target);
}

}  // namespace appserver
