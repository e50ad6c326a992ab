#pragma once
#include <cstddef>
#include <string_view>

namespace appserver {

// The identities a request names (a login, a company code, an alias) are
// checked before anything uses them: a text with a NUL, another control
// character or bytes that are not UTF-8 must never reach the database,
// where an engine may cut it at the NUL or fail on it, nor a log line.

constexpr std::size_t maxIdentityBytes = 64;  // the width of the login column

// 1 to 64 bytes of UTF-8 without control characters.
bool isValidIdentity(std::string_view text);

// The X-Company header: 401 (HttpError) when its bytes cannot be an
// identity, 400 when it is missing or not a whole number.
int companyCode(std::string_view header);

// The X-Alias header: 401 when its bytes cannot be an identity; empty
// stays empty (the default alias).
void checkAlias(std::string_view header);

// The login of a sign-on: 401 unless it is a valid identity.
void checkLogin(std::string_view login);

}  // namespace appserver
