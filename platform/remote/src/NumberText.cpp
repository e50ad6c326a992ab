/*
 * Converts text to a double by scanning its characters first and then letting wcstod compute the
 * value from a copy with a point as separator.
 */
#include "NumberText.h"

#include <cmath>
#include <cwchar>
#include <string>

#include "core/Exception.h"
#include "core/FormatSettings.h"
#include "core/Text.h"

namespace remote {

double StrToFloat(std::wstring_view text) {
  std::wstring t = core::Trim(text);
  wchar_t separator = core::GetFormatSettings().decimalSeparator;
  bool valid = !t.empty();
  bool digits = false, point = false;
  for (size_t i = 0; i < t.size() && valid; ++i) {
    wchar_t c = t[i];
    if (c >= L'0' && c <= L'9') {
      digits = true;
    } else if (c == separator && !point) {
      point = true;
      // With a comma as separator, "1,5e3" becomes "1.5e3" and gives 1500.
      t[i] = L'.';
    } else if ((c == L'+' || c == L'-') && (i == 0 || t[i - 1] == L'e' || t[i - 1] == L'E')) {
    } else if ((c == L'e' || c == L'E') && digits && i + 1 < t.size()) {
      point = true;  // no separator in the exponent
    } else {
      valid = false;
    }
  }
  wchar_t* end = nullptr;
  double value = valid && digits ? std::wcstod(t.c_str(), &end) : 0;
  // The scan lets "1e2e3" through, but wcstod stops at the second e and *end rejects it; "1e999"
  // overflows to infinity and fails isfinite.
  if (!valid || !digits || !end || *end || !std::isfinite(value))
    throw core::EConvertError(L"'" + std::wstring(text) +
                              L"' no es un valor de punto flotante válido");
  return value;
}

}  // namespace remote
