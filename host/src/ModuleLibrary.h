#pragma once
// A loaded plug-in module and its twelve entries. Every call is guarded: an
// error that leaves an entry arrives as the host package's module error and
// is returned as text instead of ending the host.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <string>

#include "HostOptions.h"

namespace host {

struct Identity {
  std::wstring guidNet, nameNet, publicToken;
};

// The user's text for a module that the system did not load, with its path.
std::wstring LoadFailure(const std::wstring& path, DWORD code);

class ModuleLibrary {
public:
  explicit ModuleLibrary(const std::wstring& path);
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;
  ~ModuleLibrary();

  // Each returns the error's message when the entry raised one. A library
  // freed after a load, even a failed one, unloads the module first.
  std::optional<std::wstring> Load(const HostOptions& options, const std::wstring& password,
                                   HWND& window);
  std::optional<std::wstring> Unload();
  std::optional<std::wstring> Resize(int width, int height);
  // Raises the getter's error as core::Exception: no identity is better than a
  // wrong one.
  Identity ReadIdentity();

private:
  FARPROC Entry(const char* name) const;
  bool shared_;  // the module was mapped already, by another library
  HMODULE module_;
  // A load was tried and no unload has followed.
  bool loaded_ = false;
};

}  // namespace host
