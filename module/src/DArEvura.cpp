#include "DArEvura.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <utility>

#include "DGnGpiob.h"
#include "HostStrings.h"
#include "UGnGpiob.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/ModuleError.h"
#include "hostforms/Ugnproce.h"
#include "module/HostParams.h"

TDtmGnGpiob* DtmGnGpiob = nullptr;
TFrmGnGpiob* FrmGnGpiob = nullptr;

namespace {

std::pair<std::wstring, std::wstring> SplitVersionDate(const std::wstring& text) {
  size_t first = text.find(L';');
  if (first == std::wstring::npos) return {text, L""};
  size_t second = text.find(L';', first + 1);
  return {text.substr(0, first),
          text.substr(first + 1,
                      second == std::wstring::npos ? std::wstring::npos : second - first - 1)};
}

}  // namespace

namespace module {

void CargarParametros(std::wstring& text) {
  HostParams parsed = ParseHostParams(text);
  StringList& list = NewParamsList();
  list = std::move(parsed.entries);
  text = std::move(parsed.condition);
}

void CrearFormas() {
  gui::Application& app = gui::GetApplication();
  DtmGnGpiob = &app.CreateForm<TDtmGnGpiob>();
  try {
    FrmGnGpiob = &app.CreateForm<TFrmGnGpiob>();
  } catch (...) {
    // The form was made but its creation handler failed: it stays, and the
    // unload frees it like a form that loaded.
    FrmGnGpiob = dynamic_cast<TFrmGnGpiob*>(app.Components().back().get());
    throw;
  }
}

void* Load(const LoadArguments& a) {
  // A new pair would take the globals from under the handler that runs, and
  // the sign-on globals with them: refused before anything changes.
  if (FrmGnGpiob && (FrmGnGpiob->HandlingEvent() || FrmGnGpiob->DescargaPedida()))
    throw core::Exception(
        L"El módulo está ocupado con un proceso en curso; no se puede cargar de nuevo hasta que "
        L"termine");
  gHandleTareas = a.taskHandle;
  gStParSrv = a.server;
  gStParUsu = a.user;
  gStParPas = a.password;
  gStParEmp = a.company;
  gStParHpv = a.hostParams;
  gStAliasCnx = a.alias;
  if (!core::Trim(gStParHpv).empty()) CargarParametros(gStParHpv);
  gStProtocolo = a.protocol;
  gStServerGUID = kServerGuid;
  gStServerName = kServerName;
  gStServerGUIDNet = kServerGuidNet;
  gStServerNameNet = kServerNameNet;
  gStPublicKeyToken = kPublicKeyToken;
  auto [version, date] = SplitVersionDate(a.versionDate);
  gStVersionCliente = version;
  gStFechaCliente = date;
  CrearFormas();
  return FrmGnGpiob->Handle();
}

void Unload() {
  gui::Application& app = gui::GetApplication();
  if (FrmGnGpiob && FrmGnGpiob->HandlingEvent()) {
    FrmGnGpiob->PedirDescarga();
    FrmGnGpiob->AfterEvents([] { Unload(); });
    return;
  }
  if (FrmGnGpiob) {
    FrmGnGpiob->Close();
    TFrmGnGpiob* form = std::exchange(FrmGnGpiob, nullptr);
    app.Free(*form);
  }
  if (DtmGnGpiob) {
    TDtmGnGpiob* data = std::exchange(DtmGnGpiob, nullptr);
    app.Free(*data);
  }
}

TFrmGnGpiob* LoadedForm() {
  return FrmGnGpiob && !FrmGnGpiob->DescargaPedida() ? FrmGnGpiob : nullptr;
}

}  // namespace module
