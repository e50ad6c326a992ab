/*
 * Converts between wide text and UTF-8, trims text and parses decimal integers. Malformed UTF-8 is
 * replaced rather than reported, while a bad integer throws EConvertError quoting the text as
 * given.
 */
#include "core/Text.h"

#include <cwctype>
#include <limits>

#include "core/Exception.h"

namespace core {

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Windows texts are UTF-16; a native build (for sanitizers) has 32-bit
    // wide characters that hold any code point directly.
    uint32_t c =
        sizeof(wchar_t) == 2 ? static_cast<uint16_t>(text[i]) : static_cast<uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      uint32_t lo = static_cast<uint16_t>(text[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    uint32_t c = 0xFFFD;
    // The high bits of the first byte tell the length; 0 marks a byte that cannot start a
    // sequence.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      ++i;
    } else {
      c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        auto cont = static_cast<unsigned char>(text[i + k]);
        if ((cont >> 6) != 2) {
          ok = false;
          break;
        }
        // Each continuation byte adds six bits: E2 82 AC grows from 2 to 0x82 to 0x20AC.
        c = (c << 6) | (cont & 0x3F);
      }
      // After a broken sequence only its first byte is skipped, so C3 41 gives U+FFFD and then 'A'
      // instead of losing the letter.
      i += ok ? len : 1;
      if (!ok) c = 0xFFFD;
    }
    if (c >= 0x10000 && sizeof(wchar_t) == 2) {
      // The reverse of the pair above: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// Cuts control characters such as tabs and line breaks as well as spaces; blank text gives an
// empty result.
std::wstring Trim(std::wstring_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<uint16_t>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<uint16_t>(text[e - 1]) <= 0x20) --e;
  return std::wstring(text.substr(b, e - b));
}

// Decimal only: every caller (a company code, a size) asks for a decimal
// integer, so "0x7" is refused rather than read as 7.
int32_t StrToInt(std::wstring_view text) {
  auto fail = [&]() -> int32_t {
    throw EConvertError(L"'" + std::wstring(text) + L"' no es un valor entero válido");
  };
  std::wstring t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
  // Empty text or a lone sign is refused.
  if (i >= t.size()) return fail();
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < L'0' || t[i] > L'9') return fail();
    value = value * 10 + (t[i] - L'0');
    // Lets 2147483648 through, since "-2147483648" is valid. Testing at every digit keeps value
    // far from overflowing, however long the text.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return fail();
  }
  if (negative) value = -value;
  // Without a minus sign, 2147483648 is one too many.
  if (value > std::numeric_limits<int32_t>::max()) return fail();
  return static_cast<int32_t>(value);
}

}  // namespace core
