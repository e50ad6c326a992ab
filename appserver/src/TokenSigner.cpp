/*
 * Issues and verifies signed session tokens with one 32-byte key, which is created once as a hex
 * file and read back at start. `issue` serialises the claims, encodes them and appends a MAC of
 * the encoded text; `verify` goes the other way and checks the MAC before it decodes anything.
 * Nothing is stored per token, so expiry and credential travel inside it. `verify` judges the
 * expiry itself but only hands the credential back, for its caller to compare with a current
 * `credentialTag`.
 */
#include "TokenSigner.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "HttpError.h"

namespace appserver {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// This alphabet has letters, digits, '-' and '_' but no '.', which leaves the dot free to separate
// the two parts of a token.
constexpr int b64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string toBase64(const void* data, std::size_t size) {
    // The computed size includes a terminating NUL, which the resize below cuts off: 32 bytes need
    // 44 places and give 43 characters.
    std::string out(sodium_base64_encoded_len(size, b64), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size, b64);
    out.resize(out.find('\0'));
    return out;
}

bool fromBase64(const std::string& text, std::string& out) {
    // Decoded data is never longer than its base64 text, so the text's size is enough; `length`
    // then trims the rest.
    out.assign(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, b64) != 0)
        return false;
    out.resize(length);
    return true;
}

[[noreturn]] void refuse() { unauthorized("La sesión no es válida; inicie sesión de nuevo"); }

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

TokenSigner TokenSigner::fromFile(const fs::path& file) {
    std::ifstream in(file);
    std::string hex;
    // Reading with >> stops at white space, so the newline that `createKeyFile` puts at the end
    // does not reach the decoder.
    if (!(in >> hex))
        throw std::runtime_error("No se puede leer la clave de firma " + file.string() + " (ejecute init)");
    Key key{};
    std::size_t length = 0;
    // A shorter run of hex digits decodes without error, hence the separate length test: exactly
    // 64 digits are accepted.
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
        length != key.size())
        throw std::runtime_error("La clave de firma " + file.string() + " no es válida");
    return TokenSigner(key);
}

void TokenSigner::createKeyFile(const fs::path& file) {
    // An existing key stays untouched, since a new one would invalidate every token signed so far.
    if (fs::exists(file)) return;
    if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar libsodium");
    Key key{};
    randombytes_buf(key.data(), key.size());
    // Two digits per byte plus the NUL that libsodium writes, 65 in all; the NUL's place is then
    // reused for the newline.
    std::string hex(key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
    hex.back() = '\n';
    // Created owner-only from the start: the key must never be readable by others.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("No se puede crear la clave de firma " + file.string());
    const bool written = ::write(fd, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) throw std::runtime_error("No se puede escribir la clave de firma " + file.string());
}

std::string TokenSigner::mac(const std::string& payload) const {
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(out, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), key_.data());
    return toBase64(out, sizeof out);
}

std::string TokenSigner::credentialTag(const std::string& passwordHash) const {
    // Its own domain, so a tag can never pass for a token's signature.
    const std::string input = "credencial:" + passwordHash;
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(out, reinterpret_cast<const unsigned char*>(input.data()), input.size(), key_.data());
    // Half of the 32-byte MAC is kept, which gives a tag of 22 characters.
    return toBase64(out, 16);
}

std::string TokenSigner::issue(const TokenClaims& claims) const {
    const json j = {{"u", claims.login},
                    {"c", claims.company},
                    {"a", claims.alias},
                    {"e", std::chrono::duration_cast<std::chrono::seconds>(claims.expires.time_since_epoch()).count()},
                    {"v", claims.credential}};
    const std::string text = j.dump();
    // The MAC covers this encoded text and not the JSON, so `verify` can check it without having
    // to rebuild the same JSON.
    const std::string payload = toBase64(text.data(), text.size());
    return payload + "." + mac(payload);
}

TokenClaims TokenSigner::verify(const std::string& token, std::chrono::system_clock::time_point now) const {
    const auto dot = token.find('.');
    if (dot == std::string::npos) refuse();
    const std::string payload = token.substr(0, dot);
    const std::string expected = mac(payload);
    const std::string given = token.substr(dot + 1);
    // The sizes are compared first because `sodium_memcmp` reads the same number of bytes from
    // both sides; its time does not depend on where they differ.
    if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), given.size()) != 0) refuse();
    std::string text;
    if (!fromBase64(payload, text)) refuse();
    TokenClaims c;
    // A missing claim or one of the wrong type throws a JSON exception too, and gets the same
    // answer as a bad signature.
    try {
        const json j = json::parse(text);
        c.login = j.at("u").get<std::string>();
        c.company = j.at("c").get<int>();
        c.alias = j.at("a").get<std::string>();
        c.expires = std::chrono::system_clock::time_point(std::chrono::seconds(j.at("e").get<long long>()));
        c.credential = j.at("v").get<std::string>();
    } catch (const json::exception&) {
        refuse();
    }
    // A token is already expired at the very second it names.
    if (c.expires <= now) unauthorized("La sesión ha expirado; inicie sesión de nuevo");
    return c;
}

}  // namespace appserver
