/*
 * Compares by ordinal value with case folded, so the result does not depend on the user's locale.
 */
#include "SameText.h"

#include <windows.h>

namespace remote {

bool SameText(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace remote
