/*
 * Turns Windows error codes into readable text, from the system or a given module's message table,
 * and throws them as EWin32Error.
 */
#include "core/Win32Check.h"

#include "core/Exception.h"

namespace core {

std::wstring SystemMessage(DWORD code, HMODULE messageModule) {
  wchar_t* buffer = nullptr;
  // Inserts such as %1 stay as they are, because no arguments are passed for them.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                (messageModule ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  DWORD n = FormatMessageW(flags, messageModule, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                           nullptr);
  std::wstring text;
  if (n && buffer) text.assign(buffer, n);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty()) text = L"error " + std::to_wstring(code);
  return text;
}

void ThrowLastError(const wchar_t* call) {
  // Read first, since building the message may change the thread's last error.
  DWORD code = GetLastError();
  throw EWin32Error(std::wstring(call) + L": " + SystemMessage(code));
}

}  // namespace core
