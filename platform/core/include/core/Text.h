#pragma once
// Text helpers shared by the whole Windows side. Pure functions, no Win32, so
// they also build natively for sanitizers and fuzzing.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Export.h"

namespace core {

CORE_API std::string ToUtf8(std::wstring_view text);
CORE_API std::wstring FromUtf8(std::string_view text);

// Removes every leading and trailing character whose code is U+0020 or less.
CORE_API std::wstring Trim(std::wstring_view text);

// Decimal text to a 32-bit integer: optional blanks around, optional sign,
// decimal digits; anything else (hexadecimal forms included, or a value out
// of range) raises EConvertError "'TEXT' no es un valor entero válido".
CORE_API int32_t StrToInt(std::wstring_view text);

}  // namespace core
