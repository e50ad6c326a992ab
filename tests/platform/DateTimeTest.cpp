/*
 * Checks how calendar dates, day numbers and text convert into one another. A DateTime is a
 * number: whole days counted from 30 December 1899, with the time of day as the fraction. The text
 * conversions take their patterns and separators from a FormatSettings argument, so each
 * expectation depends on the settings passed beside it.
 */
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/FormatSettings.h"

using namespace core;

namespace {
FormatSettings Spanish() {
  FormatSettings s;
  s.decimalSeparator = L',';
  s.dateSeparator = L'/';
  s.shortDateFormat = L"dd/MM/yyyy";
  return s;
}
FormatSettings American() {
  FormatSettings s;
  s.shortDateFormat = L"M/d/yyyy";
  return s;
}
}  // namespace

TEST(DateTime, EncodeAndDecodeAgreeWithOleDates) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
  // The fraction .75 is 0.75 * 24 = 18 hours, and decoding the date must ignore it.
  auto p = DecodeDate(45356.75);
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 5);
  auto t = DecodeTime(45356.75);
  EXPECT_EQ(t.hour, 18);
  EXPECT_EQ(t.minute, 0);
  // 2023 is not a leap year, so day 29 must be refused, not rolled over to 1 March.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(DateTime, StrToDateFollowsTheShortDatePattern) {
  EXPECT_EQ(StrToDate(L"05/03/2024", Spanish()), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate(L"3/5/2024", American()), EncodeDate(2024, 3, 5));
  // Two-digit years land in different centuries: 24 becomes 2024 and 99 becomes 1999.
  EXPECT_EQ(StrToDate(L"31/12/24", Spanish()), EncodeDate(2024, 12, 31));
  EXPECT_EQ(StrToDate(L"1/1/99", Spanish()), EncodeDate(1999, 1, 1));
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), Spanish()), L"05/03/2024");
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), American()), L"3/5/2024");
}

TEST(DateTime, StrToDateRefusesWhatIsNoDate) {
  for (const wchar_t* text :
       {L"", L"x", L"31/02/2024", L"5-3-2024", L"1/2", L"1/2/3/4", L"05/03/2024x"}) {
    try {
      StrToDate(text, Spanish());
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), L"'" + std::wstring(text) + L"' no es una fecha válida");
    }
  }
}

TEST(DateTime, FormatDateTimePatterns) {
  DateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 7, 45);
  FormatSettings s;
  // Here mm is the month and nn the minutes; right after hh, as in the last check below, mm means
  // minutes.
  EXPECT_EQ(FormatDateTime(L"yyyymmdd_hhnnss", t, s), L"20240305_143007");
  EXPECT_EQ(FormatDateTime(L"h\"h\":nn\"m\":ss\"s\"", EncodeTime(1, 5, 9, 0), s), L"1h:05m:09s");
  s.timeSeparator = L'.';
  EXPECT_EQ(FormatDateTime(L"h\"h\":nn\"m\":ss\"s\"", EncodeTime(0, 0, 7, 0), s), L"0h.00m.07s");
  EXPECT_EQ(FormatDateTime(L"hh:mm", t, s), L"14.30");
}

TEST(FormatSettings, FloatToStrGeneralFormat) {
  // Fifteen significant digits are kept: 1e15 needs sixteen, so it turns to exponent form, and
  // 0.30000000000000004 rounds to 0.3.
  struct Case {
    double value;
    const wchar_t* dot;
    const wchar_t* comma;
  } cases[] = {
      {0, L"0", L"0"},
      {7, L"7", L"7"},
      {123456789012345, L"123456789012345", L"123456789012345"},
      {999999999999999, L"999999999999999", L"999999999999999"},
      {1e15, L"1E15", L"1E15"},
      {1234.5, L"1234.5", L"1234,5"},
      {-0.25, L"-0.25", L"-0,25"},
      {0.00001, L"1E-5", L"1E-5"},
      {0.1 + 0.2, L"0.3", L"0,3"},
  };
  FormatSettings dot;
  for (auto c : cases) {
    EXPECT_EQ(FloatToStr(c.value, dot), c.dot);
    EXPECT_EQ(FloatToStr(c.value, Spanish()), c.comma);
  }
}
