#pragma once
// Turns a failed system call into an EWin32Error naming the call and the
// system's message, where the call is made.
#include <windows.h>

#include <string>

namespace gui {

// The system's text for an error code, without the trailing line break.
std::wstring SystemMessage(DWORD code);
[[noreturn]] void ThrowLastError(const wchar_t* call);

template <class T>
T CheckWin32(T result, const wchar_t* call) {
  if (!result) ThrowLastError(call);
  return result;
}

}  // namespace gui
