#include "module/HostParams.h"

#include <cstdint>

namespace module {

namespace {

bool IsBlankChar(wchar_t c) { return static_cast<uint16_t>(c) <= 0x20; }

std::wstring Trimmed(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankChar(s[b])) ++b;
  while (e > b && IsBlankChar(s[e - 1])) --e;
  return std::wstring(s.substr(b, e - b));
}

size_t SkipBlanks(std::wstring_view s, size_t at) {
  while (at < s.size() && IsBlankChar(s[at])) ++at;
  return at;
}

bool BeginsWithAnd(const std::wstring& entry) {
  static const wchar_t kAnd[] = L"AND";
  if (entry.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    wchar_t c = entry[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    if (c != kAnd[i]) return false;
  }
  return true;
}

}  // namespace

HostParams ParseHostParams(std::wstring_view text) {
  std::vector<std::wstring> all;
  // The remaining text only ever loses characters at its front, so its last
  // non-blank character stays where it is: a token that reaches it is the
  // last one ("the token trimmed equals the rest trimmed").
  size_t last = text.size();
  while (last > 0 && IsBlankChar(text[last - 1])) --last;
  size_t s = 0;  // start of the remaining text
  while (SkipBlanks(text, s) < last) {
    for (size_t i = s;; ++i) {
      wchar_t c = text[i];
      if (c == L' ') {
        all.push_back(Trimmed(text.substr(s, i - s)));
        s = SkipBlanks(text, i);
        break;
      }
      if (c != L'"' && i + 1 == last) {
        all.push_back(Trimmed(text.substr(s, i + 1 - s)));
        s = SkipBlanks(text, i + 1);
        break;
      }
      if (c == L'"') {
        ++s;  // the first character of the remaining text
        size_t q = text.find(L'"', s);
        if (q == std::wstring_view::npos) {
          all.emplace_back();
          s = SkipBlanks(text, s);
        } else {
          all.push_back(Trimmed(text.substr(s, q - s)));
          s = SkipBlanks(text, q + 1);
        }
        break;
      }
    }
  }
  HostParams out;
  // Walking back to front leaves the first "AND" entry of the text.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (BeginsWithAnd(*it)) out.condition = *it;
  for (auto& e : all)
    if (!BeginsWithAnd(e)) out.entries.push_back(std::move(e));
  return out;
}

}  // namespace module
