#pragma once
// How an error leaves a module entry to its host: as a Win32 structured
// exception, which a host in any language can catch, never as a C++ one.
//
//   ExceptionCode           kModuleErrorCode (0xE04D4F44)
//   ExceptionFlags          EXCEPTION_NONCONTINUABLE
//   NumberParameters        2
//   ExceptionInformation[0] a BSTR with the error's message; the host that
//                           handles the exception frees it with SysFreeString
//   ExceptionInformation[1] the message's length in characters
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "hostforms/Export.h"

inline constexpr DWORD kModuleErrorCode = 0xE04D4F44;

// Raises the module error for the message. Call it with no C++ object of the
// caller still alive that needs destroying: the exception leaves the frame.
[[noreturn]] HOSTFORMS_API void RaiseModuleError(std::wstring_view message);
// The same with a BSTR that the exception takes over.
[[noreturn]] HOSTFORMS_API void RaiseModuleErrorBstr(BSTR message);

// For hosts written with this toolchain, which has no __try: runs
// call(context) and returns true, or returns false with the message when the
// call raised the module error. Other structured exceptions pass through.
HOSTFORMS_API bool CallCatchingModuleError(void (*call)(void*), void* context,
                                           std::wstring& message);

template <class F>
bool CatchModuleError(F&& f, std::wstring& message) {
  return CallCatchingModuleError([](void* c) { (*static_cast<F*>(c))(); }, &f, message);
}
