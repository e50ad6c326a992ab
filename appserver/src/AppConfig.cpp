#include "AppConfig.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace appserver {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path resolve(const fs::path& folder, const std::string& text) {
    if (text.empty()) return {};
    fs::path p(text);
    return p.is_absolute() ? p : (folder / p).lexically_normal();
}

std::string sqliteFile(const fs::path& folder, const std::string& text) {
    return resolve(folder, text).string();
}

template <typename T>
void readIf(const json& j, const char* key, T& into) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) into = it->get<T>();
}

void readAliases(AppConfig& c, const json& j, const fs::path& folder) {
    if (!j.contains("aliases")) return;
    for (const auto& [name, value] : j.at("aliases").items()) {
        AliasConfig a;
        a.backend = value.value("backend", "sqlite3");
        if (a.backend == "sqlite3")
            a.connection = sqliteFile(folder, value.value("database", name + ".db"));
        else if (a.backend == "postgresql")
            a.connection = value.value("connection", "");
        else
            throw std::runtime_error("Motor de base de datos no soportado en el alias " + name + ": " + a.backend);
        c.aliases[name] = a;
    }
}

}  // namespace

const AliasConfig& AppConfig::alias(const std::string& name) const {
    auto it = aliases.find(name.empty() ? defaultAlias : name);
    if (it == aliases.end()) throw std::out_of_range("Alias de conexión desconocido: " + name);
    return it->second;
}

AppConfig AppConfig::defaults(const fs::path& file) {
    AppConfig c;
    c.file = fs::absolute(file);
    const fs::path folder = c.file.parent_path();
    c.signingKeyFile = folder / "signing.key";
    c.storage = folder / "storage";
    c.aliases["main"] = AliasConfig{"sqlite3", (folder / "appserver.db").string()};
    return c;
}

AppConfig AppConfig::load(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("No se puede leer la configuración " + file.string());
    json j;
    try {
        j = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error("Configuración no válida en " + file.string() + ": " + e.what());
    }
    AppConfig c = defaults(file);
    const fs::path folder = c.file.parent_path();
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
    readAliases(c, j, folder);
    if (j.contains("limits")) {
        const json& l = j.at("limits");
        readIf(l, "max_body_bytes", c.maxBodyBytes);
        c.readTimeout = std::chrono::seconds(l.value("read_timeout_seconds", c.readTimeout.count()));
        c.writeTimeout = std::chrono::seconds(l.value("write_timeout_seconds", c.writeTimeout.count()));
    }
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
    if (rel.empty() || *rel.begin() == "..") return p.string();
    return rel.string();
}

void AppConfig::save() const {
    const fs::path folder = file.parent_path();
    json aliasesJson = json::object();
    for (const auto& [name, a] : aliases) {
        if (a.backend == "sqlite3")
            aliasesJson[name] = {{"backend", a.backend}, {"database", relativeText(a.connection, folder)}};
        else
            aliasesJson[name] = {{"backend", a.backend}, {"connection", a.connection}};
    }
    json j = {
        {"listen", listen},
        {"port", port},
        {"threads", threads},
        {"server", {{"name", serverName}, {"guid", serverGuid}}},
        {"signing_key_file", relativeText(signingKeyFile, folder)},
        {"token_lifetime_seconds", tokenLifetime.count()},
        {"storage", relativeText(storage, folder)},
        {"default_alias", defaultAlias},
        {"aliases", aliasesJson},
        {"limits", {{"max_body_bytes", maxBodyBytes},
                    {"read_timeout_seconds", readTimeout.count()},
                    {"write_timeout_seconds", writeTimeout.count()}}},
        {"tls", {{"certificate", relativeText(tlsCertificate, folder)}, {"private_key", relativeText(tlsPrivateKey, folder)}}},
    };
    std::ofstream out(file);
    if (!out) throw std::runtime_error("No se puede escribir la configuración " + file.string());
    out << j.dump(2) << '\n';
}

}  // namespace appserver
