/*
 * Carries out the changes to the listening address, the port and the TLS files in the JSON
 * configuration. Where there is a value to check, that comes before a ConfigEditor is made, so a
 * refused value never reaches the file. The command then edits the parsed JSON in memory and saves
 * it, and only after a successful save reports the change with the restart reminder.
 */
#include "ConfigCommands.h"

#include <sys/stat.h>

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <initializer_list>
#include <iostream>

#include "ConfigEditor.h"
#include "SettingRefused.h"
#include "TlsFilePair.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

const char* const restartLine = "Reinicie el servicio: systemctl restart darevura-appserver";

// Text for the old value in a report. Strings come without JSON quotes and anything else as its
// JSON text, so the number 8080 gives 8080; a missing key gives "sin valor".
std::string previous(const nlohmann::ordered_json& j, const char* key) {
    if (!j.contains(key)) return "sin valor";
    return j.at(key).is_string() ? j.at(key).get<std::string>() : j.at(key).dump();
}

// Whether the server's user may read `file`: the configuration's owner
// (unless root: the package's server runs as its own user, the group of
// the configuration) or its group, or anyone.
bool readableByServer(const fs::path& file, const struct stat& config) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    return (config.st_uid != 0 && st.st_uid == config.st_uid && (st.st_mode & S_IRUSR)) ||
           (st.st_gid == config.st_gid && (st.st_mode & S_IRGRP)) || (st.st_mode & S_IROTH);
}

// Only warns, on standard error: the setting is already saved when this runs. Without the
// configuration's owner and group there is nothing to compare against, so it then says nothing.
void warnUnlessReadable(const fs::path& config, std::initializer_list<fs::path> files) {
    struct stat cfg {};
    if (::stat(config.c_str(), &cfg) != 0) return;
    for (const fs::path& f : files)
        if (!readableByServer(f, cfg))
            std::cerr << "Aviso: el servicio quizá no pueda leer " << f.string()
                      << " (dele el grupo de la configuración y permiso de lectura para el grupo, p. ej. 0640)\n";
}

void report(const std::string& change) { std::cout << change << ". " << restartLine << '\n'; }

}  // namespace

void configSetListenCommand(const fs::path& config, const std::string& address) {
    boost::system::error_code ec;
    const auto parsed = boost::asio::ip::make_address(address, ec);
    if (ec)
        throw SettingRefused("La dirección de escucha " + address +
                             " no es una dirección IPv4 ni IPv6 (use 0.0.0.0 o :: para todas)");
    ConfigEditor editor(config);
    const std::string before = previous(editor.json(), "listen");
    // Stores the parsed address written back as text, not the user's spelling: 0:0:0:0:0:0:0:1 is
    // saved as ::1.
    editor.json()["listen"] = parsed.to_string();
    editor.save();
    report("Dirección de escucha: " + parsed.to_string() + " (antes " + before + ")");
}

void configSetPortCommand(const fs::path& config, const std::string& text) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is not a digit, so "80a" parses as 80 and is
    // refused because end falls short of the text's end. "70000" parses whole and fails the range;
    // an empty text or "-1" fails in ec.
    if (ec != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535)
        throw SettingRefused("El puerto " + text + " no es un número de 1 a 65535");
    ConfigEditor editor(config);
    const std::string before = previous(editor.json(), "port");
    editor.json()["port"] = port;
    editor.save();
    report("Puerto: " + std::to_string(port) + " (antes " + before + ")");
}

void configSetTlsCommand(const fs::path& config, const fs::path& certificate, const fs::path& key) {
    // Made absolute against the current folder, where the user typed it, because relative paths in
    // the configuration are read against the configuration's own folder.
    const fs::path cert = fs::absolute(certificate).lexically_normal();
    const fs::path privateKey = fs::absolute(key).lexically_normal();
    checkTlsFilePair(cert, privateKey);
    ConfigEditor editor(config);
    auto& tls = editor.json()["tls"];
    // Indexing a missing key yields null, so this covers both an absent "tls" and one of another
    // type; an existing object keeps its other keys.
    if (!tls.is_object()) tls = nlohmann::ordered_json::object();
    tls["certificate"] = cert.string();
    tls["private_key"] = privateKey.string();
    editor.save();
    warnUnlessReadable(config, {cert, privateKey});
    report("HTTPS activado con el certificado " + cert.string() + " y la clave " + privateKey.string());
}

void configTlsOffCommand(const fs::path& config) {
    ConfigEditor editor(config);
    auto& j = editor.json();
    if (j.contains("tls") && j.at("tls").is_object()) {
        j["tls"].erase("certificate");
        j["tls"].erase("private_key");
        // The "tls" object goes only when nothing else is left in it, so other settings under it
        // survive.
        if (j.at("tls").empty()) j.erase("tls");
    }
    editor.save();
    report("HTTPS desactivado: el servidor atenderá por HTTP");
}

}  // namespace appserver
