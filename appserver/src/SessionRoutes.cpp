// Sign-on and the check of every later request (members of Router).
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "HttpError.h"
#include "PasswordHash.h"
#include "Router.h"
#include "UserStore.h"

namespace appserver {

namespace {

struct Credentials {
    std::string login;
    std::string password;
};

std::string authorization(const HttpRequest& request) {
    auto it = request.find(boost::beast::http::field::authorization);
    return it == request.end() ? std::string() : std::string(it->value());
}

Credentials basicCredentials(const HttpRequest& request) {
    const std::string value = authorization(request);
    if (!value.starts_with("Basic ")) unauthorized("Faltan el usuario y la contraseña");
    const std::string encoded = value.substr(6);
    std::string decoded(encoded.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                          encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        unauthorized("Las credenciales enviadas no son válidas");
    decoded.resize(length);
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) unauthorized("Las credenciales enviadas no son válidas");
    return {decoded.substr(0, colon), decoded.substr(colon + 1)};
}

[[noreturn]] void noRight(const std::string& login, int company) {
    forbidden("El usuario " + login + " no tiene derecho sobre la empresa " + std::to_string(company));
}

}  // namespace

HttpResponse Router::signOn(const HttpRequest& request, const std::string& alias, int company, LogEntry& entry) const {
    const Credentials credentials = basicCredentials(request);
    entry.user = credentials.login;
    soci::session sql(database_.pool(alias));
    UserStore users(sql);
    const auto hash = users.passwordHash(credentials.login);
    // A missing user costs the same hash check, so timing does not tell
    // which logins exist.
    static const std::string decoy = hashPassword("una contraseña que nadie usa");
    if (!verifyPassword(hash.value_or(decoy), credentials.password) || !hash)
        unauthorized("Usuario o contraseña incorrectos");
    if (!users.hasRight(credentials.login, company)) noRight(credentials.login, company);
    TokenClaims claims{credentials.login, company, alias, std::chrono::system_clock::now() + config_.tokenLifetime};
    claims.expires = std::chrono::time_point_cast<std::chrono::seconds>(claims.expires);
    const nlohmann::json body = {{"token", signer_.issue(claims)}, {"expires", isoTime(claims.expires)}};
    return jsonResponse(request, body.dump());
}

CallContext Router::authenticate(const HttpRequest& request, const std::string& alias, int company) const {
    const std::string value = authorization(request);
    if (!value.starts_with("Bearer ")) unauthorized("Falta el token de sesión; inicie sesión");
    const TokenClaims claims = signer_.verify(value.substr(7), std::chrono::system_clock::now());
    if (claims.alias != alias) unauthorized("La sesión no corresponde al alias de conexión " + alias);
    if (claims.company != company)
        forbidden("La sesión no corresponde a la empresa " + std::to_string(company));
    Database::Lease lease(database_, alias);
    auto right = lease.rights().find(claims.login, company);
    if (!right) noRight(claims.login, company);
    return {claims.login, company, alias, std::move(right->company)};
}

}  // namespace appserver
