#pragma once
// Writing a value back into a by-reference argument of a late-bound call.
// Prepare converts the value to the argument's type and may fail; Store then
// cannot fail, so a call writes back all of its arguments or none.
#include "remote/UniqueVariant.h"

namespace remote {

bool IsByRef(const VARIANT& argument);
// EOleError when the value does not convert to the argument's type.
UniqueVariant PrepareByRef(const VARIANT& argument, UniqueVariant value);
void StoreByRef(VARIANT& argument, UniqueVariant prepared) noexcept;

}  // namespace remote
