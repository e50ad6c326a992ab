#include "UGnGpiob.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <utility>

#include "ButtonPictures.h"
#include "CancelDuringCalls.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "GenericCall.h"
#include "IndexColumns.h"
#include "IntegrationRun.h"
#include "RowPaths.h"
#include "UINFOP50.h"
#include "core/DisabledControls.h"
#include "core/Exception.h"
#include "core/FlagScope.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"

namespace {

TDtmGnGpiob& DataModule() {
  if (!DtmGnGpiob) throw core::Exception(L"El módulo de datos no está creado");
  return *DtmGnGpiob;
}

std::vector<gui::DBGrid::Column> GridColumns() {
  std::vector<gui::DBGrid::Column> columns;
  for (const module::IndexColumn& c : module::kIndexColumns)
    columns.push_back({c.name, c.gridWidth, c.name});
  return columns;
}

// Rethrows whatever the generation raised as one general error with the
// fixed prefix; the kind of the caught error is not passed on.
[[noreturn]] void RethrowWithPrefix() {
  try {
    throw;
  } catch (const std::exception& e) {
    throw core::Exception(kGenerationErrorPrefix + core::MessageOf(e));
  }
}

// What a generation brought, for the status line, with the range's dates as
// the date fields show them.
std::wstring DocumentCount(int rows, core::DateTime from, core::DateTime to) {
  const std::wstring range = L" entre " + core::DateToStr(from) + L" y " + core::DateToStr(to);
  if (rows == 0) return L"No hay documentos" + range;
  return std::to_wstring(rows) + (rows == 1 ? L" documento" : L" documentos") + range;
}

}  // namespace

TFrmGnGpiob::TFrmGnGpiob(core::Component* owner)
    : TFrmFormaProcesos(owner),
      Panel1(AddNamed<gui::Panel>(L"Panel1")),
      Panel4(AddNamed<gui::Panel>(L"Panel4")),
      DBGrid1(AddNamed<gui::DBGrid>(L"DBGrid1")),
      EdtFecInic(AddNamed<gui::Edit>(L"EdtFecInic")),
      EdtFecFina(AddNamed<gui::Edit>(L"EdtFecFina")),
      TvFchInic(AddNamed<TTvFecha>(L"TvFchInic")),
      TvFchFecFina(AddNamed<TTvFecha>(L"TvFchFecFina")),
      LblFechaInicio(AddNamed<gui::Label>(L"LblFechaInicio")),
      LblFechaFinal(AddNamed<gui::Label>(L"LblFechaFinal")),
      SpdBttnProcesar(AddNamed<gui::SpeedButton>(L"SpdBttnProcesar")),
      RdGrpSeparador(AddNamed<gui::RadioGroup>(L"RdGrpSeparador")),
      LblPathBase(AddNamed<gui::Label>(L"LblPathBase")) {
  TDtmGnGpiob& data = DataModule();
  SetName(L"FrmGnGpiob");
  SetCaption(L"Generacion Plano Interface OnBase");
  SetClientSize(691, 564);
  SetFont(gui::Font{L"Tahoma", 8});
  NotasTovarn.TituloForma = Caption();
  NotasTovarn.SetServidor(&DCOMCnction);
  DCOMCnction.ServerGUID = module::kServerGuid;
  DCOMCnction.ServerName = module::kServerName;
  DtsFrm.SetDataSet(&data.SClntDtStInfoBase);
  TVDBQbe1.SetDataset(&data.SClntDtStGnInfoEmpty);
  TVDBQbe1.SetBounds(183, 25, TVDBQbe1.Width(), TVDBQbe1.Height());
  TVDBQbe1.SetVisible(false);

  Panel1.SetParent(&ScBFrm);
  Panel1.SetAlign(gui::Align::Top);
  Panel1.SetHeight(57);
  // The date band: a caption, a read-only edit and a calendar button for each date.
  LblFechaInicio.Place({&Panel1, 16, 9, 60, 13});
  EdtFecInic.Place({&Panel1, 16, 26, 121, 21});
  TvFchInic.Place({&Panel1, 140, 21, 28, 28});
  LblFechaFinal.Place({&Panel1, 192, 8, 60, 13});
  EdtFecFina.Place({&Panel1, 192, 25, 121, 21});
  TvFchFecFina.Place({&Panel1, 315, 20, 28, 28});
  LblFechaInicio.SetCaption(L"Fecha Inicio");
  LblFechaFinal.SetCaption(L"Fecha Final");
  EdtFecInic.SetTabOrder(0);
  EdtFecFina.SetTabOrder(1);
  for (gui::Edit* edit : {&EdtFecInic, &EdtFecFina}) edit->SetReadOnly(true);
  for (TTvFecha* button : {&TvFchInic, &TvFchFecFina}) {
    button->SetFlat(true);
    button->SetGlyph(module::CalendarPicture(), 2);
  }
  // The end date's calendar opens on the start date's month until an end
  // date is chosen.
  TvFchFecFina.FechaInicial = [this] { return TvFchInic.Elegida(); };
  TvFchInic.OnClick = gui::Handler(this, &TFrmGnGpiob::TvFchInicClick);
  TvFchFecFina.OnClick = gui::Handler(this, &TFrmGnGpiob::TvFchFecFinaClick);

  Panel4.SetParent(&ScBFrm);
  Panel4.SetAlign(gui::Align::Top);
  Panel4.SetTop(57);
  Panel4.SetHeight(296);
  DBGrid1.SetParent(&Panel4);
  DBGrid1.SetAlign(gui::Align::Client);
  DBGrid1.SetDataSource(&data.SDtsInfoBase);
  DBGrid1.SetColumns(GridColumns());
  DBGrid1.SetTitleFont(gui::Font{L"Tahoma", 8});

  LblPathBase.Place({&ScBFrm, 12, 368, 60, 13});
  LblPathBase.SetAutoSize(true);
  LblPathBase.SetFont(gui::Font{L"Tahoma", 8, true});
  LblPathBase.SetCaption(L"Path Base:");

  RdGrpSeparador.Place({&ScBFrm, 3, 395, 283, 47});
  RdGrpSeparador.SetCaption(L"Separador");
  RdGrpSeparador.SetColumns(3);
  RdGrpSeparador.SetItems({L"Coma", L"Punto/Coma", L"Tabulador"});
  RdGrpSeparador.SetItemIndex(1);

  PnlOkCancel.SetBounds(305, 399, 369, PnlOkCancel.Height());
  SpdBttnProcesar.Place({&PnlOkCancel, 188, 8, 152, 29});
  SpdBttnProcesar.SetCaption(L"Procesar Integración");
  SpdBttnProcesar.SetEnabled(false);
  SpdBttnProcesar.SetGlyph(module::ProcessPicture(), 2);
  SpdBttnProcesar.OnClick = gui::Handler(this, &TFrmGnGpiob::SpdBttnProcesarClick);
  BitBtnAcepta.SetWidth(150);
  BitBtnAcepta.SetCaption(L"&Generar Data");
  BitBtnAcepta.OnClick = gui::Handler(this, &TFrmGnGpiob::BitBtnAceptaClick);
  BitBtnAyuda.SetBounds(278, 25, BitBtnAyuda.Width(), BitBtnAyuda.Height());
  BitBtnCancela.SetBounds(319, 34, 106, 27);
  BitBtnCancela.SetEnabled(false);

  OnCreate = gui::Handler(this, &TFrmGnGpiob::FormCreate);
}

void TFrmGnGpiob::FormCreate(core::Component& sender) {
  gStNombProg = L"VGnGpiob";
  TFrmFormaProcesos::FormCreate(sender);
}

void TFrmGnGpiob::TvFchInicClick(core::Component&) { EdtFecInic.SetText(TvFchInic.Fecha()); }

void TFrmGnGpiob::TvFchFecFinaClick(core::Component&) { EdtFecFina.SetText(TvFchFecFina.Fecha()); }

std::wstring TFrmGnGpiob::FormatoFecha(core::DateTime date) const {
  core::DateParts p = core::DecodeDate(date);
  auto two = [](int n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); };
  return std::to_wstring(p.year) + two(p.month) + two(p.day);
}

void TFrmGnGpiob::BitBtnAceptaClick(core::Component&) {
  EventScope event(this);
  // During a run this would close and reopen the very rows being walked.
  if (FProcesoEnCurso) return;
  try {
    core::DateTime inicio = core::StrToDate(EdtFecInic.Text());
    core::DateTime fin = core::StrToDate(EdtFecFina.Text());
    SClientDataSet& ds = DataModule().SClntDtStInfoBase;
    ds.Close();
    // The earlier rows are gone: nothing is left to process or to count.
    SpdBttnProcesar.SetEnabled(false);
    MostrarEstado(L"");
    int32_t company = core::StrToInt(gStCodiEmpr);
    if (company < -32768 || company > 32767)
      throw core::EConvertError(L"El código de empresa " + gStCodiEmpr +
                                L" no cabe en un entero corto");
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(static_cast<int16_t>(company));
    ds.ParamByName(L"P_FEC_INIC").SetValue(FormatoFecha(inicio));
    ds.ParamByName(L"P_FEC_FINA").SetValue(FormatoFecha(fin));
    ds.Open();
    const int rows = ds.RecordCount();
    // "&Generar Data" (the second switched control) stays enabled: the user
    // may pick other dates and generate again, which replaces the rows.
    SpdBttnProcesar.SetEnabled(rows > 0);
    FirstSwitchedControl().SetEnabled(false);
    MostrarEstado(DocumentCount(rows, inicio, fin));
  } catch (...) {
    RethrowWithPrefix();
  }
}

namespace {

constexpr UINT kBoxFlags = MB_OK | MB_ICONERROR;  // 16
// How long the release of the target folder at a run's end may wait.
constexpr ULONGLONG kReleaseWaitMs = 3000;

void ShowBox(const std::wstring& text, const wchar_t* caption) {
  gui::GetApplication().MessageBox(text, caption, kBoxFlags);
}

// Runs one command operation: any error it raises is shown under "Error"
// and the operation answers false.
template <class F>
bool CommandGuard(F&& body) {
  std::wstring message;
  try {
    return body();
  } catch (...) {
    message = core::CurrentMessage(L"Error desconocido al llamar al servidor");
  }
  ShowBox(message, L"Error");
  return false;
}

}  // namespace

bool TFrmGnGpiob::VerificarRutaBase() {
  return CommandGuard([&] {
    int32_t company = core::StrToInt(gStCodiEmpr);
    auto server = DCOMCnction.AppServerObject();
    module::GenericReply r = module::CallGeneric(*server, {L"VeriFyPathOnDataBase", company});
    if (r.Status() == 1) throw core::Exception(r.Text(0));
    if (!r.Flag(1)) {
      ShowBox(r.Text(2), L"Información");
      return false;
    }
    FPathBase = r.Text(2);
    if (!LimpiarRutaDestino(FPathBase)) return false;
    LblPathBase.SetCaption(LblPathBase.Caption() + module::TargetFolder(FPathBase) + L"\\");
    return true;
  });
}

namespace {

// A request with the run's id at its end, when there is a run.
std::vector<module::RequestElement> WithRunId(std::vector<module::RequestElement> request,
                                              const std::wstring& runId) {
  if (!runId.empty()) request.push_back(runId);
  return request;
}

bool IsLasting(const std::wstring& kind) { return kind == L"destino" || kind == L"servidor"; }

}  // namespace

bool TFrmGnGpiob::LimpiarRutaDestino(const std::wstring& pathBase) {
  return CommandGuard([&] {
    auto server = DCOMCnction.AppServerObject();
    module::GenericReply r = module::CallGeneric(
        *server,
        WithRunId({L"CleanFilesOnTargetPath", module::TargetFolder(pathBase)}, FIdIntegracion));
    if (r.Status() == 1) throw core::Exception(r.Text(0));
    if (r.Flag(1)) return true;
    // The run cannot go on without a clean target folder (or one in use by
    // another run): say why.
    throw core::Exception(r.Text(2));
  });
}

TFrmGnGpiob::RespuestaCopia TFrmGnGpiob::CopiaRechazada(const module::GenericReply& reply,
                                                        const std::wstring& text) const {
  // An older server names no kind: the failure is then the document's.
  if (!IsLasting(reply.TextIfPresent(3).value_or(L"documento")))
    return {RespuestaCopia::Tipo::Documento, text};
  std::wstring server = DCOMCnction.Settings().server;
  return {RespuestaCopia::Tipo::Duradera, L"El servidor de aplicaciones" +
                                              (server.empty() ? L"" : L" " + server) +
                                              L" no pudo copiar el documento: " + text};
}

std::vector<module::RequestElement> TFrmGnGpiob::PeticionCopia(const std::wstring& pathBase,
                                                               const std::wstring& source,
                                                               const std::wstring& target) const {
  return WithRunId({L"CopyFilesOnTargetPath", module::TargetFolder(pathBase), source, target},
                   FIdIntegracion);
}

TFrmGnGpiob::RespuestaCopia TFrmGnGpiob::EnviarCopia(const std::wstring& pathBase,
                                                     const std::wstring& source,
                                                     const std::wstring& target,
                                                     module::PendingGeneric* enviada) {
  try {
    module::GenericReply r = enviada ? enviada->Take()
                                     : module::CallGeneric(*DCOMCnction.AppServerObject(),
                                                           PeticionCopia(pathBase, source, target));
    if (r.Status() == 1) return CopiaRechazada(r, r.Text(1));
    if (r.Flag(1)) return {RespuestaCopia::Tipo::Hecha, L""};
    return CopiaRechazada(r, r.Text(2));
  } catch (const core::ECallAbandoned& e) {
    return {RespuestaCopia::Tipo::Abandonada, e.Message()};
  } catch (...) {
    // The server could not be reached for good, or answered what cannot be
    // read: nothing about this document in particular.
    return {RespuestaCopia::Tipo::Duradera,
            core::CurrentMessage(L"Error desconocido al llamar al servidor")};
  }
}

module::CopyOutcome TFrmGnGpiob::CopiarArchivoDestino(const std::wstring& pathBase,
                                                      const std::wstring& source,
                                                      const std::wstring& target,
                                                      module::CopyQuestions& questions,
                                                      module::PendingGeneric* enviada) {
  using Kind = module::CopyOutcome::Kind;
  using Answer = module::CopyQuestions::Answer;
  for (;;) {
    RespuestaCopia r = EnviarCopia(pathBase, source, target, enviada);
    enviada = nullptr;  // sent again, if at all, at once
    switch (r.tipo) {
      case RespuestaCopia::Tipo::Hecha: return {Kind::Done, false, L""};
      case RespuestaCopia::Tipo::Abandonada: return {Kind::Abandoned, false, r.mensaje};
      case RespuestaCopia::Tipo::Documento: {
        const bool cancel = questions.DocumentFailed(r.mensaje) == Answer::Cancel;
        return {cancel ? Kind::Cancelled : Kind::Failed, false, r.mensaje};
      }
      case RespuestaCopia::Tipo::Duradera:
        if (questions.LastingFailure(r.mensaje) == Answer::Retry) continue;
        return {Kind::Cancelled, true, r.mensaje};
    }
  }
}

void TFrmGnGpiob::LiberarRutaDestino(const std::wstring& pathBase) {
  // The user has the run's result already: a server that does not answer
  // (stopped, frozen) is not waited for longer than a few seconds.
  const ULONGLONG giveUp = GetTickCount64() + kReleaseWaitMs;
  module::CancelDuringCalls bounded(DCOMCnction, [giveUp] { return GetTickCount64() >= giveUp; });
  try {
    auto server = DCOMCnction.AppServerObject();
    module::CallGeneric(*server,
                        {L"ReleaseTargetPath", module::TargetFolder(pathBase), FIdIntegracion});
    FIdIntegracion.clear();
  } catch (...) {
    // The reservation lapses by itself on the server after its idle time;
    // meanwhile this form's next run takes it back under the same id.
  }
}

std::wstring TFrmGnGpiob::Separador() const {
  switch (RdGrpSeparador.ItemIndex()) {
    case 0: return L",";
    case 1: return L";";
    case 2: return L"\t";
    default: return L"";
  }
}

std::vector<module::LineValue> TFrmGnGpiob::ValoresPlano() const {
  SClientDataSet& ds = DataModule().SClntDtStInfoBase;
  std::vector<module::LineValue> values;
  for (const module::IndexColumn& c : module::kIndexColumns) {
    if (!c.linePosition) continue;
    std::wstring text = core::Trim(ds.FieldByName(c.name).AsString());
    if (c.path == module::PathRole::CopyName) text = module::CopyTarget(FPathBase, text);
    values.push_back({c.linePosition, c.name, std::move(text)});
  }
  return values;
}

std::wstring TFrmGnGpiob::LineaDe(const std::vector<module::LineValue>& values) const {
  std::wstring line;
  for (const module::LineValue& v : values) {
    if (v.position > 1) line += Separador();  // read anew for every separator
    line += v.text;
  }
  return line;
}

std::wstring TFrmGnGpiob::LineaPlano() const { return LineaDe(ValoresPlano()); }

namespace {

// "TEMP" as it is at the click, unchanged; empty when it is not set, so the
// file lands in the root folder of the current drive.
std::wstring TemporaryFolder() {
  DWORD n = GetEnvironmentVariableW(L"TEMP", nullptr, 0);
  if (n == 0) return L"";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(L"TEMP", value.data(), n);
  value.resize(n);
  return value;
}

void OpenInNotepad(HWND parent, const std::wstring& file) {
  ShellExecuteW(parent, nullptr, L"NotePad.exe", file.c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace

void TFrmGnGpiob::MostrarArchivo(const std::wstring& file) {
  (AbrirArchivo ? AbrirArchivo : OpenInNotepad)(Handle(), file);
}

namespace {

// Runs a function at the end of a scope, however the scope ends.
template <class F>
class AtScopeEnd {
public:
  explicit AtScopeEnd(F f) : f_(std::move(f)) {}
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;
  ~AtScopeEnd() { f_(); }

private:
  F f_;
};

// A new run's id, as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::wstring NewRunId() {
  GUID id;
  if (FAILED(CoCreateGuid(&id)))
    throw core::EOleError(L"No se pudo crear el identificador de la integración");
  wchar_t text[40];
  StringFromGUID2(id, text, 40);
  return text;
}

// Keeps a control disabled for the length of a scope and enables it at its
// end, however the scope ends.
class EnabledAtEnd {
public:
  explicit EnabledAtEnd(gui::Control& control) : control_(control) { control_.SetEnabled(false); }
  EnabledAtEnd(const EnabledAtEnd&) = delete;
  EnabledAtEnd& operator=(const EnabledAtEnd&) = delete;
  ~EnabledAtEnd() { control_.SetEnabled(true); }

private:
  gui::Control& control_;
};

}  // namespace

void TFrmGnGpiob::PedirDescarga() {
  FDescargaPedida = true;
  if (!HandleAllocated()) return;
  Hide();
  // Parked as a message-only window, out of reach of the host's destruction
  // of its own window, until the handler is over and the unload frees it.
  ::SetParent(Handle(), HWND_MESSAGE);
}

void TFrmGnGpiob::SpdBttnProcesarClick(core::Component&) {
  EventScope event(this);       // first in, last out: an unload waits for all below
  if (FProcesoEnCurso) return;  // no second run inside the first
  core::FlagScope running(FProcesoEnCurso);
  const core::DateTime clicked = core::Now();
  const std::wstring folder = TemporaryFolder();
  SClientDataSet& ds = DataModule().SClntDtStInfoBase;
  if (!ds.IsEmpty()) {
    SpdBttnProcesar.SetEnabled(false);
    FirstSwitchedControl().SetEnabled(true);
    // "&Generar Data" would reload the rows being walked: it comes back
    // enabled when the click is over, for the next range.
    EnabledAtEnd generar(SecondSwitchedControl());
    // A run whose release did not reach the server still holds the folder:
    // the next one goes on under its id, and so may take the folder back.
    if (FIdIntegracion.empty()) FIdIntegracion = NewRunId();
    if (VerificarRutaBase()) {
      // The cleaning reserved the target folder for this run: let it go
      // at the end, however the run ends (declared first, so it goes last).
      AtScopeEnd release([this, base = FPathBase] { LiberarRutaDestino(base); });
      // Creating the run creates the import file; an error there leaves at once.
      module::IntegrationRun run(*this, ds, folder, clicked);
      // The grid is not redrawn at every row; it is let go however the run ends.
      core::DisabledControls walk(ds);
      run.Walk();
      run.Finish();
    }
  }
  ds.Close();
}
