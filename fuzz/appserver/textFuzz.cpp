// The texts a client controls on their way into answers and log lines: the
// UTF-8 check against the JSON library's own, the JSON string writer, the
// printable form and the identity checks of logins, companies and aliases.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzServer.h"
#include "HttpError.h"
#include "Identity.h"
#include "JsonText.h"
#include "Utf8.h"

using fuzzing::require;
using nlohmann::json;
using namespace appserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = isValidUtf8(text);
    bool libraryValid = true;
    try {
        json(text).dump();
    } catch (const json::type_error&) {
        libraryValid = false;
    }
    require(valid == libraryValid, "the UTF-8 check disagrees with the JSON library");

    const std::string literal = jsonString(text);
    require(isValidUtf8(literal), "a JSON string that is not UTF-8");
    const json back = json::parse(literal);  // throws, and so fails, when not JSON
    require(!valid || back.get<std::string>() == text, "a valid text that does not read back as itself");

    const std::string shown = printable(text, 20);
    require(isValidUtf8(shown) && !hasControlCharacters(shown), "a printable text that is not");
    require(!isValidIdentity(text) || (valid && !hasControlCharacters(text) && text.size() <= maxIdentityBytes),
            "an identity let through");
    for (auto check : {+[](const std::string& t) { companyCode(t); }, +[](const std::string& t) { checkAlias(t); },
                       +[](const std::string& t) { checkLogin(t); }}) {
        try {
            check(text);
        } catch (const HttpError& e) {
            require(e.status() == 400 || e.status() == 401, "an identity refused with another status");
            require(isValidUtf8(e.what()), "a refusal text that is not UTF-8");
        }
    }
    return 0;
}
