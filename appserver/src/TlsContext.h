#pragma once
#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <optional>

namespace appserver {

// The server's TLS set-up from its PEM files: the certificate followed by
// any intermediate ones, and its unencrypted private key. TLS 1.2 is
// offered only with ECDHE key exchange and AEAD ciphers (forward secrecy,
// no CBC or SHA-1 suites); TLS 1.3 with the library's own suites; nothing
// older, no renegotiation, no compression.
//
// Neither file named: no TLS (nullopt). Only one named: SettingRefused. A
// file that cannot be read, an encrypted key or one that does not match the
// certificate: std::runtime_error naming the file, in Spanish.
std::optional<boost::asio::ssl::context> makeTlsContext(const std::filesystem::path& certificate,
                                                        const std::filesystem::path& privateKey);

// The TLS 1.2 suites, in OpenSSL's names, strongest first.
const char* tls12Ciphers();

}  // namespace appserver
