/*
 * Turns the two configured PEM paths into a ready server context, or into nothing when both are
 * empty. The pair of settings is judged before any OpenSSL object exists, then the protocol limits
 * are applied, and the files are loaded last. Each step throws on failure, so a caller never
 * receives a half-configured context.
 */
#include "TlsContext.h"

#include <openssl/ssl.h>

#include <stdexcept>
#include <string>

#include "SettingRefused.h"

namespace appserver {
namespace ssl = boost::asio::ssl;
namespace fs = std::filesystem;

namespace {

void refuseHalfSetting(const fs::path& certificate, const fs::path& privateKey) {
    // Both empty or both given compare equal and pass; what remains is one path without the other,
    // and the certificate's emptiness tells which.
    if (certificate.empty() == privateKey.empty()) return;
    throw SettingRefused(certificate.empty() ? "Configuración TLS incompleta: hay clave privada pero no certificado"
                                             : "Configuración TLS incompleta: hay certificado pero no clave privada");
}

// The protocol floor, the suites and the key-exchange groups; a failure
// here is the library's, not the administrator's.
void restrictProtocol(ssl::context& tls) {
    // The calls below that take `ctx` go to OpenSSL directly, on the same context that `tls` owns;
    // it must not be freed here.
    SSL_CTX* ctx = tls.native_handle();
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    // The cipher list governs TLS 1.2 only: OpenSSL keeps the TLS 1.3 suites in a separate
    // setting, which stays at its default.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_cipher_list(ctx, tls12Ciphers()) != 1 ||
        SSL_CTX_set1_groups_list(ctx, "X25519:prime256v1:secp384r1") != 1)
        throw std::runtime_error("La biblioteca TLS no admite los cifrados requeridos");
}

void loadFiles(ssl::context& tls, const fs::path& certificate, const fs::path& privateKey) {
    // An encrypted key gets no passphrase rather than a prompt on a terminal
    // a service does not have.
    tls.set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });
    boost::system::error_code ec;
    tls.use_certificate_chain_file(certificate.string(), ec);
    if (ec)
        throw std::runtime_error("No se puede usar el certificado TLS " + certificate.string() +
                                 ": no se puede leer o no es un certificado PEM");
    // The key must come after the certificate: OpenSSL compares it with the certificate already
    // loaded, so a mismatched pair fails here.
    tls.use_private_key_file(privateKey.string(), ssl::context::pem, ec);
    if (ec)
        throw std::runtime_error("No se puede usar la clave privada TLS " + privateKey.string() +
                                 ": no se puede leer, está cifrada o no corresponde al certificado " +
                                 certificate.string());
}

}  // namespace

const char* tls12Ciphers() {
    return "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
           "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
           "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
}

std::optional<ssl::context> makeTlsContext(const fs::path& certificate, const fs::path& privateKey) {
    refuseHalfSetting(certificate, privateKey);
    // The half setting is already refused, so an empty certificate means that the key is empty
    // too.
    if (certificate.empty()) return std::nullopt;
    std::optional<ssl::context> tls(std::in_place, ssl::context::tls_server);
    restrictProtocol(*tls);
    loadFiles(*tls, certificate, privateKey);
    return tls;
}

}  // namespace appserver
