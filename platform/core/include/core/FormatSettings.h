#pragma once
// The user's regional formats, read once from the system and then shared by
// every conversion of the class library (numbers, dates, times). Tests may
// change them to run under another region's conventions.
#include <string>
#include <string_view>

#include "core/Export.h"

namespace core {

struct FormatSettings {
  wchar_t decimalSeparator = L'.';
  wchar_t dateSeparator = L'/';
  wchar_t timeSeparator = L':';
  // Day, month and year letters as in the system's short date pattern
  // ("d", "dd", "M", "MM", "yy", "yyyy"), with dateSeparator between them.
  std::wstring shortDateFormat = L"dd/MM/yyyy";
};

// The process's settings, filled from the user's locale on first use.
CORE_API FormatSettings& GetFormatSettings();
// The same values freshly read from the system.
CORE_API FormatSettings ReadFormatSettings();

// General floating format: up to 15 significant digits, no decimal part for a
// whole number, the decimal separator of the settings, exponent form (1E15,
// 1E-5) only where plain digits would need more than 15 of them.
CORE_API std::wstring FloatToStr(double value);
CORE_API std::wstring FloatToStr(double value, const FormatSettings& settings);

}  // namespace core
