#include "ModuleLibrary.h"

#include <memory>

#include "gui/Exception.h"
#include "hostforms/ModuleError.h"

namespace host {

namespace {

// The host's register convention: EAX, EDX, ECX, then the rest pushed in
// declaration order and removed by the callee. GCC's regparm(3) with stdcall
// does the same when the stack arguments are declared in reverse.
#define HOST_REGISTER __attribute__((regparm(3), stdcall))
using LoadRegister = HWND HOST_REGISTER (*)(int32_t, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR);
using LoadWide = HWND(WINAPI*)(int32_t, const wchar_t*, const wchar_t*, const wchar_t*,
                               const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                               const wchar_t*);
using Unload = void(WINAPI*)();
using Resize = void HOST_REGISTER (*)(int32_t, int32_t);
using Getter = void HOST_REGISTER (*)(BSTR*);

struct BstrFree {
  void operator()(wchar_t* b) const { SysFreeString(b); }
};
using UniqueBstr = std::unique_ptr<wchar_t, BstrFree>;

UniqueBstr MakeBstr(const std::wstring& text) {
  return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

std::optional<std::wstring> Failure(bool ok, std::wstring& message) {
  if (ok) return std::nullopt;
  return message;
}

}  // namespace

ModuleLibrary::ModuleLibrary(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
  if (!module_)
    throw gui::EWin32Error(L"No se pudo cargar el módulo " + path + L" (error " +
                           std::to_wstring(GetLastError()) + L")");
}

ModuleLibrary::~ModuleLibrary() { FreeLibrary(module_); }

FARPROC ModuleLibrary::Entry(const char* name) const {
  FARPROC f = GetProcAddress(module_, name);
  if (!f) throw gui::EWin32Error(L"El módulo no exporta " + std::wstring(name, name + strlen(name)));
  return f;
}

std::optional<std::wstring> ModuleLibrary::Load(const HostOptions& o, const std::wstring& password,
                                                HWND& window) {
  std::wstring message;
  bool ok;
  if (o.wideEntry) {
    auto load = reinterpret_cast<LoadWide>(Entry("VelLoadDllW"));
    ok = CatchModuleError(
        [&] {
          window = load(0, o.protocol.c_str(), o.alias.c_str(), o.server.c_str(), o.user.c_str(),
                        password.c_str(), o.company.c_str(), o.hostParams.c_str(),
                        o.versionDate.c_str());
        },
        message);
  } else {
    auto load = reinterpret_cast<LoadRegister>(Entry("VelLoadDll"));
    UniqueBstr protocol = MakeBstr(o.protocol), alias = MakeBstr(o.alias),
               server = MakeBstr(o.server), user = MakeBstr(o.user), pass = MakeBstr(password),
               company = MakeBstr(o.company), params = MakeBstr(o.hostParams),
               version = MakeBstr(o.versionDate);
    ok = CatchModuleError(
        [&] {
          window = load(0, protocol.get(), alias.get(), version.get(), params.get(),
                        company.get(), pass.get(), user.get(), server.get());
        },
        message);
  }
  return Failure(ok, message);
}

std::optional<std::wstring> ModuleLibrary::Unload() {
  auto unload = reinterpret_cast<host::Unload>(Entry("VelUnLoadDll"));
  std::wstring message;
  return Failure(CatchModuleError([&] { unload(); }, message), message);
}

std::optional<std::wstring> ModuleLibrary::Resize(int width, int height) {
  auto resize = reinterpret_cast<host::Resize>(Entry("CambiarTamano"));
  std::wstring message;
  return Failure(CatchModuleError([&] { resize(width, height); }, message), message);
}

Identity ModuleLibrary::ReadIdentity() {
  auto read = [&](const char* name) {
    auto getter = reinterpret_cast<Getter>(Entry(name));
    BSTR value = nullptr;
    std::wstring message;
    if (!CatchModuleError([&] { getter(&value); }, message)) throw gui::Exception(message);
    std::wstring text = value ? std::wstring(value, SysStringLen(value)) : L"";
    SysFreeString(value);
    return text;
  };
  return {read("getServerGuidNet"), read("getServerNameNet"), read("getServerPublicT")};
}

}  // namespace host
