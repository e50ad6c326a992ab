/*
 * Turns a failed HRESULT into an EOleError naming the call; success codes, S_FALSE included, pass.
 */
#include "remote/OleCheck.h"

#include <string>

#include "core/Exception.h"

namespace remote {

void ThrowIfFailed(HRESULT hr, std::wstring_view call) {
  if (SUCCEEDED(hr)) return;
  throw core::EOleError(std::wstring(call) + L": " + SystemMessage(static_cast<DWORD>(hr)));
}

}  // namespace remote
