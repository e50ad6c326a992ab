/*
 * Carries one module from loading to unloading: the password is read, the library loaded, its
 * window embedded in a HostFrame, and the message loop run until that frame closes. The frame's
 * callbacks lead back into the library, so size changes and closing reach the module. Both objects
 * live on RunHost's stack, and the frame, declared later, is destroyed first.
 */
#include "HostApp.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "HostFrame.h"
#include "HostOptions.h"
#include "ModuleLibrary.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"

namespace {

void PrintGlobals() {
  const wchar_t* names[] = {L"gHandleTareas",     L"gStProtocolo",      L"gStAliasCnx",
                            L"gStParSrv",         L"gStParUsu",         L"gStParPas",
                            L"gStParEmp",         L"gStParHpv",         L"gStServerGUID",
                            L"gStServerName",     L"gStServerGUIDNet",  L"gStServerNameNet",
                            L"gStPublicKeyToken", L"gStVersionCliente", L"gStFechaCliente",
                            L"gStNombProg",       L"gStCodiEmpr"};
  for (const wchar_t* name : names) {
    std::wstring value;
    ReadGlobal(name, value);
    // Shows whether a password is set without printing it; an empty one stays empty.
    if (std::wstring(name) == L"gStParPas") value = value.empty() ? L"" : L"********";
    std::printf("%s=%s\n", core::ToUtf8(name).c_str(), core::ToUtf8(value).c_str());
  }
  if (gSlParams)
    for (size_t i = 0; i < gSlParams->size(); ++i)
      std::printf("gSlParams[%zu]=%s\n", i, core::ToUtf8((*gSlParams)[i]).c_str());
  std::fflush(stdout);
}

}  // namespace

namespace host {

void ShowError(const std::wstring& text) {
  std::fprintf(stderr, "%s\n", core::ToUtf8(text).c_str());
  MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

int RunHost(const HostOptions& options, const std::function<void(HWND frame)>& onShown) {
  std::wstring password = ReadPassword(options);
  // The host signs on to the company; the module only reads it.
  gStCodiEmpr = options.company;
  ModuleLibrary library(options.module);
  Identity id = library.ReadIdentity();
  // The title names the module's file; the folder it was loaded from is the
  // machine's business, not the user's.
  HostFrame frame(L"Anfitrión - " + std::filesystem::path(options.module).filename().wstring(),
                  options.width, options.height);
  HWND window = nullptr;
  if (auto error = library.Load(options, password, window)) {
    ShowError(*error);
    return 1;
  }
  // Unloads here directly, because OnClosing is not set yet and the message loop is not reached.
  if (options.printGlobals) {
    PrintGlobals();
    library.Unload();
    return 0;
  }
  // Measured before Embed, which strips the caption and borders and resizes the window.
  RECT module{};
  GetWindowRect(window, &module);
  frame.SetSizeFor({module.right - module.left, module.bottom - module.top}, options.width,
                   options.height);
  frame.SetStatus(L"Servidor .NET: " + id.nameNet + L"  " + id.guidNet + L"  " + id.publicToken);
  // Both callbacks must be set before Embed, whose layout pass already calls OnResize to give the
  // module its first size. They capture `library` by reference, which outlives the loop.
  frame.OnResize = [&](int w, int h) {
    if (auto error = library.Resize(w, h)) ShowError(*error);
  };
  frame.OnClosing = [&] {
    if (auto error = library.Unload()) ShowError(*error);
  };
  frame.Embed(window);
  ShowWindow(frame.Handle(), SW_SHOW);
  frame.CloseAfter(options.exitAfterMs);
  if (onShown) onShown(frame.Handle());
  gui::GetApplication().Run();
  return 0;
}

}  // namespace host
