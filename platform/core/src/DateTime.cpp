/*
 * Converts between calendar dates, times of day, text and a DateTime, a double whose whole part
 * counts days from 1899-12-30 and whose fraction is the time of day. Encoding checks the ranges
 * and goes through day numbers counted from 1970-01-01; decoding rounds to whole milliseconds
 * before it splits the value. Parsing and formatting build on these two and follow a
 * FormatSettings, the shared one when none is passed.
 */
#include "core/DateTime.h"

#include <cmath>
#include <cstdint>

#include "core/Exception.h"

namespace core {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; EncodeDate tests it before calling.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 0001-01-01 to the date, proleptic Gregorian.
int64_t DaysFromCivil(int y, int m, int d) {
  // Years start in March here, so the leap day ends a year, and January and February belong to the
  // year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days; taking off 399 makes the division round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 January gives (153 * 10 + 2) / 5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

constexpr int64_t kOleEpochFromUnix = -25569;  // 1899-12-30 is 25569 days before 1970-01-01

// Inverse of DaysFromCivil, with the same March-based years: z = 0 gives era 4, yoe 369, doy 306
// and mp 10, hence 1970-01-01.
DateParts CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far in the era, so that dividing by 365 gives the year
  // within it.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

std::wstring Digits(int value, int width) {
  std::wstring s = std::to_wstring(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), L'0');
  return s;
}

// Whole milliseconds of a date-time, counted from the OLE epoch; negative
// dates keep their time of day positive, as OLE dates do.
int64_t TotalMilliseconds(DateTime value) {
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  // Rounding absorbs the small binary error of the fraction, which cutting could turn into a
  // millisecond less.
  int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  return static_cast<int64_t>(whole) * 86400000 + (value < 0 ? -ms : ms);
}

}  // namespace

DateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError(L"Fecha no válida");
  // The constant is negative, so subtracting it adds 25569: 1970-01-01 gives 25569.0.
  return static_cast<double>(DaysFromCivil(year, month, day) - kOleEpochFromUnix);
}

DateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError(L"Hora no válida");
  // Stays below 1: 12:00 gives 43200000 / 86400000 = 0.5.
  return (((hour * 60 + minute) * 60 + second) * 1000.0 + millisecond) / 86400000.0;
}

DateParts DecodeDate(DateTime value) {
  int64_t ms = TotalMilliseconds(value);
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  // Before the epoch the whole part alone names the day and the fraction runs forward from it:
  // -1.25 is 06:00 on 1899-12-29.
  if (value < 0) days = static_cast<int64_t>(std::trunc(value));
  return CivilFromDays(days + kOleEpochFromUnix);
}

TimeParts DecodeTime(DateTime value) {
  int64_t ms = TotalMilliseconds(value);
  int64_t inDay = ((ms % 86400000) + 86400000) % 86400000;
  if (value < 0) inDay = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0) % 86400000;
  TimeParts t;
  t.millisecond = static_cast<int>(inDay % 1000);
  t.second = static_cast<int>(inDay / 1000 % 60);
  t.minute = static_cast<int>(inDay / 60000 % 60);
  t.hour = static_cast<int>(inDay / 3600000);
  return t;
}

DateTime StrToDate(std::wstring_view text, const FormatSettings& settings) {
  auto fail = [&]() -> DateTime {
    throw EConvertError(L"'" + std::wstring(text) + L"' no es una fecha válida");
  };
  // Order of day, month and year as the short date pattern gives it.
  std::wstring order;
  // A letter counts where it first appears: "dd/MM/yyyy" gives "dmy", "M/d/yy" gives "mdy".
  for (wchar_t c : settings.shortDateFormat) {
    wchar_t k = c == L'd' ? L'd' : c == L'M' ? L'm' : c == L'y' ? L'y' : 0;
    if (k && order.find(k) == std::wstring::npos) order += k;
  }
  if (order.size() != 3) order = L"dmy";
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  size_t i = 0, n = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  for (; n < 3; ++n) {
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return fail();
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
      // Four digits at most per part, which also keeps the int from overflowing.
      if (++digits[n] > 4) return fail();
      parts[n] = parts[n] * 10 + (text[i++] - L'0');
    }
    if (n < 2) {
      if (i >= text.size() || text[i] != settings.dateSeparator) return fail();
      ++i;
    }
  }
  while (i < text.size() && text[i] == L' ') ++i;
  if (i != text.size()) return fail();
  int day = 0, month = 0, year = 0, yearDigits = 0;
  for (size_t k = 0; k < 3; ++k) {
    if (order[k] == L'd') day = parts[k];
    else if (order[k] == L'm') month = parts[k];
    else {
      year = parts[k];
      yearDigits = digits[k];
    }
  }
  // Goes by the digits typed, not the value: "49" is 2049 and "50" is 1950, but "0049" stays year
  // 49.
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  try {
    return EncodeDate(year, month, day);
  } catch (const EConvertError&) {
    // Replaces EncodeDate's general message with one that quotes the text.
    return fail();
  }
}

DateTime StrToDate(std::wstring_view text) { return StrToDate(text, GetFormatSettings()); }

std::wstring DateToStr(DateTime value, const FormatSettings& settings) {
  DateParts p = DecodeDate(value);
  std::wstring out;
  const std::wstring& f = settings.shortDateFormat;
  for (size_t i = 0; i < f.size();) {
    wchar_t c = f[i];
    size_t run = 1;
    while (i + run < f.size() && f[i + run] == c) ++run;
    if (c == L'd') out += Digits(p.day, run >= 2 ? 2 : 1);
    else if (c == L'M') out += Digits(p.month, run >= 2 ? 2 : 1);
    else if (c == L'y') out += run >= 3 ? Digits(p.year, 4) : Digits(p.year % 100, 2);
    else out += std::wstring(run, c);
    i += run;
  }
  return out;
}

std::wstring DateToStr(DateTime value) { return DateToStr(value, GetFormatSettings()); }

std::wstring FormatDateTime(std::wstring_view pattern, DateTime value,
                            const FormatSettings& settings) {
  DateParts d = DecodeDate(value);
  TimeParts t = DecodeTime(value);
  std::wstring out;
  bool afterHour = false;
  for (size_t i = 0; i < pattern.size();) {
    wchar_t c = pattern[i];
    if (c == L'"' || c == L'\'') {
      // Quoted text is copied as it stands; without a closing quote it runs to the end of the
      // pattern.
      size_t close = pattern.find(c, i + 1);
      if (close == std::wstring_view::npos) close = pattern.size();
      out += pattern.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    // Letters match in either case, so "MM" right after "hh" also means minutes.
    wchar_t lower = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c + 32 : c);
    size_t run = 1;
    while (i + run < pattern.size()) {
      wchar_t n = pattern[i + run];
      if ((n >= L'A' && n <= L'Z' ? n + 32 : n) != lower) break;
      ++run;
    }
    switch (lower) {
      case L'y': out += run >= 3 ? Digits(d.year, 4) : Digits(d.year % 100, 2); break;
      case L'm':
        out += afterHour ? Digits(t.minute, run >= 2 ? 2 : 1) : Digits(d.month, run >= 2 ? 2 : 1);
        // One use per hour: in "hh:mm dd/mm" the first "mm" is minutes, the second the month.
        afterHour = false;
        break;
      case L'd': out += Digits(d.day, run >= 2 ? 2 : 1); break;
      case L'h':
        out += Digits(t.hour, run >= 2 ? 2 : 1);
        afterHour = true;
        break;
      case L'n': out += Digits(t.minute, run >= 2 ? 2 : 1); break;
      case L's': out += Digits(t.second, run >= 2 ? 2 : 1); break;
      case L'z': out += Digits(t.millisecond, run >= 3 ? 3 : 1); break;
      case L':': out += std::wstring(run, settings.timeSeparator); break;
      case L'/': out += std::wstring(run, settings.dateSeparator); break;
      default: out += pattern.substr(i, run); break;
    }
    // "m" means minutes only right after an hour, with separators in between.
    if (lower == L'y' || lower == L'd' || lower == L'n' || lower == L's' || lower == L'z')
      afterHour = false;
    i += run;
  }
  return out;
}

std::wstring FormatDateTime(std::wstring_view pattern, DateTime value) {
  return FormatDateTime(pattern, value, GetFormatSettings());
}

}  // namespace core
