// The module's twelve entries. Each copies the texts it receives, does its
// work through the entry unit, and turns any error into the host package's
// module error, so that no C++ exception ever reaches the host.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "DArEvura.h"
#include "HostStrings.h"
#include "UGnGpiob.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "hostforms/HostEntries.h"
#include "hostforms/ModuleError.h"

using namespace module;

namespace {

// Runs an entry's work; any error becomes the host's module error, raised
// only after every C++ object of the attempt has been destroyed.
template <class F>
auto Guarded(F&& work) -> decltype(work()) {
  BSTR failure = nullptr;
  try {
    return work();
  } catch (...) {
    failure = SysAllocString(core::CurrentMessage(L"Error desconocido en el módulo").c_str());
  }
  RaiseModuleErrorBstr(failure);
}

void ReplaceBstr(BSTR* variable, const wchar_t* text) {
  if (!variable) return;
  BSTR fresh = SysAllocString(text);
  if (!fresh) throw core::Exception(L"No hay memoria para el texto");
  SysFreeString(*variable);
  *variable = fresh;
}

const wchar_t* StoreWide(const wchar_t** variable, const wchar_t* text) {
  if (variable) *variable = text;
  return text;
}

// Both load entries: the texts copied from their form, then the load.
template <class Text, class Read>
HWND LoadWith(Read read, int32_t handle, Text protocol, Text alias, Text server, Text user,
              Text password, Text company, Text hostParams, Text versionDate) {
  LoadArguments a{handle,         read(protocol), read(alias),      read(server),     read(user),
                  read(password), read(company),  read(hostParams), read(versionDate)};
  return static_cast<HWND>(Load(a));
}

}  // namespace

// Each entry is declared through its type in the host form package's
// interface, so a definition that strays from it (a convention, an argument)
// does not compile.
extern "C" {
hostentries::VelLoadDll VelLoadDll;
hostentries::VelLoadDllW VelLoadDllW;
hostentries::VelUnLoadDll VelUnLoadDll;
hostentries::BstrGetter getServerGuidNet, getServerNameNet, getServerPublicT;
hostentries::WideGetter getServerGuidNetW, getServerNameNetW, getServerPublicTW;
hostentries::CambiarAltura CambiarAltura;
hostentries::CambiarTamano CambiarTamano;
hostentries::CambiarTamanoW CambiarTamanoW;
}

extern "C" {

HOST_REGISTER HWND VelLoadDll(int32_t handle, BSTR protocol, BSTR alias, BSTR versionDate,
                              BSTR hostParams, BSTR company, BSTR password, BSTR user,
                              BSTR server) {
  return Guarded([&] {
    return LoadWith(FromBstr, handle, protocol, alias, server, user, password, company, hostParams,
                    versionDate);
  });
}

HWND WINAPI VelLoadDllW(int32_t handle, const wchar_t* protocol, const wchar_t* alias,
                        const wchar_t* server, const wchar_t* user, const wchar_t* password,
                        const wchar_t* company, const wchar_t* hostParams,
                        const wchar_t* versionDate) {
  return Guarded([&] {
    return LoadWith(FromWidePointer, handle, protocol, alias, server, user, password, company,
                    hostParams, versionDate);
  });
}

void WINAPI VelUnLoadDll() {
  Guarded([] { module::Unload(); });
}

HOST_REGISTER void getServerGuidNet(BSTR* value) {
  Guarded([&] { ReplaceBstr(value, kServerGuidNet); });
}
HOST_REGISTER void getServerNameNet(BSTR* value) {
  Guarded([&] { ReplaceBstr(value, kServerNameNet); });
}
HOST_REGISTER void getServerPublicT(BSTR* value) {
  Guarded([&] { ReplaceBstr(value, kPublicKeyToken); });
}

const wchar_t* WINAPI getServerGuidNetW(const wchar_t** value) {
  return StoreWide(value, kServerGuidNet);
}
const wchar_t* WINAPI getServerNameNetW(const wchar_t** value) {
  return StoreWide(value, kServerNameNet);
}
const wchar_t* WINAPI getServerPublicTW(const wchar_t** value) {
  return StoreWide(value, kPublicKeyToken);
}

HOST_REGISTER void CambiarAltura(int32_t value) {
  Guarded([&] {
    if (TFrmGnGpiob* form = LoadedForm()) form->CambiarAltura(value);
  });
}

HOST_REGISTER void CambiarTamano(int32_t first, int32_t second) {
  Guarded([&] {
    if (TFrmGnGpiob* form = LoadedForm()) form->CambiarTamano(first, second);
  });
}

void WINAPI CambiarTamanoW(const wchar_t* first, const wchar_t* second) {
  Guarded([&] {
    module::HostStringRef a(first), b(second);
    int32_t x = core::StrToInt(a.Text());
    int32_t y = core::StrToInt(b.Text());
    if (TFrmGnGpiob* form = LoadedForm()) form->CambiarTamano(x, y);
  });
}

}  // extern "C"
