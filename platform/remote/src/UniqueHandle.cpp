/*
 * Replaces the owned kernel handle and closes the old one unless null.
 */
#include "UniqueHandle.h"

namespace remote {

void UniqueHandle::Reset(HANDLE handle) noexcept {
  if (HANDLE old = std::exchange(h_, handle)) CloseHandle(old);
}

}  // namespace remote
