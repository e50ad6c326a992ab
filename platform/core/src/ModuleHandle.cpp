/*
 * Finds the loaded module containing an address; its reference count is unchanged, so callers must
 * not free it.
 */
#include "core/ModuleHandle.h"

namespace core {

HMODULE ModuleContaining(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(address), &module);
  return module;
}

}  // namespace core
