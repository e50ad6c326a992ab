/*
 * Turns the JSON configuration into an AppConfig and writes one back. load starts from defaults,
 * lays the file's values over them and throws at the first one it refuses; apart from the aliases,
 * an absent setting keeps its default. Paths are resolved against the file's folder on the way in
 * and shortened again by save. TLS given by halves passes load and is stopped by requireWholeTls,
 * which the caller must run itself.
 */
#include "AppConfig.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "AddressSet.h"
#include "FileErrorText.h"
#include "SettingRefused.h"

namespace appserver {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// An empty text stays an empty path, which is how tlsEnabled and requireWholeTls recognise a file
// that was not given; joined to the folder it would name the folder. With folder /srv/app,
// "../keys/a.key" becomes /srv/keys/a.key.
fs::path resolve(const fs::path& folder, const std::string& text) {
    if (text.empty()) return {};
    fs::path p(text);
    return p.is_absolute() ? p : (folder / p).lexically_normal();
}

std::string sqliteFile(const fs::path& folder, const std::string& text) { return resolve(folder, text).string(); }

// A missing key and an explicit null both leave `into` as it was, so the default set beforehand
// stands. A value that nlohmann cannot convert to T makes get throw.
template <typename T>
void readIf(const json& j, const char* key, T& into) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) into = it->get<T>();
}

// Without a backend an alias is sqlite3, and without a database its file takes the alias's name:
// "main" gives main.db in the configuration's folder. A postgresql connection is kept as text,
// being no path to resolve.
void readAliases(AppConfig& c, const json& j, const fs::path& folder) {
    if (!j.contains("aliases")) return;
    for (const auto& [name, value] : j.at("aliases").items()) {
        AliasConfig a;
        a.backend = value.value("backend", "sqlite3");
        if (a.backend == "sqlite3") a.connection = sqliteFile(folder, value.value("database", name + ".db"));
        else if (a.backend == "postgresql") a.connection = value.value("connection", "");
        else throw std::runtime_error("Motor de base de datos no soportado en el alias " + name + ": " + a.backend);
        c.aliases[name] = a;
    }
}

// The number is a count in the unit of the field's own type, so key and type must agree: 2000
// under connection_wait_ms fills a milliseconds field. Changing a field's unit changes what
// existing files mean.
template <typename Rep, typename Period>
void readDuration(const json& j, const char* key, std::chrono::duration<Rep, Period>& into) {
    if (auto it = j.find(key); it != j.end() && !it->is_null())
        into = std::chrono::duration<Rep, Period>(it->get<Rep>());
}

void readLimits(AppConfig& c, const json& l) {
    readIf(l, "max_body_bytes", c.maxBodyBytes);
    readDuration(l, "read_timeout_seconds", c.readTimeout);
    readDuration(l, "write_timeout_seconds", c.writeTimeout);
    readIf(l, "max_header_bytes", c.requestLimits.maxHeaderBytes);
    readIf(l, "max_json_depth", c.requestLimits.maxJsonDepth);
    readIf(l, "max_json_elements", c.requestLimits.maxJsonElements);
    readIf(l, "max_json_string_bytes", c.requestLimits.maxJsonStringBytes);
    readIf(l, "max_connections", c.maxConnections);
    readIf(l, "max_connections_per_address", c.maxConnectionsPerAddress);
    readIf(l, "stream_connections", c.streamConnections);
    readIf(l, "kept_stream_connections", c.keptStreamConnections);
    readDuration(l, "connection_wait_ms", c.connectionWait);
    readIf(l, "work_threads", c.workThreads);
    readIf(l, "work_queue", c.workQueue);
    // Of the limits only these two are refused at 0; for max_connections,
    // max_connections_per_address and work_threads, 0 asks for a size worked out elsewhere.
    if (c.streamConnections == 0 || c.workQueue == 0)
        throw std::runtime_error("limits: stream_connections y work_queue deben ser mayores que 0");
}

void readSignOn(AppConfig& c, const json& s) {
    readIf(s, "concurrent_checks", c.passwordChecks.threads);
    readIf(s, "waiting_checks", c.passwordChecks.maxWaiting);
    readDuration(s, "max_wait_ms", c.passwordChecks.maxWait);
    readIf(s, "free_failures", c.signOnThrottle.freeFailures);
    readDuration(s, "first_delay_ms", c.signOnThrottle.firstDelay);
    readDuration(s, "max_delay_ms", c.signOnThrottle.maxDelay);
    readIf(s, "lockout_failures", c.signOnThrottle.lockoutFailures);
    readDuration(s, "lockout_ms", c.signOnThrottle.lockout);
    readIf(s, "tracked", c.signOnThrottle.maxTracked);
    readIf(s, "address_checks_per_minute", c.signOnThrottle.addressChecksPerMinute);
    if (c.passwordChecks.threads == 0 || c.signOnThrottle.maxTracked == 0)
        throw std::runtime_error("sign_on: concurrent_checks y tracked deben ser mayores que 0");
}

void readLeaseIdle(AppConfig& c, const json& j) {
    auto it = j.find("lease_idle_minutes");
    if (it == j.end() || it->is_null()) return;
    const double minutes = it->get<double>();
    const double ms = minutes * 60000.0;
    // Fractions are allowed, so 0.5 minutes gives 30000 ms. Less than 1 ms is refused because the
    // cast below would cut it to 0, and the upper bound keeps the value within long long. The
    // negated comparison would refuse NaN too.
    if (!(ms >= 1.0) || ms > 1e12)
        throw std::runtime_error("lease_idle_minutes debe ser un número de minutos mayor que 0");
    c.leaseIdle = std::chrono::milliseconds(static_cast<long long>(ms));
}

// `given` arrives holding the current setting and is returned unchanged when the key is absent or
// null. An empty array is a value and replaces it.
std::vector<std::string> readAddresses(const json& j, const char* key, std::vector<std::string> given) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) given = it->get<std::vector<std::string>>();
    try {
        // Built only to run its parser, then discarded: a bad entry stops the load here, with the
        // key's name in front.
        AddressSet{given};
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string(key) + ": " + e.what());
    }
    return given;
}

// The settings of a server among several behind a balancer.
void readScaleOut(AppConfig& c, const json& j) {
    c.proxyProtocolFrom = readAddresses(j, "proxy_protocol_from", c.proxyProtocolFrom);
    c.metricsFrom = readAddresses(j, "metrics_from", c.metricsFrom);
    if (auto it = j.find("drain_seconds"); it != j.end() && !it->is_null()) {
        // Read as a signed number so that a negative value is seen as such; 0 and 3600 are both
        // accepted.
        const auto seconds = it->get<long long>();
        if (seconds < 0 || seconds > 3600) throw std::runtime_error("drain_seconds debe estar entre 0 y 3600");
        c.drain = std::chrono::seconds(seconds);
    }
}

}  // namespace

const AliasConfig& AppConfig::alias(const std::string& name) const {
    // An empty name stands for the default alias, which is looked up like any other and throws
    // when it is not in the map.
    auto it = aliases.find(name.empty() ? defaultAlias : name);
    if (it == aliases.end()) throw std::out_of_range("Alias de conexión desconocido: " + name);
    return it->second;
}

void AppConfig::requireWholeTls() const {
    if (tlsCertificate.empty() == tlsPrivateKey.empty()) return;
    const char* given = tlsCertificate.empty() ? "private_key" : "certificate";
    const char* missing = tlsCertificate.empty() ? "certificate" : "private_key";
    throw SettingRefused("La configuración " + file.string() + " tiene TLS a medias: indica tls." + given +
                         " pero no tls." + missing +
                         ". Indique los dos archivos para HTTPS o ninguno para HTTP; el servidor no arranca sin "
                         "cifrado cuando se pidió TLS.");
}

AppConfig AppConfig::defaults(const fs::path& file) {
    AppConfig c;
    // Made absolute first: a bare file name has an empty parent_path, and the paths built on it
    // would depend on the working directory.
    c.file = fs::absolute(file);
    const fs::path folder = c.file.parent_path();
    c.signingKeyFile = folder / "signing.key";
    c.storage = folder / "storage";
    c.aliases["main"] = AliasConfig{"sqlite3", (folder / "appserver.db").string()};
    return c;
}

AppConfig AppConfig::load(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throwFileError("leer la configuración", file);
    json j;
    try {
        j = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error("Configuración no válida en " + file.string() + ": " + e.what());
    }
    AppConfig c = defaults(file);
    const fs::path folder = c.file.parent_path();
    // Drops the default "main" so that the file's aliases replace it instead of joining it.
    // Without this the check for an empty map at the end could not fail.
    c.aliases.clear();
    readIf(j, "listen", c.listen);
    readIf(j, "port", c.port);
    readIf(j, "threads", c.threads);
    if (j.contains("server")) {
        readIf(j.at("server"), "name", c.serverName);
        readIf(j.at("server"), "guid", c.serverGuid);
    }
    if (j.contains("signing_key_file")) c.signingKeyFile = resolve(folder, j.at("signing_key_file").get<std::string>());
    if (j.contains("storage")) c.storage = resolve(folder, j.at("storage").get<std::string>());
    c.tokenLifetime = std::chrono::seconds(j.value("token_lifetime_seconds", c.tokenLifetime.count()));
    readIf(j, "default_alias", c.defaultAlias);
    readLeaseIdle(c, j);
    readScaleOut(c, j);
    readAliases(c, j, folder);
    if (j.contains("limits")) readLimits(c, j.at("limits"));
    if (j.contains("sign_on")) readSignOn(c, j.at("sign_on"));
    if (j.contains("tls")) {
        c.tlsCertificate = resolve(folder, j.at("tls").value("certificate", ""));
        c.tlsPrivateKey = resolve(folder, j.at("tls").value("private_key", ""));
    }
    if (c.aliases.empty()) throw std::runtime_error("La configuración no define ningún alias de base de datos");
    return c;
}

// Paths inside the configuration's folder are written relative to it.
static std::string relativeText(const fs::path& p, const fs::path& folder) {
    if (p.empty()) return "";
    const fs::path rel = p.lexically_relative(folder);
    // An empty result means there is no relative form, as between different roots, and a leading
    // ".." means the path lies outside the folder; both are written whole. From /srv/app,
    // /srv/app/storage becomes "storage" while /srv/keys/a.key stays absolute.
    if (rel.empty() || *rel.begin() == "..") return p.string();
    return rel.string();
}

// The folder must already exist, as nothing here creates it; initCommand does so before calling.
void AppConfig::save() const {
    const fs::path folder = file.parent_path();
    json aliasesJson = json::object();
    for (const auto& [name, a] : aliases) {
        if (a.backend == "sqlite3")
            aliasesJson[name] = {{"backend", a.backend}, {"database", relativeText(a.connection, folder)}};
        else aliasesJson[name] = {{"backend", a.backend}, {"connection", a.connection}};
    }
    // nlohmann takes a braced list of pairs that begin with a string as an object; an element of
    // another shape would turn that list into an array. Durations are written as bare counts, the
    // form readDuration takes, and the lease goes back to minutes: 300000 ms becomes 5.0.
    json j = {
        {"listen", listen},
        {"port", port},
        {"threads", threads},
        {"server", {{"name", serverName}, {"guid", serverGuid}}},
        {"signing_key_file", relativeText(signingKeyFile, folder)},
        {"token_lifetime_seconds", tokenLifetime.count()},
        {"storage", relativeText(storage, folder)},
        {"default_alias", defaultAlias},
        {"lease_idle_minutes", static_cast<double>(leaseIdle.count()) / 60000.0},
        {"aliases", aliasesJson},
        {"limits",
         {{"max_body_bytes", maxBodyBytes},
          {"read_timeout_seconds", readTimeout.count()},
          {"write_timeout_seconds", writeTimeout.count()},
          {"max_header_bytes", requestLimits.maxHeaderBytes},
          {"max_json_depth", requestLimits.maxJsonDepth},
          {"max_json_elements", requestLimits.maxJsonElements},
          {"max_json_string_bytes", requestLimits.maxJsonStringBytes},
          {"max_connections", maxConnections},
          {"max_connections_per_address", maxConnectionsPerAddress},
          {"stream_connections", streamConnections},
          {"kept_stream_connections", keptStreamConnections},
          {"connection_wait_ms", connectionWait.count()},
          {"work_threads", workThreads},
          {"work_queue", workQueue}}},
        {"sign_on",
         {{"concurrent_checks", passwordChecks.threads},
          {"waiting_checks", passwordChecks.maxWaiting},
          {"max_wait_ms", passwordChecks.maxWait.count()},
          {"free_failures", signOnThrottle.freeFailures},
          {"first_delay_ms", signOnThrottle.firstDelay.count()},
          {"max_delay_ms", signOnThrottle.maxDelay.count()},
          {"lockout_failures", signOnThrottle.lockoutFailures},
          {"lockout_ms", signOnThrottle.lockout.count()},
          {"tracked", signOnThrottle.maxTracked},
          {"address_checks_per_minute", signOnThrottle.addressChecksPerMinute}}},
        {"tls",
         {{"certificate", relativeText(tlsCertificate, folder)}, {"private_key", relativeText(tlsPrivateKey, folder)}}},
    };
    // Opening truncates a file already there. The JSON is complete by now, so an error while
    // building it leaves the old file intact.
    std::ofstream out(file);
    if (!out) throw std::runtime_error("No se puede escribir la configuración " + file.string());
    out << j.dump(2) << '\n';
}

}  // namespace appserver
