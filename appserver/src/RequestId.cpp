/*
 * Spells six random bytes from libsodium as hex; the buffer's extra byte holds the NUL.
 */
#include "RequestId.h"

#include <sodium.h>

namespace appserver {

std::string newRequestId() {
    unsigned char random[6];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return hex;
}

}  // namespace appserver
