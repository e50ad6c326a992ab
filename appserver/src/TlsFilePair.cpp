#include "TlsFilePair.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "FileErrorText.h"
#include "SettingRefused.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

// An encrypted key would otherwise make OpenSSL ask for its pass phrase on
// the terminal; the server cannot give one at start, so it counts as unusable.
int noPassPhrase(char*, int, int, void*) { return 0; }

struct FreeContext {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// A file that cannot be opened is named with the system's reason, not
// with OpenSSL's words.
void requireReadable(const fs::path& file, const char* what) {
    if (::access(file.c_str(), R_OK) != 0)
        throw SettingRefused(std::string("No se puede leer ") + what + " " + file.string() + ": " +
                             fileErrorReason(errno));
    if (fs::is_directory(file))
        throw SettingRefused("No se puede usar como " + std::string(what) + " " + file.string() + ": es una carpeta");
}

}  // namespace

void checkTlsFilePair(const fs::path& certificate, const fs::path& key) {
    requireReadable(certificate, "el certificado");
    requireReadable(key, "la clave privada");
    std::unique_ptr<SSL_CTX, FreeContext> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) throw SettingRefused("OpenSSL no pudo preparar la comprobación del certificado");
    SSL_CTX_set_default_passwd_cb(ctx.get(), noPassPhrase);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certificate.c_str()) != 1) {
        ERR_clear_error();
        throw SettingRefused("El archivo " + certificate.string() + " no es un certificado PEM válido");
    }
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1) {
        const unsigned long e = ERR_peek_last_error();
        ERR_clear_error();
        if (ERR_GET_REASON(e) == X509_R_KEY_VALUES_MISMATCH)
            throw SettingRefused("La clave privada " + key.string() + " no corresponde al certificado " +
                                 certificate.string());
        throw SettingRefused("El archivo " + key.string() + " no es una clave privada PEM válida (sin contraseña)");
    }
    if (SSL_CTX_check_private_key(ctx.get()) != 1) {
        ERR_clear_error();
        throw SettingRefused("La clave privada " + key.string() + " no corresponde al certificado " +
                             certificate.string());
    }
}

}  // namespace appserver
