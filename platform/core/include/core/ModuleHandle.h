#pragma once
// The module (DLL or program) that holds a given address: a library passes
// one of its own functions to find its own handle, whoever loaded it.
#include <windows.h>

#include "core/Export.h"

namespace core {

CORE_API HMODULE ModuleContaining(const void* address);

}  // namespace core
