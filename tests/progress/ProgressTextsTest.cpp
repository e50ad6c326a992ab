// The texts of the progress window: counter, item time, elapsed time and the
// employee line, from spans between two real date-time stamps.
#include <gtest/gtest.h>

#include "ProgressTexts.h"

using namespace module;

namespace {

// An OLE date-time: day number plus the time of day as a fraction.
double Stamp(int day, int h, int m, int s, int ms) {
  // Noon gives 43,200,000 ms of 86,400,000, so Stamp(kDay, 12, 0, 0, 0) is 45356.5.
  return day + (((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms) / 86'400'000.0;
}

constexpr int kDay = 45356;  // 5 March 2024

struct SpanCase {
  const char* what;
  double from, to;
  const wchar_t* itemText;
  const wchar_t* elapsedText;
};

// The item text has no hours and drops them: 61 minutes and 3 seconds read 1m:3s. The elapsed text
// keeps hours but drops whole days, so 26 hours read 2h, and it cuts milliseconds instead of
// rounding: 2.5 s read 02s. Both first round to a whole millisecond, which turns 59.9996 s into a
// full minute.
const SpanCase kSpans[] = {
    {"seconds and milliseconds", Stamp(kDay, 10, 0, 0, 0), Stamp(kDay, 10, 0, 7, 45), L"0m:7s:45ms",
     L"0h:00m:07s"},
    {"minutes, no leading zeros", Stamp(kDay, 9, 30, 0, 0), Stamp(kDay, 9, 42, 0, 5), L"12m:0s:5ms",
     L"0h:12m:00s"},
    {"61 minutes and 3 seconds", Stamp(kDay, 8, 0, 0, 0), Stamp(kDay, 9, 1, 3, 0), L"1m:3s:0ms",
     L"1h:01m:03s"},
    {"hours with one digit", Stamp(kDay, 8, 0, 0, 0), Stamp(kDay, 9, 5, 9, 0), L"5m:9s:0ms",
     L"1h:05m:09s"},
    {"longer than a day", Stamp(kDay, 8, 0, 0, 0), Stamp(kDay + 1, 10, 4, 5, 6), L"4m:5s:6ms",
     L"2h:04m:05s"},
    {"across midnight", Stamp(kDay, 23, 59, 58, 500), Stamp(kDay + 1, 0, 0, 1, 0), L"0m:2s:500ms",
     L"0h:00m:02s"},
    {"milliseconds rounded before seconds are cut", Stamp(kDay, 7, 0, 0, 0),
     Stamp(kDay, 7, 0, 59, 999) + 0.6 / 86'400'000.0, L"1m:0s:0ms", L"0h:01m:00s"},
    {"nothing elapsed", Stamp(kDay, 7, 0, 0, 0), Stamp(kDay, 7, 0, 0, 0), L"0m:0s:0ms",
     L"0h:00m:00s"},
    {"23 hours 59 minutes", Stamp(kDay, 0, 0, 0, 0), Stamp(kDay, 23, 59, 59, 0), L"59m:59s:0ms",
     L"23h:59m:59s"},
};

}  // namespace

TEST(ProgressTexts, SpansBetweenTwoStamps) {
  for (const SpanCase& c : kSpans) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ItemTimeText(c.to - c.from), c.itemText);
    EXPECT_EQ(ElapsedTimeText(c.to - c.from, L':'), c.elapsedText);
  }
}

TEST(ProgressTexts, ElapsedTimeUsesTheRegionalTimeSeparator) {
  // Day 0 makes the stamp a bare span of 1 h 5 min 9 s.
  EXPECT_EQ(ElapsedTimeText(Stamp(0, 1, 5, 9, 0), L'.'), L"1h.05m.09s");
}

TEST(ProgressTexts, CounterAndEmployeeLines) {
  EXPECT_EQ(CounterText(3, 120), L"3 de 120");
  // The counter does not limit the item number to the count.
  EXPECT_EQ(CounterText(5, 4), L"5 de 4");
  EXPECT_EQ(CounterText(0, 0), L"0 de 0");
  EXPECT_EQ(EmployeeItemText(57, L"NOMBRE"), L"57   NOMBRE");
  // Employee numbers come as floating point and are shown rounded to a whole number, 79.4 as 79.
  // The last case is too large for 32 bits, and its empty name still leaves the three blanks.
  EXPECT_EQ(EmployeeItemText(79.4L, L"ANA"), L"79   ANA");
  EXPECT_EQ(EmployeeItemText(1032456789.5L, L"JOSÉ PEÑA"), L"1032456790   JOSÉ PEÑA");
  EXPECT_EQ(EmployeeItemText(98765432101234.0L, L""), L"98765432101234   ");
}
