/*
 * Maps each field type to its name on the wire and its Spanish name for display, and wire names
 * back to types, all from one constant table.
 */
#include "remote/FieldType.h"

#include <array>
#include <utility>

namespace remote {

namespace {

struct TypeNames {
  FieldType type;
  std::string_view wire;
  const wchar_t* display;
};

// Names indexes this table by the enumerator's value, so the rows must stay in the order of those
// values; the search by wire name does not depend on it.
constexpr std::array<TypeNames, 6> kTypes{{
    {FieldType::String, "string", L"texto"},
    {FieldType::SmallInt, "smallint", L"entero pequeño"},
    {FieldType::Integer, "integer", L"entero"},
    {FieldType::Float, "float", L"flotante"},
    {FieldType::Boolean, "boolean", L"booleano"},
    {FieldType::DateTime, "datetime", L"fecha y hora"},
}};

const TypeNames& Names(FieldType type) { return kTypes[static_cast<std::size_t>(type)]; }

}  // namespace

std::string_view WireName(FieldType type) { return Names(type).wire; }

std::optional<FieldType> FieldTypeFromWire(std::string_view name) {
  for (const auto& t : kTypes)
    if (t.wire == name) return t.type;
  return std::nullopt;
}

std::wstring DisplayName(FieldType type) { return Names(type).display; }

}  // namespace remote
