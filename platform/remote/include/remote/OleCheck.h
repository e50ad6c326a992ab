#pragma once
// Checks of system and COM calls where they are made: a failure becomes an
// exception naming the call and the system's description of the error.
#include <windows.h>

#include <string>
#include <string_view>

namespace remote {

// The system's text for an error code (Win32, HRESULT or a code of the given
// module's message table), without the trailing line break; "error N" when
// the system has none.
std::wstring SystemMessage(DWORD code, HMODULE messageModule = nullptr);

// EOleError "CALL: description" when hr is a failure.
void ThrowIfFailed(HRESULT hr, std::wstring_view call);

}  // namespace remote
