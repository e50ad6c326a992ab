#pragma once
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

namespace appserver {

struct TokenClaims {
    std::string login;
    int company = 0;
    std::string alias;
    std::chrono::system_clock::time_point expires;
    std::string credential;  // `credentialTag` of the password hash it was issued under
};

// Session tokens: base64url(JSON claims) "." base64url(HMAC-SHA-256 of the
// first part). Any instance that holds the same key accepts them, so the
// server keeps no session state. A token names the user's password hash by
// a keyed tag: a new password (a new hash, with its own salt) or a removed
// user makes every earlier token fail the check made on each request.
class TokenSigner {
public:
    using Key = std::array<unsigned char, 32>;

    explicit TokenSigner(const Key& key) : key_(key) {}
    static TokenSigner fromFile(const std::filesystem::path& file);
    // Writes a fresh random key (hex, owner-only) unless the file exists.
    static void createKeyFile(const std::filesystem::path& file);

    std::string issue(const TokenClaims& claims) const;
    // A short keyed digest of a stored password hash; tells nothing of it.
    std::string credentialTag(const std::string& passwordHash) const;
    // Throws HttpError 401 when the token is malformed, forged or expired.
    TokenClaims verify(const std::string& token, std::chrono::system_clock::time_point now) const;

private:
    std::string mac(const std::string& payload) const;
    Key key_;
};

std::string isoTime(std::chrono::system_clock::time_point t);

}  // namespace appserver
