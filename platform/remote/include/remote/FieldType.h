#pragma once
// Column and parameter types, with the names they carry on the wire.
#include <optional>
#include <string>
#include <string_view>

#include "remote/Export.h"

namespace remote {

enum class FieldType { String, SmallInt, Integer, Float, Boolean, DateTime };

// "string", "smallint", "integer", "float", "boolean", "datetime".
REMOTE_API std::string_view WireName(FieldType type);
REMOTE_API std::optional<FieldType> FieldTypeFromWire(std::string_view name);
// The type as the user reads it in an error text ("texto", "entero pequeño", ...).
REMOTE_API std::wstring DisplayName(FieldType type);

}  // namespace remote
