#pragma once
// OLE VARIANTs in their JSON form on the wire: null, booleans, strings,
// 32-bit integers and doubles as plain JSON, one-dimensional arrays as JSON
// arrays, every other type as {"vt": NAME, "value": V}.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "remote/UniqueVariant.h"

namespace remote {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// EOleError for a value that has no JSON form (interfaces, records,
// multi-dimensional arrays, a non-finite double).
void WriteVariant(JsonWriter& writer, const VARIANT& value);
// EOleError for an unknown "vt" tag or a value that does not fit its tag.
UniqueVariant ReadVariant(const rapidjson::Value& json);

}  // namespace remote
