#pragma once
// Text to float under the user's decimal separator, as fields and params
// read it.
#include <string_view>

namespace remote {

// Optional blanks around, optional sign, digits with at most one decimal
// separator, optional exponent. EConvertError "'TEXT' no es un valor de
// punto flotante válido" otherwise.
double StrToFloat(std::wstring_view text);

}  // namespace remote
