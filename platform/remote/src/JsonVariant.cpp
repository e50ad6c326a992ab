/*
 * Carries OLE variants to and from the JSON exchanged with the server. Null, booleans, strings,
 * 32-bit integers, doubles and arrays use JSON's own forms; the other supported types travel as an
 * object with the type's tag in "vt" and, except for an empty variant, its content in "value".
 * WriteVariant and ReadVariant are the two entry points, and both call themselves through their
 * array helpers, so arrays may nest. What cannot be represented, in either direction, raises
 * EOleError.
 */
#include "JsonVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "IsoDateTime.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "remote/OleCheck.h"
#include "remote/SafeArrayAccess.h"
#include "remote/UniqueBstr.h"

namespace remote {

namespace {

[[noreturn]] void Unsupported(VARTYPE vt) {
  throw core::EOleError(L"Tipo de variante no admitido en una llamada al servidor: " +
                        std::to_wstring(vt));
}

// writeValue must write exactly one JSON value, because it follows the "value" key. A VT_I2 of 7
// becomes {"vt":"i2","value":7}.
void WriteTagged(JsonWriter& w, const char* tag, auto writeValue) {
  w.StartObject();
  w.Key("vt");
  w.String(tag);
  w.Key("value");
  writeValue();
  w.EndObject();
}

void WriteDouble(JsonWriter& w, double d) {
  // JSON has no notation for infinities or NaN, so they are refused before anything is written for
  // them.
  if (!std::isfinite(d))
    throw core::EOleError(L"Un valor flotante no finito no se puede enviar al servidor");
  w.Double(d);
}

// The element types of an array that are read one by one into a variant's
// value: each fits in it and is one that WriteVariant sends.
bool IsPlainElement(VARTYPE vt) {
  constexpr VARTYPE kPlain[] = {VT_BOOL, VT_BSTR, VT_I1, VT_I2,  VT_I4, VT_UI1, VT_UI2, VT_UI4,
                                VT_INT,  VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8,  VT_CY,  VT_DATE};
  return std::find(std::begin(kPlain), std::end(kPlain), vt) != std::end(kPlain);
}

void WriteArray(JsonWriter& w, SAFEARRAY* array) {
  // A null array pointer is sent as an empty array.
  if (!array) {
    w.StartArray();
    w.EndArray();
    return;
  }
  if (SafeArrayGetDim(array) != 1)
    throw core::EOleError(L"Solo se envían al servidor arreglos de una dimensión");
  VARTYPE element = VT_EMPTY;
  ThrowIfFailed(SafeArrayGetVartype(array, &element), L"SafeArrayGetVartype");
  // Checked before any element is read: a wider one (a decimal, a record)
  // would be copied past the variant it is read into.
  if (element != VT_VARIANT && !IsPlainElement(element)) Unsupported(VT_ARRAY | element);
  // An empty array has an upper bound one below its lower bound, so the element loop further down
  // does not run.
  LONG lower = 0, upper = -1;
  ThrowIfFailed(SafeArrayGetLBound(array, 1, &lower), L"SafeArrayGetLBound");
  ThrowIfFailed(SafeArrayGetUBound(array, 1, &upper), L"SafeArrayGetUBound");
  w.StartArray();
  if (element == VT_VARIANT) {
    SafeArrayAccess<VARIANT> items(array);
    for (const VARIANT& item : items) WriteVariant(w, item);
  } else {
    // Arrays of a plain type: each element read into a variant of that type.
    for (LONG i = lower; i <= upper; ++i) {
      UniqueVariant item;
      // The members of the variant's union share one address, so V_UI1 serves as the destination
      // whatever the element type is.
      ThrowIfFailed(SafeArrayGetElement(array, &i, &V_UI1(item.Put())), L"SafeArrayGetElement");
      // The type is set only after a successful read; until then the variant does not claim to
      // hold a value. For VT_BSTR the call delivers a copy of the string, which the variant holds
      // from here on.
      V_VT(&item.Get()) = element;
      WriteVariant(w, item.Get());
    }
  }
  w.EndArray();
}

}  // namespace

void WriteVariant(JsonWriter& w, const VARIANT& v) {
  VARTYPE vt = V_VT(&v);
  // A reference to another variant is followed directly, after a null check, without copying what
  // it points to.
  if (vt == (VT_BYREF | VT_VARIANT)) {
    if (!V_VARIANTREF(&v)) Unsupported(vt);
    return WriteVariant(w, *V_VARIANTREF(&v));
  }
  // This must come before the VT_ARRAY test: a by-reference array holds a pointer to the array
  // pointer, which V_ARRAY would misread. VariantCopyInd yields a copy without the reference, and
  // the second call sees the plain type.
  if (vt & VT_BYREF) {
    UniqueVariant value;
    ThrowIfFailed(VariantCopyInd(value.Put(), const_cast<VARIANT*>(&v)), L"VariantCopyInd");
    return WriteVariant(w, value.Get());
  }
  if (vt & VT_ARRAY) return WriteArray(w, V_ARRAY(&v));
  switch (vt) {
    // Sent as an object without "value", since a bare JSON null already stands for VT_NULL.
    case VT_EMPTY:
      w.StartObject();
      w.Key("vt");
      w.String("empty");
      w.EndObject();
      return;
    case VT_NULL: w.Null(); return;
    case VT_BOOL: w.Bool(V_BOOL(&v) != VARIANT_FALSE); return;
    case VT_BSTR: {
      // A null BSTR counts as an empty string. SysStringLen gives the stored length, so text after
      // an embedded null character is kept.
      std::string utf8 =
          core::ToUtf8(V_BSTR(&v) ? std::wstring_view(V_BSTR(&v), SysStringLen(V_BSTR(&v)))
                                  : std::wstring_view());
      w.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
      return;
    }
    // VT_I4 and VT_R8 go untagged because ReadVariant gives bare numbers these two types; the
    // numeric types below need a tag to keep theirs.
    case VT_I4: w.Int(V_I4(&v)); return;
    case VT_R8: WriteDouble(w, V_R8(&v)); return;
    case VT_I1: return WriteTagged(w, "i1", [&] { w.Int(V_I1(&v)); });
    case VT_I2: return WriteTagged(w, "i2", [&] { w.Int(V_I2(&v)); });
    case VT_UI1: return WriteTagged(w, "ui1", [&] { w.Uint(V_UI1(&v)); });
    case VT_UI2: return WriteTagged(w, "ui2", [&] { w.Uint(V_UI2(&v)); });
    case VT_UI4: return WriteTagged(w, "ui4", [&] { w.Uint(V_UI4(&v)); });
    case VT_INT: return WriteTagged(w, "int", [&] { w.Int(V_INT(&v)); });
    case VT_UINT: return WriteTagged(w, "uint", [&] { w.Uint(V_UINT(&v)); });
    case VT_I8: return WriteTagged(w, "i8", [&] { w.Int64(V_I8(&v)); });
    case VT_UI8: return WriteTagged(w, "ui8", [&] { w.Uint64(V_UI8(&v)); });
    case VT_R4: return WriteTagged(w, "r4", [&] { WriteDouble(w, V_R4(&v)); });
    case VT_CY:
      // VT_CY stores ten-thousandths in an integer: 125000 is sent as 12.5.
      return WriteTagged(w, "cy", [&] { w.Double(static_cast<double>(V_CY(&v).int64) / 10000.0); });
    case VT_DATE: return WriteTagged(w, "date", [&] { w.String(FormatIsoDateTime(V_DATE(&v))); });
    default: Unsupported(vt);
  }
}

namespace {

[[noreturn]] void BadValue(std::string_view tag) {
  throw core::EOleError(L"Valor no válido para el tipo de variante \"" + core::FromUtf8(tag) +
                        L"\" en la respuesta del servidor");
}

int64_t IntegerIn(const rapidjson::Value& value, std::string_view tag, int64_t low, int64_t high) {
  // IsInt64 turns away strings and numbers with a fraction; the bounds then apply the tag's own
  // range, so 300 or -1 under "ui1" is refused.
  if (!value.IsInt64()) BadValue(tag);
  int64_t n = value.GetInt64();
  if (n < low || n > high) BadValue(tag);
  return n;
}

// The integer tags and the range of each.
struct IntegerTag {
  std::string_view tag;
  VARTYPE vt;
  int64_t low, high;
};
// "ui8" is not here because its upper half does not fit the int64_t bounds; SetOther reads it.
constexpr IntegerTag kIntegerTags[] = {
    {"i1", VT_I1, -128, 127},
    {"i2", VT_I2, -32768, 32767},
    {"i4", VT_I4, INT32_MIN, INT32_MAX},
    {"int", VT_INT, INT32_MIN, INT32_MAX},
    {"ui1", VT_UI1, 0, 255},
    {"ui2", VT_UI2, 0, 65535},
    {"ui4", VT_UI4, 0, UINT32_MAX},
    {"uint", VT_UINT, 0, UINT32_MAX},
    {"i8", VT_I8, INT64_MIN, INT64_MAX},
};

// n must already lie within the range of vt, as IntegerIn ensures, so the casts lose nothing. The
// default branch serves VT_I8.
void SetInteger(VARIANT& v, VARTYPE vt, int64_t n) {
  V_VT(&v) = vt;
  switch (vt) {
    case VT_I1: V_I1(&v) = static_cast<CHAR>(n); break;
    case VT_I2: V_I2(&v) = static_cast<SHORT>(n); break;
    case VT_I4: V_I4(&v) = static_cast<LONG>(n); break;
    case VT_INT: V_INT(&v) = static_cast<INT>(n); break;
    case VT_UI1: V_UI1(&v) = static_cast<BYTE>(n); break;
    case VT_UI2: V_UI2(&v) = static_cast<USHORT>(n); break;
    case VT_UI4: V_UI4(&v) = static_cast<ULONG>(n); break;
    case VT_UINT: V_UINT(&v) = static_cast<UINT>(n); break;
    default: V_I8(&v) = n; break;
  }
}

// The other tags: each reads its value or returns false when it does not fit.
bool SetOther(VARIANT& v, std::string_view tag, const rapidjson::Value& value) {
  if (tag == "bool" && value.IsBool()) {
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value.GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (tag == "bstr" && value.IsString()) {
    // The string is built before the type is set, so an exception while building it leaves no
    // VT_BSTR without a string. Detach passes ownership to the variant.
    V_BSTR(&v) = UniqueBstr(core::FromUtf8({value.GetString(), value.GetStringLength()})).Detach();
    V_VT(&v) = VT_BSTR;
  } else if (tag == "ui8" && value.IsUint64()) {
    V_VT(&v) = VT_UI8;
    V_UI8(&v) = value.GetUint64();
  } else if (tag == "r4" && value.IsNumber()) {
    V_VT(&v) = VT_R4;
    V_R4(&v) = static_cast<float>(value.GetDouble());
  } else if (tag == "r8" && value.IsNumber()) {
    V_VT(&v) = VT_R8;
    V_R8(&v) = value.GetDouble();
  } else if (tag == "cy" && value.IsNumber()) {
    V_VT(&v) = VT_CY;
    // Rounded rather than truncated, because a decimal times 10000 may land just below the whole
    // number: 12.3456 must give 123456, not 123455.
    V_CY(&v).int64 = std::llround(value.GetDouble() * 10000.0);
  } else if (tag == "date" && value.IsString()) {
    auto date = ParseIsoDateTime({value.GetString(), value.GetStringLength()});
    if (!date) return false;
    V_VT(&v) = VT_DATE;
    V_DATE(&v) = *date;
  } else {
    return false;
  }
  return true;
}

// Lets FromTagged tell an unknown tag from a known tag with a bad value. The list must match the
// tags SetOther handles: one missing here would be reported as unknown.
bool IsOtherTag(std::string_view tag) {
  for (std::string_view t : {"bool", "bstr", "ui8", "r4", "r8", "cy", "date"})
    if (t == tag) return true;
  return false;
}

// json must be an object, which ReadVariant ensures by trying every other JSON kind first.
UniqueVariant FromTagged(const rapidjson::Value& json) {
  auto vtMember = json.FindMember("vt");
  if (vtMember == json.MemberEnd() || !vtMember->value.IsString())
    throw core::EOleError(L"Variante sin etiqueta \"vt\" en la respuesta del servidor");
  std::string_view tag(vtMember->value.GetString(), vtMember->value.GetStringLength());
  UniqueVariant out;
  VARIANT& v = *out.Put();
  // "empty" and "null" carry no content, so they return before "value" is required.
  if (tag == "empty") return out;
  if (tag == "null") {
    V_VT(&v) = VT_NULL;
    return out;
  }
  const IntegerTag* integer = nullptr;
  for (const IntegerTag& t : kIntegerTags)
    if (t.tag == tag) integer = &t;
  if (!integer && !IsOtherTag(tag))
    throw core::EOleError(L"Tipo de variante desconocido en la respuesta del servidor: \"" +
                          core::FromUtf8(tag) + L"\"");
  auto valueMember = json.FindMember("value");
  if (valueMember == json.MemberEnd()) BadValue(tag);
  const rapidjson::Value& value = valueMember->value;
  if (integer) SetInteger(v, integer->vt, IntegerIn(value, tag, integer->low, integer->high));
  else if (!SetOther(v, tag, value)) BadValue(tag);
  return out;
}

// The result is an array of variants whatever the element type was when sent; each element keeps
// its own type through its tag or JSON form.
UniqueVariant FromArray(const rapidjson::Value& json) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, json.Size());
  if (!array) throw std::bad_alloc();
  UniqueVariant out;
  V_VT(out.Put()) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&out.Get()) = array;  // owned by out from here on
  // Declared after out, so if an element raises, this accessor is destroyed first, while the array
  // still exists.
  SafeArrayAccess<VARIANT> items(array);
  // Detach hands each element's content to the array. Elements not yet reached are still VT_EMPTY,
  // as SafeArrayCreateVector leaves them.
  for (rapidjson::SizeType i = 0; i < json.Size(); ++i) items[i] = ReadVariant(json[i]).Detach();
  return out;
}

}  // namespace

UniqueVariant ReadVariant(const rapidjson::Value& json) {
  UniqueVariant out;
  VARIANT& v = *out.Put();
  if (json.IsNull()) {
    V_VT(&v) = VT_NULL;
  } else if (json.IsBool()) {
    V_VT(&v) = VT_BOOL, V_BOOL(&v) = json.GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (json.IsString()) {
    V_BSTR(&v) = UniqueBstr(core::FromUtf8({json.GetString(), json.GetStringLength()})).Detach();
    V_VT(&v) = VT_BSTR;
  } else if (json.IsInt()) {
    // Takes only integers within 32 bits: 2147483647 becomes VT_I4, while 2147483648 falls to the
    // next branch and becomes VT_R8.
    V_VT(&v) = VT_I4, V_I4(&v) = json.GetInt();
  } else if (json.IsNumber()) {
    V_VT(&v) = VT_R8, V_R8(&v) = json.GetDouble();
  } else if (json.IsArray()) {
    return FromArray(json);
  } else {
    return FromTagged(json);
  }
  return out;
}

}  // namespace remote
