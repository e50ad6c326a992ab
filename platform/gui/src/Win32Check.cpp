/*
 * Turns Windows error codes into text and raises the calling thread's last error as EWin32Error,
 * prefixed with the call's name.
 */
#include "gui/Win32Check.h"

#include "gui/Exception.h"

namespace gui {

std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code without a system text becomes "error " and its number.
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return text;
}

void ThrowLastError(const wchar_t* call) {
  // Read first, since building the message calls Windows again and may overwrite it.
  DWORD code = GetLastError();
  throw EWin32Error(std::wstring(call) + L": " + SystemMessage(code));
}

}  // namespace gui
