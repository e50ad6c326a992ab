#include "ModuleLibrary.h"

#include "core/Exception.h"
#include "core/Win32Check.h"
#include "hostforms/HostEntries.h"
#include "hostforms/ModuleError.h"
#include "remote/UniqueBstr.h"

namespace host {

namespace {

std::optional<std::wstring> Failure(bool ok, std::wstring& message) {
  if (ok) return std::nullopt;
  return message;
}

// Whether the file is there, where the loader looks for it.
bool Exists(const std::wstring& path) {
  wchar_t found[MAX_PATH];
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
         SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
}

}  // namespace

std::wstring LoadFailure(const std::wstring& path, DWORD code) {
  switch (code) {
    case ERROR_MOD_NOT_FOUND:
      // The loader says the same when the module is there but a library it
      // needs is not.
      if (!Exists(path)) return L"No se encontró el módulo " + path;
      return L"No se encontró una biblioteca que necesita el módulo " + path;
    case ERROR_BAD_EXE_FORMAT:
      return L"El archivo " + path + L" no es un módulo de Windows de 32 bits";
    default: return L"No se pudo cargar el módulo " + path + L": " + core::SystemMessage(code);
  }
}

ModuleLibrary::ModuleLibrary(const std::wstring& path)
    : shared_(GetModuleHandleW(path.c_str()) != nullptr), module_(LoadLibraryW(path.c_str())) {
  if (!module_) throw core::EWin32Error(LoadFailure(path, GetLastError()));
}

ModuleLibrary::~ModuleLibrary() {
  // A load, even one that failed, may leave forms of the module with the GUI
  // library's application, which outlives this library: they go now, while
  // the module's code is still mapped.
  if (loaded_) {
    try {
      Unload();
    } catch (...) {
      // No unload entry: nothing more can be done for the module's forms.
    }
  }
  FreeLibrary(module_);
}

FARPROC ModuleLibrary::Entry(const char* name) const {
  FARPROC f = GetProcAddress(module_, name);
  if (!f)
    throw core::EWin32Error(L"El módulo no exporta " + std::wstring(name, name + strlen(name)));
  return f;
}

std::optional<std::wstring> ModuleLibrary::Load(const HostOptions& o, const std::wstring& password,
                                                HWND& window) {
  std::wstring message;
  bool ok;
  // A second library of a module already mapped shares its state: the load
  // that the first made is the one to unload, and by the first.
  loaded_ = !shared_;
  if (o.wideEntry) {
    auto load = reinterpret_cast<hostentries::VelLoadDllW*>(Entry("VelLoadDllW"));
    ok = CatchModuleError(
        [&] {
          window = load(0, o.protocol.c_str(), o.alias.c_str(), o.server.c_str(), o.user.c_str(),
                        password.c_str(), o.company.c_str(), o.hostParams.c_str(),
                        o.versionDate.c_str());
        },
        message);
  } else {
    auto load = reinterpret_cast<hostentries::VelLoadDll*>(Entry("VelLoadDll"));
    remote::UniqueBstr protocol(o.protocol), alias(o.alias), server(o.server), user(o.user),
        pass(password), company(o.company), params(o.hostParams), version(o.versionDate);
    ok = CatchModuleError(
        [&] {
          window = load(0, protocol.Get(), alias.Get(), version.Get(), params.Get(), company.Get(),
                        pass.Get(), user.Get(), server.Get());
        },
        message);
  }
  return Failure(ok, message);
}

std::optional<std::wstring> ModuleLibrary::Unload() {
  auto unload = reinterpret_cast<hostentries::VelUnLoadDll*>(Entry("VelUnLoadDll"));
  loaded_ = false;
  std::wstring message;
  return Failure(CatchModuleError([&] { unload(); }, message), message);
}

std::optional<std::wstring> ModuleLibrary::Resize(int width, int height) {
  auto resize = reinterpret_cast<hostentries::CambiarTamano*>(Entry("CambiarTamano"));
  std::wstring message;
  return Failure(CatchModuleError([&] { resize(width, height); }, message), message);
}

Identity ModuleLibrary::ReadIdentity() {
  auto read = [&](const char* name) {
    auto getter = reinterpret_cast<hostentries::BstrGetter*>(Entry(name));
    BSTR value = nullptr;
    std::wstring message;
    bool ok = CatchModuleError([&] { getter(&value); }, message);
    remote::UniqueBstr owned = remote::UniqueBstr::Attach(value);
    if (!ok) throw core::Exception(message);
    return std::wstring(owned.View());
  };
  return {read("getServerGuidNet"), read("getServerNameNet"), read("getServerPublicT")};
}

}  // namespace host
