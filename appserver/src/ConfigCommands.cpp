#include "ConfigCommands.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <iostream>

#include "ConfigEditor.h"
#include "SettingRefused.h"
#include "TlsFilePair.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

const char* const restartLine = "Reinicie el servicio: systemctl restart darevura-appserver";

std::string previous(const nlohmann::ordered_json& j, const char* key) {
    if (!j.contains(key)) return "sin valor";
    return j.at(key).is_string() ? j.at(key).get<std::string>() : j.at(key).dump();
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
    editor.json()["listen"] = parsed.to_string();
    editor.save();
    report("Dirección de escucha: " + parsed.to_string() + " (antes " + before + ")");
}

void configSetPortCommand(const fs::path& config, const std::string& text) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535)
        throw SettingRefused("El puerto " + text + " no es un número de 1 a 65535");
    ConfigEditor editor(config);
    const std::string before = previous(editor.json(), "port");
    editor.json()["port"] = port;
    editor.save();
    report("Puerto: " + std::to_string(port) + " (antes " + before + ")");
}

void configSetTlsCommand(const fs::path& config, const fs::path& certificate, const fs::path& key) {
    const fs::path cert = fs::absolute(certificate).lexically_normal();
    const fs::path privateKey = fs::absolute(key).lexically_normal();
    checkTlsFilePair(cert, privateKey);
    ConfigEditor editor(config);
    auto& tls = editor.json()["tls"];
    if (!tls.is_object()) tls = nlohmann::ordered_json::object();
    tls["certificate"] = cert.string();
    tls["private_key"] = privateKey.string();
    editor.save();
    report("HTTPS activado con el certificado " + cert.string() + " y la clave " + privateKey.string());
}

void configTlsOffCommand(const fs::path& config) {
    ConfigEditor editor(config);
    auto& j = editor.json();
    if (j.contains("tls") && j.at("tls").is_object()) {
        j["tls"].erase("certificate");
        j["tls"].erase("private_key");
        if (j.at("tls").empty()) j.erase("tls");
    }
    editor.save();
    report("HTTPS desactivado: el servidor atenderá por HTTP");
}

}  // namespace appserver
