/*
 * Converts between OLE dates and ISO 8601 text. Parsing works by fixed positions, checking digits
 * and separators before the encoders build the value; a text that does not fit gives nullopt, not
 * an exception.
 */
#include "IsoDateTime.h"

#include <cstdio>

#include "core/Exception.h"

namespace remote {

namespace {

// Reads exactly n digits at text[pos].
std::optional<int> Digits(std::string_view text, size_t pos, size_t n) {
  // Checked first, so a successful result also proves that the text reaches pos + n.
  if (pos + n > text.size()) return std::nullopt;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<core::DateTime> ParseIsoDateTime(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  // The day's digits end at index 9, so once they are found, indexes 4 and 7 exist.
  if (!y || !mo || !d || text[4] != '-' || text[7] != '-') return std::nullopt;
  int h = 0, mi = 0, s = 0, ms = 0;
  if (text.size() > 10) {
    if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
    auto hh = Digits(text, 11, 2), nn = Digits(text, 14, 2), ss = Digits(text, 17, 2);
    if (!hh || !nn || !ss || text[13] != ':' || text[16] != ':') return std::nullopt;
    h = *hh, mi = *nn, s = *ss;
    if (text.size() > 19) {
      if (text[19] != '.' || text.size() < 21 || text.size() > 23) return std::nullopt;
      auto frac = Digits(text, 20, text.size() - 20);
      if (!frac) return std::nullopt;
      // One to three decimals are scaled to milliseconds: ".5" gives 500, ".25" gives 250 and
      // ".125" gives 125.
      ms = *frac * (text.size() == 21 ? 100 : text.size() == 22 ? 10 : 1);
    }
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  // Year, month and day have no range check above; an EConvertError from the encoders becomes
  // nullopt.
  try {
    return core::EncodeDate(*y, *mo, *d) + core::EncodeTime(h, mi, s, ms);
  } catch (const core::EConvertError&) {
    return std::nullopt;
  }
}

std::string FormatIsoDateTime(core::DateTime value) {
  core::DateParts d = core::DecodeDate(value);
  core::TimeParts t = core::DecodeTime(value);
  char buffer[40];
  // Padded to three digits, so 7 ms is written ".007" and parses back as 7.
  if (t.millisecond)
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year, d.month,
                  d.day, t.hour, t.minute, t.second, t.millisecond);
  else
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                  t.hour, t.minute, t.second);
  return buffer;
}

}  // namespace remote
