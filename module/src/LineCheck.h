#pragma once
// What keeps an import-file line from being read back as the twelve values
// it was built from: a value that holds the separator or a line break, or
// characters that the ANSI code page of the file cannot hold. Such a line is
// written as built; these checks only name what is wrong with it.
#include <string>
#include <string_view>
#include <vector>

namespace module {

// One value of a line: its place (1 to 12), the column it comes from, its text.
struct LineValue {
  int position = 0;
  std::wstring column;
  std::wstring text;
};

struct LineFlag {
  int position = 0;
  std::wstring column;
  std::wstring problem;  // for the user, in Spanish
};

std::vector<LineFlag> CheckLine(const std::vector<LineValue>& values, std::wstring_view separator);

// The separator as the report names it.
std::wstring SeparatorName(std::wstring_view separator);

}  // namespace module
