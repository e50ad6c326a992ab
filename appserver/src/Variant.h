#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace appserver {

// Method arguments travel as JSON forms of OLE variants: plain JSON values
// and arrays, or {"vt": NAME, "value": V} for the other types.

// Refuses (HttpError 400) any tag this server does not know, anywhere in `v`.
void checkVariant(const nlohmann::json& v);

// The value as an integer: a JSON integer or an integer-typed tag.
std::optional<long long> variantInteger(const nlohmann::json& v);

// The value as text: a JSON string or a "bstr" tag.
std::optional<std::string> variantText(const nlohmann::json& v);

}  // namespace appserver
