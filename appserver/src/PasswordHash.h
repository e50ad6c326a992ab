#pragma once
#include <string>

namespace appserver {

// argon2id hashes in libsodium's self-describing text form; the interactive
// limits make one check cost tens of milliseconds, which is why a password
// is checked only at sign-on.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);

}  // namespace appserver
