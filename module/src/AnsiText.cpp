#include "AnsiText.h"

#include <windows.h>

#include <algorithm>

namespace module {

std::string ToAnsi(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

std::wstring FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), n);
  return text;
}

unsigned AnsiCodePage() { return GetACP(); }

// A round trip catches both kinds of loss: the default character and the
// system's silent "best fit" (a for ā), which the conversion does not report.
std::vector<std::wstring> LostInAnsi(std::wstring_view text) {
  std::vector<std::wstring> lost;
  if (FromAnsi(ToAnsi(text)) == text) return lost;
  for (size_t i = 0; i < text.size();) {
    size_t n = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() ? 2 : 1;
    std::wstring one(text.substr(i, n));
    if (FromAnsi(ToAnsi(one)) != one && std::find(lost.begin(), lost.end(), one) == lost.end())
      lost.push_back(one);
    i += n;
  }
  return lost;
}

}  // namespace module
