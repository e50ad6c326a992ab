#pragma once
// Window classes of this library, registered with gui.dll's own module
// handle so that they never clash with a host's classes.
#include <windows.h>

namespace gui::detail {

HINSTANCE GuiModule();
// Registers the class once (if the module does not have it yet) and returns its name.
const wchar_t* EnsureWindowClass(const wchar_t* name, UINT style, WNDPROC proc);
// Common controls (list view, etc.) are initialised once per process.
void EnsureCommonControls();

}  // namespace gui::detail
