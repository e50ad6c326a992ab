/*
 * Checks and reads method arguments given as plain JSON or as objects tagged with a type name. The
 * checker and both readers go through `tagged`, which splits such an object into tag and value.
 * The readers return nothing for a value of another type, but an object without a text "vt" is
 * refused with an error in all three.
 */
#include "Variant.h"

#include <array>
#include <string_view>

#include "HttpError.h"

namespace appserver {
using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 9> integerTags{"i1", "i2", "i4", "i8", "ui1", "ui2", "ui4", "ui8", "int"};
constexpr std::array<std::string_view, 8> otherTags{"empty", "null", "uint", "r4", "r8", "cy", "date", "bool"};

bool isIntegerTag(std::string_view tag) {
    for (auto t : integerTags)
        if (t == tag) return true;
    return false;
}

bool isKnownTag(std::string_view tag) {
    if (isIntegerTag(tag) || tag == "bstr") return true;
    for (auto t : otherTags)
        if (t == tag) return true;
    return false;
}

const json* tagged(const json& v, std::string& tag) {
    if (!v.is_object()) return nullptr;
    auto it = v.find("vt");
    if (it == v.end() || !it->is_string()) badRequest("Variante sin etiqueta \"vt\" válida: " + v.dump());
    tag = it->get<std::string>();
    auto value = v.find("value");
    // An object without "value" stands in for its own value; being neither number nor text, it
    // makes both readers return nothing. The pointer refers into `v` and is valid only as long as
    // `v` is.
    return value == v.end() ? &v : &*value;
}

}  // namespace

void checkVariant(const json& v) {
    if (v.is_array()) {
        for (const auto& e : v) checkVariant(e);
        return;
    }
    std::string tag;
    if (!tagged(v, tag)) return;
    if (!isKnownTag(tag)) badRequest("Tipo de variante desconocido: " + tag);
}

std::optional<long long> variantInteger(const json& v) {
    // A number written with a fraction, such as 3.0, is no integer in this JSON library and gives
    // nothing.
    if (v.is_number_integer()) return v.get<long long>();
    std::string tag;
    const json* value = tagged(v, tag);
    if (value && isIntegerTag(tag) && value->is_number_integer()) return value->get<long long>();
    return std::nullopt;
}

std::optional<std::string> variantText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    std::string tag;
    const json* value = tagged(v, tag);
    if (value && tag == "bstr" && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

}  // namespace appserver
