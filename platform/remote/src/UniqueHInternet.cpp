/*
 * Replaces the owned WinHTTP handle and closes the old one unless it is null.
 */
#include "remote/UniqueHInternet.h"

#include <windows.h>
#include <winhttp.h>

namespace remote {

void UniqueHInternet::Reset(void* handle) noexcept {
  if (void* old = std::exchange(h_, handle)) WinHttpCloseHandle(old);
}

}  // namespace remote
