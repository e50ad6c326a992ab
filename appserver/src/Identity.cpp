/*
 * Holds request identities to one shared byte rule, on top of which each check decides what an
 * empty text means and which error a bad one raises.
 */
#include "Identity.h"

#include <charconv>
#include <string>

#include "HttpError.h"
#include "Utf8.h"

namespace appserver {

bool isValidIdentity(std::string_view text) {
    // The limit counts bytes, not characters: 33 two-byte letters such as "ñ" make 66 and fail.
    return !text.empty() && text.size() <= maxIdentityBytes && isValidUtf8(text) && !hasControlCharacters(text);
}

int companyCode(std::string_view header) {
    if (header.empty()) badRequest("Falta la cabecera X-Company con el código de la empresa");
    // Runs before the parse, so the text quoted in the 400 below is already bounded and valid
    // UTF-8.
    if (!isValidIdentity(header))
        unauthorized("El código de empresa no es válido", "X-Company con bytes no permitidos");
    int value = 0;
    auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), value);
    // from_chars stops at the first non-digit without an error, so "12a" gives 12 and only the end
    // check refuses it; "-5" passes, "+5" does not.
    if (ec != std::errc() || end != header.data() + header.size())
        badRequest("El código de empresa \"" + printable(header) + "\" no es un número entero");
    return value;
}

void checkAlias(std::string_view header) {
    if (!header.empty() && !isValidIdentity(header))
        unauthorized("El alias de conexión no es válido", "X-Alias con bytes no permitidos");
}

void checkLogin(std::string_view login) {
    if (!isValidIdentity(login))
        unauthorized("El nombre de usuario no es válido", login.empty() ? "usuario vacío"
                                                          : login.size() > maxIdentityBytes
                                                              ? "usuario de " + std::to_string(login.size()) + " bytes"
                                                              : "usuario con bytes no permitidos");
}

}  // namespace appserver
