/*
 * Keeps the session's values as globals that other code reads and writes directly. The text ones
 * can also be read by name, through a fixed table of their addresses. Parameter lists are created
 * here as well, and the newest one is the current list.
 */
#include "hostforms/Ugnproce.h"

#include <deque>
#include <map>

int32_t gHandleTareas = 0;
std::wstring gStProtocolo;
std::wstring gStAliasCnx;
std::wstring gStParSrv;
std::wstring gStParUsu;
std::wstring gStParPas;
std::wstring gStParEmp;
std::wstring gStParHpv;
// Null until the first NewParamsList; the deque owns the list, so it must not be deleted through
// this pointer.
StringList* gSlParams = nullptr;
std::wstring gStServerGUID;
std::wstring gStServerName;
std::wstring gStServerGUIDNet;
std::wstring gStServerNameNet;
std::wstring gStPublicKeyToken;
std::wstring gStVersionCliente;
std::wstring gStFechaCliente;
std::wstring gStNombProg;
std::wstring gStCodiEmpr;

namespace {

// Every list handed out lives as long as the package; a deque keeps their
// addresses stable as new ones are added.
std::deque<StringList>& ParamsLists() {
  static std::deque<StringList> lists;
  return lists;
}

const std::map<std::wstring, std::wstring*>& TextGlobals() {
  // Addresses, not copies, so a lookup gives the present value. A text global missing from this
  // table is unknown to ReadGlobal.
  static const std::map<std::wstring, std::wstring*> globals = {
      {L"gStProtocolo", &gStProtocolo},
      {L"gStAliasCnx", &gStAliasCnx},
      {L"gStParSrv", &gStParSrv},
      {L"gStParUsu", &gStParUsu},
      {L"gStParPas", &gStParPas},
      {L"gStParEmp", &gStParEmp},
      {L"gStParHpv", &gStParHpv},
      {L"gStServerGUID", &gStServerGUID},
      {L"gStServerName", &gStServerName},
      {L"gStServerGUIDNet", &gStServerGUIDNet},
      {L"gStServerNameNet", &gStServerNameNet},
      {L"gStPublicKeyToken", &gStPublicKeyToken},
      {L"gStVersionCliente", &gStVersionCliente},
      {L"gStFechaCliente", &gStFechaCliente},
      {L"gStNombProg", &gStNombProg},
      {L"gStCodiEmpr", &gStCodiEmpr},
  };
  return globals;
}

}  // namespace

StringList& NewParamsList() {
  // Earlier lists stay valid for holders of their references; only the current one changes.
  gSlParams = &ParamsLists().emplace_back();
  return *gSlParams;
}

bool ReadGlobal(const std::wstring& name, std::wstring& value) {
  // The table holds only strings, so the number is converted here.
  if (name == L"gHandleTareas") {
    value = std::to_wstring(gHandleTareas);
    return true;
  }
  auto it = TextGlobals().find(name);
  if (it == TextGlobals().end()) return false;
  value = *it->second;
  return true;
}
