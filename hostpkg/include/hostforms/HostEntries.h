#pragma once
// A module's twelve entries as its host calls them: one function type per
// entry, for the module that defines them and for the hosts and tests that
// find them with GetProcAddress.
//
// The entries without W follow the host's register convention: the first
// three arguments in EAX, EDX and ECX, the rest pushed in declaration order
// (the last nearest the return address), removed by the callee. GCC's
// regparm(3) uses the same three registers and stdcall makes the callee clean
// up; since GCC reads stack arguments the other way round, an entry with more
// than three arguments declares its stack arguments in reverse. The W entries
// are plain stdcall.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#define HOST_REGISTER __attribute__((regparm(3), stdcall))

namespace hostentries {

// VelLoadDll(handle, protocol, alias, server, user, password, company,
// hostParams, versionDate) as the host calls it: the six stack arguments in
// reverse.
using VelLoadDll = HWND HOST_REGISTER(int32_t handle, BSTR protocol, BSTR alias, BSTR versionDate,
                                      BSTR hostParams, BSTR company, BSTR password, BSTR user,
                                      BSTR server);
using VelLoadDllW = HWND WINAPI(int32_t handle, const wchar_t* protocol, const wchar_t* alias,
                                const wchar_t* server, const wchar_t* user, const wchar_t* password,
                                const wchar_t* company, const wchar_t* hostParams,
                                const wchar_t* versionDate);
using VelUnLoadDll = void WINAPI();
// getServerGuidNet, getServerNameNet, getServerPublicT: the text replaces the
// BSTR in *value.
using BstrGetter = void HOST_REGISTER(BSTR* value);
// getServerGuidNetW, getServerNameNetW, getServerPublicTW.
using WideGetter = const wchar_t* WINAPI(const wchar_t** value);
using CambiarAltura = void HOST_REGISTER(int32_t value);
using CambiarTamano = void HOST_REGISTER(int32_t first, int32_t second);
using CambiarTamanoW = void WINAPI(const wchar_t* first, const wchar_t* second);

}  // namespace hostentries
