/*
 * Checks the text helpers at their edges: which characters trimming removes, which strings count
 * as a 32-bit decimal integer, and whether UTF-8 conversion loses anything.
 */
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "core/Text.h"

using core::StrToInt;

TEST(Text, TrimRemovesControlCharactersAndBlanksOnly) {
  EXPECT_EQ(core::Trim(L" \t\r\n a b \x1f"), L"a b");
  // 0x21 is the first character above the blank, and 0xa0 is the no-break space; both stay.
  EXPECT_EQ(core::Trim(L"\x21x\xa0"), L"\x21x\xa0");
  EXPECT_EQ(core::Trim(L"   "), L"");
}

TEST(Text, StrToIntAcceptsDecimal) {
  struct Case {
    const wchar_t* text;
    int32_t value;
  } cases[] = {{L"007", 7},
               {L" 42 ", 42},
               {L"-2147483648", INT32_MIN},
               {L"+5", 5},
               {L"2147483647", INT32_MAX}};
  for (auto c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

// Every caller asks for a decimal integer, so hexadecimal forms are no integer.
TEST(Text, StrToIntRefusesWhatIsNoDecimalInteger) {
  // 2147483648 is one above INT32_MAX. Blanks around a number are accepted, but not inside it, as
  // in "1 2".
  for (const wchar_t* text : {L"", L"7A", L"x", L"2147483648", L"1 2", L"-", L"1.0", L"$1F", L"0x7",
                              L"0X10", L"-$1", L"$FFFFFFFF"}) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted " << core::ToUtf8(text);
    } catch (const core::EConvertError& e) {
      EXPECT_EQ(e.Message(), L"'" + std::wstring(text) + L"' no es un valor entero válido");
    }
  }
}

TEST(Text, Utf8RoundTrip) {
  std::wstring text = L"Peña Núñez \U0001F600";
  // The last character lies outside the 16-bit range, so it takes a surrogate pair in a Windows
  // wstring.
  EXPECT_EQ(core::FromUtf8(core::ToUtf8(text)), text);
  EXPECT_EQ(core::ToUtf8(L"ñ"), "\xc3\xb1");
}
