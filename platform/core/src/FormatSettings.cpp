/*
 * Reads the user's number and date conventions from Windows and writes doubles as text with them.
 * The settings are read once, on first use, and then shared by the callers that pass none of their
 * own.
 */
#include "core/FormatSettings.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace core {

namespace {

std::wstring LocaleText(LCTYPE type) {
  wchar_t buffer[100] = {};
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 100);
  // The count includes the closing null, so 1 means an empty value and 0 a failure; both give an
  // empty text.
  return n > 1 ? std::wstring(buffer, n - 1) : std::wstring();
}

// Keeps only day, month and year letters and the separator of the pattern.
std::wstring CleanDatePattern(const std::wstring& pattern, wchar_t separator) {
  std::wstring out;
  // Other characters become one separator between parts, while spaces and quotes are dropped: with
  // '.', "d. M. yyyy." gives "d.M.yyyy".
  for (wchar_t c : pattern) {
    if (c == L'd' || c == L'M' || c == L'y') out += c;
    else if (!out.empty() && out.back() != separator && c != L'\'' && c != L' ') out += separator;
  }
  while (!out.empty() && out.back() == separator) out.pop_back();
  return out;
}

}  // namespace

FormatSettings ReadFormatSettings() {
  FormatSettings s;
  if (auto v = LocaleText(LOCALE_SDECIMAL); !v.empty()) s.decimalSeparator = v[0];
  // Must come before the short date pattern, which is rebuilt with this separator.
  if (auto v = LocaleText(LOCALE_SDATE); !v.empty()) s.dateSeparator = v[0];
  if (auto v = LocaleText(LOCALE_STIME); !v.empty()) s.timeSeparator = v[0];
  if (auto v = LocaleText(LOCALE_SSHORTDATE); !v.empty())
    s.shortDateFormat = CleanDatePattern(v, s.dateSeparator);
  return s;
}

FormatSettings& GetFormatSettings() {
  // Later changes of the Windows settings are not picked up, but a caller can alter the shared
  // object through the reference.
  static FormatSettings settings = ReadFormatSettings();
  return settings;
}

std::wstring FloatToStr(double value) { return FloatToStr(value, GetFormatSettings()); }

std::wstring FloatToStr(double value, const FormatSettings& settings) {
  char buffer[64];
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text(buffer);
  if (text == "INF") return L"INF";
  if (text == "-INF") return L"-INF";
  if (text == "NAN" || text == "-NAN") return L"NAN";
  std::wstring out;
  size_t e = text.find('E');
  std::string mantissa = text.substr(0, e);
  for (char c : mantissa) out += c == '.' ? settings.decimalSeparator : static_cast<wchar_t>(c);
  if (e != std::string::npos) {
    // Exponent without "+" and without leading zeros, as in 1E15 or 1E-5.
    std::string exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    size_t i = (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) ? 1 : 0;
    while (i + 1 < exponent.size() && exponent[i] == '0') ++i;
    out += L'E';
    if (negative) out += L'-';
    for (; i < exponent.size(); ++i) out += static_cast<wchar_t>(exponent[i]);
  }
  return out;
}

}  // namespace core
