/*
 * Hashes and verifies passwords with libsodium's Argon2id, each call first making sure the library
 * is initialised.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace appserver {

namespace {
// Repeated calls are harmless: sodium_init returns 1 once initialised, and only a negative result
// is a failure.
void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar libsodium");
}
}  // namespace

std::string hashPassword(const std::string& password) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("No hay memoria suficiente para calcular la huella de la contraseña");
    // The zero-terminated text carries its salt and cost settings, so verifyPassword needs nothing
    // else stored.
    return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    ensureSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace appserver
