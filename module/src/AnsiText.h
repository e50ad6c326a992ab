#pragma once
// Text in the system's ANSI code page, the encoding of the import file and
// of its report, and what a text loses on the way there.
#include <string>
#include <string_view>
#include <vector>

namespace module {

// The text in the ANSI code page; a character the code page lacks becomes
// what the system makes of it (a close letter or "?").
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);
unsigned AnsiCodePage();

// The characters of the text that do not come back unchanged from the ANSI
// code page, each once and in order of appearance (a surrogate pair stays
// one character).
std::vector<std::wstring> LostInAnsi(std::wstring_view text);

}  // namespace module
