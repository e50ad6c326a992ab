#pragma once
// Cutting of the host's free parameter string into entries. Pure logic, so it
// also builds natively for sanitizers and fuzzing.
#include <string>
#include <string_view>
#include <vector>

namespace module {

struct HostParams {
  // Entries that do not begin with "AND", in the order of the text.
  std::vector<std::wstring> entries;
  // The first entry that begins with "AND" in any letter case, or empty.
  std::wstring condition;
};

// Tokens are separated by spaces (U+0020 only); a token that begins with a
// double quote runs to the next quote and may hold spaces; every entry is
// trimmed of characters up to U+0020. The text is not trimmed before the
// first token, so a leading blank gives an empty first entry. A quote met
// inside a token drops the first character of the remaining text and reads
// up to the next quote, as at the start of a token.
HostParams ParseHostParams(std::wstring_view text);

}  // namespace module
