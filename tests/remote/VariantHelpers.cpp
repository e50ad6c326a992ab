/*
 * Builds VARIANTs of a chosen type for tests and turns a VARIANT into text that two values can be
 * compared by. The scalar builders share one helper, which sets the type tag and lets a callback
 * fill the matching union member. The array builder nests such values, and the describer goes back
 * through references and nested arrays by recursion.
 */
#include "VariantHelpers.h"

#include "remote/SafeArrayAccess.h"
#include "remote/UniqueBstr.h"

using remote::UniqueVariant;

namespace {
UniqueVariant Of(VARTYPE vt, auto set) {
  UniqueVariant u;
  V_VT(u.Put()) = vt;
  set(u.Get());
  return u;
}
}  // namespace

UniqueVariant I4(LONG v) {
  return Of(VT_I4, [&](VARIANT& x) { V_I4(&x) = v; });
}
UniqueVariant I2(SHORT v) {
  return Of(VT_I2, [&](VARIANT& x) { V_I2(&x) = v; });
}
UniqueVariant R8(double v) {
  return Of(VT_R8, [&](VARIANT& x) { V_R8(&x) = v; });
}
UniqueVariant Bool(bool v) {
  return Of(VT_BOOL, [&](VARIANT& x) { V_BOOL(&x) = v ? VARIANT_TRUE : VARIANT_FALSE; });
}
UniqueVariant Text(const wchar_t* v) {
  return Of(VT_BSTR, [&](VARIANT& x) { V_BSTR(&x) = remote::UniqueBstr(v).Detach(); });
}
UniqueVariant Null() {
  return Of(VT_NULL, [](VARIANT&) {});
}
UniqueVariant Date(double v) {
  return Of(VT_DATE, [&](VARIANT& x) { V_DATE(&x) = v; });
}

UniqueVariant Array(std::vector<UniqueVariant> items) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  UniqueVariant u = Of(VT_ARRAY | VT_VARIANT, [&](VARIANT& x) { V_ARRAY(&x) = array; });
  remote::SafeArrayAccess<VARIANT> data(array);
  // Detach passes each element's contents to the array, because items is destroyed on return.
  for (size_t i = 0; i < items.size(); ++i) data[i] = items[i].Detach();
  return u;
}

std::wstring Describe(const VARIANT& v) {
  if (V_VT(&v) == (VT_BYREF | VT_VARIANT)) return L"&" + Describe(*V_VARIANTREF(&v));
  if (V_VT(&v) == (VT_ARRAY | VT_VARIANT)) {
    LONG lower = 0;
    SafeArrayGetLBound(V_ARRAY(&v), 1, &lower);
    std::wstring out = lower ? L"(lower bound " + std::to_wstring(lower) + L")[" : L"[";
    remote::SafeArrayAccess<VARIANT> items(V_ARRAY(&v));
    for (size_t i = 0; i < items.Size(); ++i) out += (i ? L", " : L"") + Describe(items[i]);
    return out + L"]";
  }
  if (V_VT(&v) == VT_EMPTY) return L"VT_EMPTY";
  if (V_VT(&v) == VT_NULL) return L"VT_NULL";
  UniqueVariant text;
  // The invariant locale keeps number and date text independent of the user's settings.
  VariantChangeTypeEx(text.Put(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, VARIANT_ALPHABOOL,
                      VT_BSTR);
  // A conversion that yields no string gives "?". The type number still tells equal texts apart:
  // I4(42) gives VT 3 '42', I2(42) gives VT 2 '42'.
  std::wstring value =
      V_VT(&text.Get()) == VT_BSTR && V_BSTR(&text.Get()) ? V_BSTR(&text.Get()) : L"?";
  return L"VT " + std::to_wstring(V_VT(&v)) + L" '" + value + L"'";
}
