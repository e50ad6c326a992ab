#pragma once
// OLE Automation dates: days since 30 December 1899 as the whole part, the
// time of day as the fraction. Conversions follow the user's format settings.
#include <functional>
#include <string>
#include <string_view>

#include "core/Export.h"
#include "core/FormatSettings.h"

namespace core {

using DateTime = double;

struct DateParts {
  int year = 0, month = 0, day = 0;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// EConvertError for a date that does not exist.
CORE_API DateTime EncodeDate(int year, int month, int day);
CORE_API DateTime EncodeTime(int hour, int minute, int second, int millisecond);
CORE_API DateParts DecodeDate(DateTime value);
CORE_API TimeParts DecodeTime(DateTime value);

// Text in the short date pattern of the settings (day, month and year in
// its order, separated by its date separator; a two-digit year lands in
// 1950..2049). Anything else raises EConvertError "'TEXT' no es una fecha válida".
CORE_API DateTime StrToDate(std::wstring_view text, const FormatSettings& settings);
CORE_API DateTime StrToDate(std::wstring_view text);
CORE_API std::wstring DateToStr(DateTime value, const FormatSettings& settings);
CORE_API std::wstring DateToStr(DateTime value);

// Pattern formatting: yyyy yy, mm m (minutes right after an hour), dd d,
// hh h, nn n, ss s, zzz z, "literal" and 'literal', ':' the time separator,
// '/' the date separator; any other character stands for itself.
CORE_API std::wstring FormatDateTime(std::wstring_view pattern, DateTime value,
                                     const FormatSettings& settings);
CORE_API std::wstring FormatDateTime(std::wstring_view pattern, DateTime value);

// The current local date and time.
CORE_API DateTime Now();

// A clock that can be replaced (tests set the time); the real one otherwise.
using Clock = std::function<DateTime()>;

}  // namespace core
