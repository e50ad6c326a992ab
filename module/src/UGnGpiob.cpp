#include "UGnGpiob.h"

#include <windows.h>
#include <shellapi.h>

#include "ButtonPictures.h"
#include "GenericCall.h"
#include "ImportFile.h"
#include "UINFOP50.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "gui/Application.h"
#include "gui/DisabledControls.h"
#include "gui/Exception.h"
#include "gui/Text.h"
#include "hostforms/Ugnproce.h"

namespace {

TDtmGnGpiob& DataModule() {
  if (!DtmGnGpiob) throw gui::Exception(L"El módulo de datos no está creado");
  return *DtmGnGpiob;
}

std::vector<gui::DBGrid::Column> GridColumns() {
  const wchar_t* names[] = {L"DETALLE",          L"TIPO DE IDENTIFICACION",
                            L"IDENTIFICACION",   L"Primer Apellido",
                            L"Segundo Apellido", L"Primer Nombre",
                            L"Segundo Nombre",   L"NODE",
                            L"CHILD",            L"FECHA DE ARCHIVO",
                            L"CODIGO TIPO DE DOCUMENTO", L"CONFIDENCIAL",
                            L"RUTA DE ARCHIVO",  L"CODIGO EXTENSION ARCHIVO"};
  std::vector<gui::DBGrid::Column> columns;
  for (const wchar_t* name : names) {
    gui::DBGrid::Column c;
    c.fieldName = name;
    c.title = name;
    c.width = columns.empty() ? -1 : 64;  // DETALLE keeps the grid's default width
    columns.push_back(c);
  }
  return columns;
}

// One date of the date band: its label, its read-only edit and its date
// button with the calendar picture.
struct DateLabel {
  gui::Label& label;
  const wchar_t* caption;
  int left, top;
};
struct DateEdit {
  gui::Edit& edit;
  int left, top, tabOrder;
};
struct DateButton {
  TTvFecha& button;
  int left, top;
};

void PlaceDate(gui::Panel& band, DateLabel l, DateEdit e, DateButton b) {
  l.label.SetParent(&band);
  l.label.SetBounds(l.left, l.top, 60, 13);
  l.label.SetCaption(l.caption);
  e.edit.SetParent(&band);
  e.edit.SetBounds(e.left, e.top, 121, 21);
  e.edit.SetReadOnly(true);
  e.edit.SetTabOrder(e.tabOrder);
  b.button.SetParent(&band);
  b.button.SetBounds(b.left, b.top, 28, 28);
  b.button.SetFlat(true);
  b.button.SetGlyph(module::CalendarPicture(), 2);
}

// Rethrows whatever the generation raised as one general error with the
// fixed prefix; the kind of the caught error is not passed on.
[[noreturn]] void RethrowWithPrefix() {
  try {
    throw;
  } catch (const gui::Exception& e) {
    throw gui::Exception(kGenerationErrorPrefix + e.Message());
  } catch (const std::exception& e) {
    throw gui::Exception(kGenerationErrorPrefix + gui::FromUtf8(e.what()));
  }
}

}  // namespace

TFrmGnGpiob::TFrmGnGpiob(gui::Component* owner)
    : TFrmFormaProcesos(owner),
      Panel1(gui::Named(Add<gui::Panel>(), L"Panel1")),
      Panel4(gui::Named(Add<gui::Panel>(), L"Panel4")),
      DBGrid1(gui::Named(Add<gui::DBGrid>(), L"DBGrid1")),
      EdtFecInic(gui::Named(Add<gui::Edit>(), L"EdtFecInic")),
      EdtFecFina(gui::Named(Add<gui::Edit>(), L"EdtFecFina")),
      TvFchInic(gui::Named(Add<TTvFecha>(), L"TvFchInic")),
      TvFchFecFina(gui::Named(Add<TTvFecha>(), L"TvFchFecFina")),
      LblFechaInicio(gui::Named(Add<gui::Label>(), L"LblFechaInicio")),
      LblFechaFinal(gui::Named(Add<gui::Label>(), L"LblFechaFinal")),
      SpdBttnProcesar(gui::Named(Add<gui::SpeedButton>(), L"SpdBttnProcesar")),
      RdGrpSeparador(gui::Named(Add<gui::RadioGroup>(), L"RdGrpSeparador")),
      LblPathBase(gui::Named(Add<gui::Label>(), L"LblPathBase")) {
  TDtmGnGpiob& data = DataModule();
  SetName(L"FrmGnGpiob");
  SetCaption(L"Generacion Plano Interface OnBase");
  SetClientSize(691, 564);
  SetFont(gui::Font{L"Tahoma", 8});
  NotasTovarn.TituloForma = Caption();
  NotasTovarn.Servidor = &DCOMCnction;
  DCOMCnction.ServerGUID = module::kServerGuid;
  DCOMCnction.ServerName = module::kServerName;
  DtsFrm.SetDataSet(&data.SClntDtStInfoBase);
  TVDBQbe1.Dataset = &data.SClntDtStGnInfoEmpty;
  TVDBQbe1.SetBounds(183, 25, TVDBQbe1.Width(), TVDBQbe1.Height());
  TVDBQbe1.SetVisible(false);

  Panel1.SetParent(&ScBFrm);
  Panel1.SetAlign(gui::Align::Top);
  Panel1.SetHeight(57);
  PlaceDate(Panel1, {LblFechaInicio, L"Fecha Inicio", 16, 9}, {EdtFecInic, 16, 26, 0},
            {TvFchInic, 140, 21});
  PlaceDate(Panel1, {LblFechaFinal, L"Fecha Final", 192, 8}, {EdtFecFina, 192, 25, 1},
            {TvFchFecFina, 315, 20});
  TvFchInic.OnClick = [this](gui::Component& s) { TvFchInicClick(s); };
  TvFchFecFina.OnClick = [this](gui::Component& s) { TvFchFecFinaClick(s); };

  Panel4.SetParent(&ScBFrm);
  Panel4.SetAlign(gui::Align::Top);
  Panel4.SetTop(57);
  Panel4.SetHeight(296);
  DBGrid1.SetParent(&Panel4);
  DBGrid1.SetAlign(gui::Align::Client);
  DBGrid1.SetDataSource(&data.SDtsInfoBase);
  DBGrid1.SetColumns(GridColumns());
  DBGrid1.SetTitleFont(gui::Font{L"Tahoma", 8});

  LblPathBase.SetParent(&ScBFrm);
  LblPathBase.SetBounds(12, 368, 60, 13);
  LblPathBase.SetAutoSize(true);
  LblPathBase.SetFont(gui::Font{L"Tahoma", 8, true});
  LblPathBase.SetCaption(L"Path Base:");

  RdGrpSeparador.SetParent(&ScBFrm);
  RdGrpSeparador.SetBounds(3, 395, 283, 47);
  RdGrpSeparador.SetCaption(L"Separador");
  RdGrpSeparador.SetColumns(3);
  RdGrpSeparador.SetItems({L"Coma", L"Punto/Coma", L"Tabulador"});
  RdGrpSeparador.SetItemIndex(1);

  PnlOkCancel.SetBounds(305, 399, 369, PnlOkCancel.Height());
  SpdBttnProcesar.SetParent(&PnlOkCancel);
  SpdBttnProcesar.SetBounds(188, 8, 152, 29);
  SpdBttnProcesar.SetCaption(L"Procesar Integración");
  SpdBttnProcesar.SetEnabled(false);
  SpdBttnProcesar.SetGlyph(module::ProcessPicture(), 2);
  SpdBttnProcesar.OnClick = [this](gui::Component& s) { SpdBttnProcesarClick(s); };
  BitBtnAcepta.SetWidth(150);
  BitBtnAcepta.SetCaption(L"&Generar Data");
  BitBtnAcepta.OnClick = [this](gui::Component& s) { BitBtnAceptaClick(s); };
  BitBtnAyuda.SetBounds(278, 25, BitBtnAyuda.Width(), BitBtnAyuda.Height());
  BitBtnCancela.SetBounds(319, 34, 106, 27);
  BitBtnCancela.SetEnabled(false);

  OnCreate = [this](gui::Component& s) { FormCreate(s); };
}

void TFrmGnGpiob::FormCreate(gui::Component& sender) {
  gStNombProg = L"VGnGpiob";
  TFrmFormaProcesos::FormCreate(sender);
}

void TFrmGnGpiob::TvFchInicClick(gui::Component&) { EdtFecInic.SetText(TvFchInic.Fecha()); }

void TFrmGnGpiob::TvFchFecFinaClick(gui::Component&) {
  EdtFecFina.SetText(TvFchFecFina.Fecha());
}

std::wstring TFrmGnGpiob::FormatoFecha(gui::DateTime date) const {
  gui::DateParts p = gui::DecodeDate(date);
  auto two = [](int n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); };
  return std::to_wstring(p.year) + two(p.month) + two(p.day);
}

void TFrmGnGpiob::BitBtnAceptaClick(gui::Component&) {
  try {
    gui::DateTime inicio = gui::StrToDate(EdtFecInic.Text());
    gui::DateTime fin = gui::StrToDate(EdtFecFina.Text());
    SClientDataSet& ds = DataModule().SClntDtStInfoBase;
    ds.Close();
    int32_t company = gui::StrToInt(gStCodiEmpr);
    if (company < -32768 || company > 32767)
      throw gui::EConvertError(L"El código de empresa " + gStCodiEmpr +
                               L" no cabe en un entero corto");
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(static_cast<int16_t>(company));
    ds.ParamByName(L"P_FEC_INIC").SetValue(FormatoFecha(inicio));
    ds.ParamByName(L"P_FEC_FINA").SetValue(FormatoFecha(fin));
    ds.Open();
    SpdBttnProcesar.SetEnabled(true);
    FirstSwitchedControl().SetEnabled(false);
  } catch (...) {
    RethrowWithPrefix();
  }
}


namespace {

constexpr UINT kBoxFlags = MB_OK | MB_ICONERROR;  // 16

void ShowBox(const std::wstring& text, const wchar_t* caption) {
  gui::GetApplication().MessageBox(text, caption, kBoxFlags);
}

std::wstring MessageOf(const std::exception& e) {
  if (auto* g = dynamic_cast<const gui::Exception*>(&e)) return g->Message();
  return gui::FromUtf8(e.what());
}

// Runs one command operation: any error it raises is shown under "Error"
// and the operation answers false.
template <class F>
bool CommandGuard(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    ShowBox(MessageOf(e), L"Error");
  } catch (...) {
    ShowBox(L"Error desconocido al llamar al servidor", L"Error");
  }
  return false;
}

}  // namespace

bool TFrmGnGpiob::VerificarRutaBase() {
  return CommandGuard([&] {
    int32_t company = gui::StrToInt(gStCodiEmpr);
    auto server = DCOMCnction.AppServerObject();
    module::GenericReply r = module::CallGeneric(*server, {L"VeriFyPathOnDataBase", company});
    if (r.Status() == 1) throw gui::Exception(r.Text(0));
    if (!r.Flag(1)) {
      ShowBox(r.Text(2), L"Información");
      return false;
    }
    FPathBase = r.Text(2);
    if (!LimpiarRutaDestino(FPathBase)) return false;
    LblPathBase.SetCaption(LblPathBase.Caption() + FPathBase + L"\\Integracion\\");
    return true;
  });
}

bool TFrmGnGpiob::LimpiarRutaDestino(const std::wstring& pathBase) {
  return CommandGuard([&] {
    auto server = DCOMCnction.AppServerObject();
    module::GenericReply r =
        module::CallGeneric(*server, {L"CleanFilesOnTargetPath", pathBase + L"\\Integracion"});
    if (r.Status() == 1) throw gui::Exception(r.Text(0));
    if (r.Flag(1)) return true;
    // The run cannot go on without a clean target folder: say why.
    throw gui::Exception(r.Text(2));
  });
}

bool TFrmGnGpiob::CopiarArchivoDestino(const std::wstring& pathBase, const std::wstring& source,
                                       const std::wstring& target) {
  return CommandGuard([&] {
    auto server = DCOMCnction.AppServerObject();
    module::GenericReply r = module::CallGeneric(
        *server, {L"CopyFilesOnTargetPath", pathBase + L"\\Integracion", source, target});
    if (r.Status() == 1) throw gui::Exception(r.Text(1));
    if (r.Flag(1)) return true;
    throw gui::Exception(r.Text(2));
  });
}

std::wstring TFrmGnGpiob::Separador() const {
  switch (RdGrpSeparador.ItemIndex()) {
    case 0: return L",";
    case 1: return L";";
    case 2: return L"\t";
    default: return L"";
  }
}

std::wstring TFrmGnGpiob::LineaPlano() const {
  static const wchar_t* const kFirstTen[] = {
      L"DETALLE",        L"TIPO DE IDENTIFICACION", L"IDENTIFICACION",   L"Primer Apellido",
      L"Segundo Apellido", L"Primer Nombre",        L"Segundo Nombre",   L"FECHA DE ARCHIVO",
      L"CODIGO TIPO DE DOCUMENTO", L"CONFIDENCIAL"};
  SClientDataSet& ds = DataModule().SClntDtStInfoBase;
  auto value = [&](const wchar_t* field) { return gui::Trim(ds.FieldByName(field).AsString()); };
  std::wstring line;
  for (const wchar_t* field : kFirstTen) line += value(field) + Separador();
  line += FPathBase + L"\\Integracion\\" + value(L"RUTA DE ARCHIVO") + Separador();
  line += value(L"CODIGO EXTENSION ARCHIVO");
  return line;
}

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

void TFrmGnGpiob::SpdBttnProcesarClick(gui::Component&) {
  const std::wstring fileName = TemporaryFolder() + L"\\ArchivoPlanoOnBase_" +
                                gui::FormatDateTime(L"yyyymmdd_hhnnss", gui::Now()) + L".TXT";
  SClientDataSet& ds = DataModule().SClntDtStInfoBase;
  if (!ds.IsEmpty()) {
    SpdBttnProcesar.SetEnabled(false);
    SecondSwitchedControl().SetEnabled(false);
    FirstSwitchedControl().SetEnabled(true);
    if (VerificarRutaBase()) {
      module::ImportFile file(fileName);  // an input/output error leaves the click here
      {
        TFrmInfoP50& progress = Add<TFrmInfoP50>();
        struct FreeAtEnd {
          TFrmGnGpiob& owner;
          TFrmInfoP50& window;
          ~FreeAtEnd() { owner.Free(window); }
        } freeAtEnd{*this, progress};
        progress.Inicializar(ds.RecordCount(), true);
        progress.MensajeDelProceso(L"Procesando información de Interface");
        gui::DisabledControls walk(ds);  // the grid is not redrawn at every row
        for (ds.First(); !ds.Eof(); ds.Next()) {
          progress.NombreItemActual(gui::Trim(ds.FieldByName(L"Primer Nombre").AsString()) + L" " +
                                    gui::Trim(ds.FieldByName(L"Primer Apellido").AsString()));
          try {
            std::wstring source = FPathBase + L"\\" + gui::Trim(ds.FieldByName(L"NODE").AsString()) +
                                  L"\\" + gui::Trim(ds.FieldByName(L"CHILD").AsString());
            std::wstring target = FPathBase + L"\\Integracion\\" +
                                  gui::Trim(ds.FieldByName(L"RUTA DE ARCHIVO").AsString());
            if (CopiarArchivoDestino(FPathBase, source, target)) file.WriteLine(LineaPlano());
          } catch (const std::exception&) {
            // A row that fails gets no line; the run goes on with the next one.
          }
          progress.ItemActualTerminado();
        }
        progress.Finalizar();
        progress.Close();
        file.Close();
        (AbrirArchivo ? AbrirArchivo : OpenInNotepad)(Handle(), fileName);
      }
    }
  }
  ds.Close();
}
