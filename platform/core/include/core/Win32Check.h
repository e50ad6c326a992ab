#pragma once
// Turns a failed system call into an EWin32Error naming the call and the
// system's message, where the call is made.
#include <windows.h>

#include <string>

#include "core/Export.h"

namespace core {

// The system's text for an error code (Win32, HRESULT or a code of the given
// module's message table) without the trailing line break, blanks and
// period, so that it reads inside a sentence; "error N" when the system has
// none.
CORE_API std::wstring SystemMessage(DWORD code, HMODULE messageModule = nullptr);
[[noreturn]] CORE_API void ThrowLastError(const wchar_t* call);

template <class T>
T CheckWin32(T result, const wchar_t* call) {
  if (!result) ThrowLastError(call);
  return result;
}

}  // namespace core
