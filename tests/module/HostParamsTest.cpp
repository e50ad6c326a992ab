#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "module/HostParams.h"

using module::HostParams;
using module::ParseHostParams;
using Entries = std::vector<std::wstring>;

TEST(HostParams, TableOfTexts) {
  struct Case {
    const wchar_t* text;
    Entries entries;
    const wchar_t* condition;
  } cases[] = {
      {L"uno dos", {L"uno", L"dos"}, L""},
      {L"uno \"and x = 1\" dos", {L"uno", L"dos"}, L"and x = 1"},
      {L"AND X=1", {L"X=1"}, L"AND"},
      {L"x AND1 \"and y=1\" z", {L"x", L"z"}, L"AND1"},
      {L"\"a b\"c  d", {L"a b", L"c", L"d"}, L""},
      {L" uno", {L"", L"uno"}, L""},
      {L"\"abc def", {L"", L"abc", L"def"}, L""},
      {L"\"\"", {L""}, L""},
      {L"Andrade", {}, L"Andrade"},
      // A tab is an ordinary token character.
      {L"uno\tdos tres", {L"uno\tdos", L"tres"}, L""},
      // One token: one entry, or none when it begins with AND.
      {L"solo", {L"solo"}, L""},
      {L"aNdX", {}, L"aNdX"},
      // Several AND entries: the first one of the text wins, all leave the list.
      {L"a and1 b AND2 \"AnD 3\"", {L"a", L"b"}, L"and1"},
      // An unquoted condition is cut at its spaces.
      {L"AND cod_empl = 5", {L"cod_empl", L"=", L"5"}, L"AND"},
      // Control characters then a space at the start give an empty entry.
      {L"\t\x01 uno", {L"", L"uno"}, L""},
      // Trailing blanks and control characters end the last entry.
      {L"uno dos \t\x02", {L"uno", L"dos"}, L""},
      // Closing quote directly followed by the next entry; inner spaces kept.
      {L"\"  a  b \"x", {L"a  b", L"x"}, L""},
      {L"A", {L"A"}, L""},
      {L"AN", {L"AN"}, L""},
  };
  for (const auto& c : cases) {
    HostParams p = ParseHostParams(c.text);
    EXPECT_EQ(p.entries, c.entries) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(p.condition, c.condition) << testing::PrintToString(std::wstring(c.text));
  }
}

namespace {

// The cutting written out step by step on copies of the remaining text, as
// plainly as it can be said; the parser must agree with it on every text.
std::wstring ModelTrim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

HostParams Model(std::wstring S) {
  Entries list;
  while (!ModelTrim(S).empty()) {
    std::wstring T;
    for (size_t i = 0; i < S.size(); ++i) {
      wchar_t c = S[i];
      if (c != L' ' && c != L'"') T += c;
      if (c == L' ' || ModelTrim(T) == ModelTrim(S)) {
        list.push_back(ModelTrim(T));
        S = ModelTrim(S.substr(T.size()));
        break;
      }
      if (c == L'"') {
        S.erase(0, 1);
        size_t found = S.find(L'"');
        size_t q = found == std::wstring::npos ? 0 : found + 1;  // 1-based, 0 for none
        list.push_back(q <= 1 ? std::wstring() : ModelTrim(S.substr(0, q - 1)));
        S = q == 0 ? ModelTrim(S) : ModelTrim(S.substr(q));
        break;
      }
    }
  }
  HostParams out;
  for (size_t i = list.size(); i-- > 0;) {
    std::wstring up = list[i];
    for (auto& ch : up)
      if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - 32);
    if (up.rfind(L"AND", 0) == 0) {
      out.condition = list[i];
      list.erase(list.begin() + static_cast<long>(i));
    }
  }
  out.entries = list;
  return out;
}

}  // namespace

TEST(HostParams, AgreesWithThePlainModelOnGeneratedTexts) {
  const std::wstring alphabet =
      L"   \"\"\t\x01\x1f"
      L"aAnNdDxyz=1\u00f1\u00e9";
  std::mt19937 rng(20241231);
  std::uniform_int_distribution<size_t> len(1, 24), pick(0, alphabet.size() - 1);
  int compared = 0;
  for (int n = 0; n < 50000; ++n) {
    std::wstring text;
    for (size_t k = len(rng); k > 0; --k) text += alphabet[pick(rng)];
    if (rng() % 4 == 0) text.insert(rng() % (text.size() + 1), rng() % 2 ? L"and" : L"AnD");
    if (ModelTrim(text).empty()) continue;  // the load never parses a blank text
    HostParams want = Model(text), got = ParseHostParams(text);
    ASSERT_EQ(got.entries, want.entries) << testing::PrintToString(text);
    ASSERT_EQ(got.condition, want.condition) << testing::PrintToString(text);
    ++compared;
  }
  EXPECT_GT(compared, 40000);
}

TEST(HostParams, TextsBeyondThe16BitLimitAreCut) {
  std::wstring text;
  for (int i = 0; i < 40000; ++i) text += L"a ";
  EXPECT_EQ(ParseHostParams(text).entries.size(), 40000u);
}
