/*
 * Tests each value of a line for the separator, for line breaks and for characters lost in the
 * ANSI code page, and returns one flag per problem, so a value can have several. Nothing is
 * changed or refused here.
 */
#include "LineCheck.h"

#include <cstdio>

#include "AnsiText.h"

namespace module {

namespace {

std::wstring CodePoints(const std::vector<std::wstring>& characters) {
  std::wstring text;
  for (const std::wstring& c : characters) {
    unsigned code = c[0];
    // Two units are a surrogate pair, joined into one code point: D83D DE00 gives 10000 + F400 +
    // 200 = U+1F600.
    if (c.size() == 2) code = 0x10000 + ((c[0] - 0xD800u) << 10) + (c[1] - 0xDC00u);
    wchar_t buffer[16];
    swprintf(buffer, 16, L"U+%04X", code);
    if (!text.empty()) text += L", ";
    text += buffer;
  }
  return text;
}

}  // namespace

std::wstring SeparatorName(std::wstring_view separator) {
  if (separator.empty()) return L"ninguno";
  if (separator == L"\t") return L"tabulador";
  return L"\"" + std::wstring(separator) + L"\"";
}

std::vector<LineFlag> CheckLine(const std::vector<LineValue>& values, std::wstring_view separator) {
  std::vector<LineFlag> flags;
  for (const LineValue& v : values) {
    auto flag = [&](std::wstring problem) {
      flags.push_back({v.position, v.column, std::move(problem)});
    };
    // An empty separator must be left out, since find would report it in every text.
    if (!separator.empty() && v.text.find(separator) != std::wstring::npos)
      flag(L"contiene el separador " + SeparatorName(separator));
    if (v.text.find_first_of(L"\r\n") != std::wstring::npos) flag(L"contiene un salto de línea");
    if (auto lost = LostInAnsi(v.text); !lost.empty())
      flag(L"tiene caracteres que la página de códigos " + std::to_wstring(AnsiCodePage()) +
           L" no puede guardar (" + CodePoints(lost) + L"); se escribe \"" +
           FromAnsi(ToAnsi(v.text)) + L"\"");
  }
  return flags;
}

}  // namespace module
