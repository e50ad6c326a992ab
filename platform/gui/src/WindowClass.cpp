/*
 * Registers window classes under the module that holds this code and initialises the common
 * controls.
 */
#include "WindowClass.h"

#include <commctrl.h>

#include "core/ModuleHandle.h"
#include "core/Win32Check.h"

namespace gui::detail {

// The function's own address tells which module it lives in.
HINSTANCE GuiModule() { return core::ModuleContaining(reinterpret_cast<const void*>(&GuiModule)); }

const wchar_t* EnsureWindowClass(const wchar_t* name, UINT style, WNDPROC proc) {
  HINSTANCE module = GuiModule();
  WNDCLASSEXW wc{sizeof wc};
  if (GetClassInfoExW(module, name, &wc)) return name;
  wc = WNDCLASSEXW{sizeof wc};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  // Another thread may register the name between the lookup and this call; that counts as success,
  // since the class then exists.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    core::ThrowLastError(L"RegisterClassEx");
  return name;
}

void EnsureCommonControls() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
}

}  // namespace gui::detail
