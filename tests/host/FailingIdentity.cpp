// A stand-in module whose second identity getter raises the module error, as
// a module that cannot tell its identity does: the built module never fails
// there, so only a stand-in shows what the host does with such an error.
#include <windows.h>
#include <oleauto.h>

#include "hostforms/HostEntries.h"
#include "hostforms/ModuleError.h"

extern "C" {

__declspec(dllexport) HOST_REGISTER void getServerGuidNet(BSTR* value) {
  *value = SysAllocString(L"{guid}");
}

__declspec(dllexport) HOST_REGISTER void getServerNameNet(BSTR*) {
  RaiseModuleError(L"El servidor .NET no está registrado");
}

__declspec(dllexport) HOST_REGISTER void getServerPublicT(BSTR* value) {
  *value = SysAllocString(L"token");
}

}  // extern "C"
