#pragma once
// Checks of system and COM calls where they are made: a failure becomes an
// exception naming the call and the system's description of the error.
#include <windows.h>

#include <string>
#include <string_view>

#include "core/Win32Check.h"
#include "remote/Export.h"

namespace remote {

using core::SystemMessage;

// EOleError "CALL: description" when hr is a failure.
REMOTE_API void ThrowIfFailed(HRESULT hr, std::wstring_view call);

}  // namespace remote
