// Sign-on and the check of every later request (members of Router).
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "HttpError.h"
#include "Identity.h"
#include "PasswordHash.h"
#include "Router.h"
#include "UserStore.h"
#include "Utf8.h"

namespace appserver {
namespace http = boost::beast::http;

namespace {

// Goes only to the log entry, through busy; the client gets the general text instead.
constexpr const char* checkPoolFull = "sin turno para comprobar la contraseña";

struct Credentials {
    std::string login;
    std::string password;
};

// A missing header gives an empty string, so the scheme checks of both callers treat it like a
// header of another scheme.
std::string authorization(const HttpRequest& request) {
    auto it = request.find(http::field::authorization);
    return it == request.end() ? std::string() : std::string(it->value());
}

// Splits at the first colon, so a password may contain colons and a login cannot: "ana:a:b" gives
// the login "ana" and the password "a:b". An empty part passes here; the login is judged by
// checkLogin in signOn.
Credentials basicCredentials(const HttpRequest& request) {
    const std::string value = authorization(request);
    if (!value.starts_with("Basic ")) unauthorized("Faltan el usuario y la contraseña");
    const std::string encoded = value.substr(6);
    // Base64 decodes to fewer bytes than it takes, so the encoded size is room enough; length then
    // tells how many bytes are real and the resize drops the rest.
    std::string decoded(encoded.size(), '\0');
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, the whole value must be base64, or the call
    // fails; "YTpi" decodes to "a:b".
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                          encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        unauthorized("Las credenciales enviadas no son válidas", "Basic no es base64");
    decoded.resize(length);
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) unauthorized("Las credenciales enviadas no son válidas", "Basic sin \":\"");
    return {decoded.substr(0, colon), decoded.substr(colon + 1)};
}

[[noreturn]] void noRight(const std::string& login, int company) {
    forbidden("El usuario " + login + " no tiene derecho sobre la empresa " + std::to_string(company));
}

// Rounds up, so a client that waits as told does not come back too early: 1 ms and 1000 ms give 1,
// 1001 ms gives 2.
std::string seconds(std::chrono::milliseconds ms) { return std::to_string((ms.count() + 999) / 1000); }

// The verdict's detail, with its counts, stays in the log entry; the client learns only the wait,
// the same number in the text and in Retry-After.
HttpResponse throttled(LogEntry& entry, unsigned version, const SignOnThrottle::Verdict& verdict) {
    entry.detail = verdict.detail;
    HttpResponse r =
        errorResponse(429,
                      (verdict.lockedOut ? "Inicio de sesión bloqueado por demasiados intentos fallidos; espere "
                                         : "Demasiados intentos fallidos; espere ") +
                          seconds(verdict.retryAfter) + " s antes de volver a intentarlo",
                      entry.id, version);
    r.set(http::field::retry_after, seconds(verdict.retryAfter));
    return r;
}

}  // namespace

// On the work pool: the look-ups, then the password check handed to the
// check pool, which answers. The throttle decides first, so
// a refused attempt costs no hash at all.
std::optional<HttpResponse> Router::signOn(const HttpRequest& request, const std::string& alias, int company,
                                           const CallPtr& call) {
    Credentials credentials = basicCredentials(request);
    // Set before checkLogin, so that the entry names the login even when that check refuses it.
    call->entry.user = printable(credentials.login, maxIdentityBytes);
    checkLogin(credentials.login);
    std::optional<std::string> hash;
    bool right = false;
    {
        // The session is given back at the end of this block, so none is held while the job waits
        // its turn and hashes; checkPassword leases its own.
        Database::Lease lease(database_, alias);
        const auto verdict =
            throttle_.admit(lease.sql(), credentials.login, call->entry.peer, SignOnThrottle::Clock::now());
        if (!verdict.allowed) return throttled(call->entry, call->version, verdict);
        UserStore users(lease.sql());
        hash = users.passwordHash(credentials.login);
        // Only noted here: an unknown login or a missing right still goes on to the password
        // check, and checkPassword refuses it afterwards.
        right = hash && users.hasRight(credentials.login, company);
    }
    // The job outlives this call, so it owns copies of what it needs and holds nothing of the
    // request or of the local credentials.
    const std::string login = credentials.login;
    // The check's answer is sent once its thread of the pool is free again.
    auto run = [this, call, login, password = std::move(credentials.password), alias, company, hash,
                right]() -> PasswordCheckPool::Job {
        auto answer = std::make_shared<HttpResponse>();
        try {
            *answer = checkPassword(*call, login, password, alias, company, hash, right);
        } catch (...) {
            *answer = failure(*call);
        }
        return [this, call, answer] { guarded(*call, [&] { finish(*call, std::move(*answer)); }); };
    };
    // Sends its answer through finish, unlike the 503 below, which goes back to the caller as the
    // return value.
    auto late = [this, call] { guarded(*call, [&] { finish(*call, busy(*call, checkPoolFull)); }); };
    // An empty result tells the caller that the answer comes later. A call may be answered only
    // once, so a submit that returns false must run neither callback.
    if (checks_.submit(std::move(run), std::move(late))) return std::nullopt;
    return busy(*call, checkPoolFull);
}

HttpResponse Router::busy(Call& call, const char* why) const {
    call.entry.detail = why;
    HttpResponse r =
        errorResponse(503, "Servidor ocupado; intente de nuevo en unos segundos", call.entry.id, call.version);
    r.set(http::field::retry_after, "1");
    return r;
}

// On a thread of the check pool.
HttpResponse Router::checkPassword(Call& call, const std::string& login, const std::string& password,
                                   const std::string& alias, int company, const std::optional<std::string>& hash,
                                   bool right) {
    // A missing user costs the same hash check, so timing does not tell
    // which logins exist.
    const bool known = verifyPassword(hash.value_or(decoyHash_), password) && hash;
    {
        Database::Lease lease(database_, alias);
        // False for a wrong password and for a missing user alike, even if the password matched
        // the decoy, so both are counted and answered the same way.
        if (!known) {
            // One instant serves both calls, so the log shows the wait in full: with the default
            // settings a third failure in a row reads as a wait of 1000 ms.
            const auto now = SignOnThrottle::Clock::now();
            throttle_.failed(lease.sql(), login, call.entry.peer, now);
            call.entry.detail = throttle_.describe(lease.sql(), login, call.entry.peer, now);
        } else {
            // The password alone clears the failures, even if the missing right refuses the
            // sign-on below.
            throttle_.succeeded(lease.sql(), login, call.entry.peer);
        }
    }
    // The password comes before the right, so only someone who knows it learns whether the login
    // may use the company. Both refusals wait until the throttle has its record and the session is
    // back.
    if (!known) unauthorized("Usuario o contraseña incorrectos");
    if (!right) noRight(login, company);
    TokenClaims claims{login, company, alias, std::chrono::system_clock::now() + config_.tokenLifetime,
                       signer_.credentialTag(*hash)};
    // Cut to whole seconds before signing, so the token and the "expires" field are made from the
    // same instant: 10:00:00.750 becomes 10:00:00.
    claims.expires = std::chrono::time_point_cast<std::chrono::seconds>(claims.expires);
    const nlohmann::json body = {{"token", signer_.issue(claims)}, {"expires", isoTime(claims.expires)}};
    HttpResponse r{http::status::ok, call.version};
    r.set(http::field::content_type, "application/json; charset=utf-8");
    r.body() = body.dump();
    r.prepare_payload();
    return r;
}

// Compares the token's alias and company with those asked for before leasing a session, so a token
// for another company costs no query. The claims count only once verify has accepted the token.
CallContext Router::authenticate(const HttpRequest& request, const std::string& alias, int company) const {
    const std::string value = authorization(request);
    if (!value.starts_with("Bearer ")) unauthorized("Falta el token de sesión; inicie sesión");
    const TokenClaims claims = signer_.verify(value.substr(7), std::chrono::system_clock::now());
    if (claims.alias != alias) unauthorized("La sesión no corresponde al alias de conexión " + alias);
    if (claims.company != company) forbidden("La sesión no corresponde a la empresa " + std::to_string(company));
    Database::Lease lease(database_, alias);
    auto caller = lease.rights().find(claims.login, company);
    // A user removed, or whose password changed, ends every session it had.
    if (!caller) unauthorized("La sesión ya no es válida; inicie sesión de nuevo", "el usuario ya no existe");
    // checkPassword put this tag into the token from the hash stored at sign-on, so comparing it
    // with the present hash needs no list of issued tokens.
    if (signer_.credentialTag(caller->passwordHash) != claims.credential)
        unauthorized("La sesión ya no es válida; inicie sesión de nuevo", "la contraseña cambió tras emitir el token");
    // The token shows only that the right existed at sign-on, so it is looked at again here.
    if (!caller->granted) noRight(claims.login, company);
    return {claims.login, company, alias, std::move(caller->company)};
}

}  // namespace appserver
