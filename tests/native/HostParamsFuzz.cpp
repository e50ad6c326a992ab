// Fuzzes the cutting of the host parameter string: any text of UTF-16 units
// must cut without a fault, every entry must come out trimmed, no entry may
// begin with "AND", and the condition is empty or begins with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "module/HostParams.h"

namespace {

bool Trimmed(const std::wstring& s) {
  return s.empty() ||
         (static_cast<uint16_t>(s.front()) > 0x20 && static_cast<uint16_t>(s.back()) > 0x20);
}

bool BeginsWithAnd(const std::wstring& s) {
  if (s.size() < 3) return false;
  auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
  return up(s[0]) == L'A' && up(s[1]) == L'N' && up(s[2]) == L'D';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text += static_cast<wchar_t>(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
  module::HostParams p = module::ParseHostParams(text);
  for (const auto& e : p.entries)
    if (!Trimmed(e) || BeginsWithAnd(e)) std::abort();
  if (!Trimmed(p.condition) || (!p.condition.empty() && !BeginsWithAnd(p.condition))) std::abort();
  return 0;
}
