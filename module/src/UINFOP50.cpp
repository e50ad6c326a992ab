/*
 * Shows the progress of a long run in a window: the current item and its number, a message, the
 * last error and the error count, two times and a bar that changes colour as it fills. Inicializar
 * sets the total and opens the window; NombreItemActual then starts an item and
 * ItemActualTerminado ends it, until Finalizar enables the exit button. New captions wait as
 * deferred paints, which PintarPronto lets out at a limited rate. Stopping is a request: the
 * button lowers FContinuarProceso, and its click gets in when an item start pumps messages.
 */
#include "UINFOP50.h"

#include <initializer_list>
#include <utility>

#include "BarColour.h"
#include "ProgressPictures.h"
#include "ProgressTexts.h"
#include "core/Exception.h"
#include "core/FormatSettings.h"
#include "gui/Application.h"

namespace {

constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kLime = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kLabelHeight = 13;             // one line of MS Sans Serif 8
constexpr unsigned long long kFrameMs = 16;  // about 60 repaints a second at most
// Timer ids belong to the window that sets them; WndProc takes this one for itself and leaves the
// others to the base form.
constexpr UINT_PTR kPaintTimer = 1;

// Bands stack from the top of their parent, flat and across its whole width.
void StackBands(std::initializer_list<gui::Panel*> bands) {
  for (gui::Panel* band : bands) {
    band->SetBevel(false);
    band->SetCaption(L" ");
    band->SetAlign(gui::Align::Top);
  }
}

// Values are boxes of a fixed size; until an operation writes one, it shows
// its own name.
void FixValueSizes(std::initializer_list<gui::Label*> values) {
  for (gui::Label* value : values) {
    value->SetAutoSize(false);
    value->SetCaption(value->Name());
  }
}

}  // namespace

TFrmInfoP50::TFrmInfoP50(core::Component* owner, core::Clock clock)
    : gui::Form(owner),
      PSuperior(AddNamed<gui::Panel>(L"PSuperior")),
      LNombreItemActual(AddNamed<gui::Label>(L"LNombreItemActual")),
      LItemActual(AddNamed<gui::Label>(L"LItemActual")),
      LMensaje(AddNamed<gui::Label>(L"LMensaje")),
      LMensajeDelProceso(AddNamed<gui::Label>(L"LMensajeDelProceso")),
      LUltimo(AddNamed<gui::Label>(L"LUltimo")),
      LUltimoError(AddNamed<gui::Label>(L"LUltimoError")),
      LErrores(AddNamed<gui::Label>(L"LErrores")),
      LNumeroDeErroresProducidos(AddNamed<gui::Label>(L"LNumeroDeErroresProducidos")),
      GBTiempos(AddNamed<gui::GroupBox>(L"GBTiempos")),
      PSuperior1(AddNamed<gui::Panel>(L"PSuperior1")),
      LUltimoT(AddNamed<gui::Label>(L"LUltimoT")),
      LTmpTrn(AddNamed<gui::Label>(L"LTmpTrn")),
      LUltimoTiempo(AddNamed<gui::Label>(L"LUltimoTiempo")),
      LTiempoTranscurrido(AddNamed<gui::Label>(L"LTiempoTranscurrido")),
      PInferior1(AddNamed<gui::Panel>(L"PInferior1")),
      GBarraDeAvance(AddNamed<gui::Gauge>(L"GBarraDeAvance")),
      PInferior(AddNamed<gui::Panel>(L"PInferior")),
      SBVerDetalles(AddNamed<gui::SpeedButton>(L"SBVerDetalles")),
      BDetenerProceso(AddNamed<gui::SpeedButton>(L"BDetenerProceso")),
      BSalir(AddNamed<gui::SpeedButton>(L"BSalir")),
      clock_(std::move(clock)) {
  SetName(L"FrmInfoP50");
  SetCaption(L"Información del Proceso");
  SetBorderStyle(gui::BorderStyle::Single);
  SetPosition(gui::Position::ScreenCenter);
  SetColor(GetSysColor(COLOR_BTNFACE));
  SetFont({L"MS Sans Serif", 8});
  // The layouts read ClientWidth, so the size has to be set before they run. The three bands take
  // 89 + 60 + 31 = 180 of the 181 pixels.
  SetClientSize(507, 181);
  PlaceDetails();
  PlaceTimes();
  PlaceButtons();
  // PintarAhora flushes these same eight controls. The two lists must stay alike, or a control
  // deferred here would miss its turn there.
  for (gui::Control* value : std::initializer_list<gui::Control*>{
           &LNombreItemActual, &LItemActual, &LMensajeDelProceso, &LUltimoError,
           &LNumeroDeErroresProducidos, &LUltimoTiempo, &LTiempoTranscurrido, &GBarraDeAvance})
    value->SetPaintDeferred(true);
  // The texts that change at every row are kept by their labels and reach
  // the system with the paint.
  for (gui::Control* value : std::initializer_list<gui::Control*>{
           &LNombreItemActual, &LItemActual, &LUltimoTiempo, &LTiempoTranscurrido})
    value->SetTextDeferred(true);
  // The window's creation event, as when the class library loads a form.
  FormCreate(*this);
}

// The layouts list each control's place first; labels given no size take the
// size of their text.
void TFrmInfoP50::PlaceDetails() {
  PSuperior.Place({this, 0, 0, ClientWidth(), 89});
  LNombreItemActual.Place({&PSuperior, 8, 8, 331, kLabelHeight});
  LItemActual.Place({&PSuperior, 352, 8, 137, kLabelHeight});
  LMensaje.Place({&PSuperior, 8, 24});
  LMensajeDelProceso.Place({&PSuperior, 120, 24, 377, kLabelHeight});
  LUltimo.Place({&PSuperior, 8, 40});
  LUltimoError.Place({&PSuperior, 72, 40, 417, 25});
  LErrores.Place({&PSuperior, 8, 72});
  LNumeroDeErroresProducidos.Place({&PSuperior, 160, 72});
  StackBands({&PSuperior});
  FixValueSizes({&LNombreItemActual, &LItemActual, &LMensajeDelProceso, &LUltimoError});
  LMensaje.SetCaption(L"Mensaje del Proceso:");
  LUltimo.SetCaption(L"Ultimo Error:");
  LErrores.SetCaption(L"Número de errores producidos:");
  LNumeroDeErroresProducidos.SetCaption(L"LNumeroDeErroresProducidos");
  LItemActual.SetAlignment(gui::Alignment::Right);
  LItemActual.SetFont({L"MS Sans Serif", 8, true, kNavy});
  // The box is 25 pixels high against 13 for one line, so a long error goes on below instead of
  // being cut at the right edge.
  LUltimoError.SetWordWrap(true);
}

void TFrmInfoP50::PlaceTimes() {
  GBTiempos.Place({this, 0, 89, ClientWidth(), 60});
  PSuperior1.Place({&GBTiempos, 0, 0, GBTiempos.Width(), 26});
  LUltimoT.Place({&PSuperior1, 5, -1});
  LTmpTrn.Place({&PSuperior1, 7, 12});
  LUltimoTiempo.Place({&PSuperior1, 144, 0, 129, kLabelHeight});
  LTiempoTranscurrido.Place({&PSuperior1, 144, 12, 137, kLabelHeight});
  PInferior1.Place({&GBTiempos, 0, 26, GBTiempos.Width(), 17});
  GBarraDeAvance.Place({&PInferior1, 4, 2, 493, 11});
  GBTiempos.SetCaption(L" Estadísticas ");
  GBTiempos.SetAlign(gui::Align::Top);
  StackBands({&PSuperior1, &PInferior1});
  FixValueSizes({&LUltimoTiempo, &LTiempoTranscurrido});
  LUltimoT.SetCaption(L"Ultimo tiempo Registrado:");
  LTmpTrn.SetCaption(L"Tiempo Transcurrido:");
  GBarraDeAvance.SetBorder(false);
  GBarraDeAvance.SetForeColor(kLime);
  // 8 pixels high on the usual 96-dpi screen.
  GBarraDeAvance.SetFont({L"MS Serif", 6});
  GBarraDeAvance.SetMaxValue(0);
  GBarraDeAvance.SetProgress(0);
}

void TFrmInfoP50::PlaceButtons() {
  PInferior.Place({this, 0, 149, ClientWidth(), 31});
  SBVerDetalles.Place({&PInferior, 194, 5, 95, 25});
  BDetenerProceso.Place({&PInferior, 294, 5, 131, 25});
  BSalir.Place({&PInferior, 430, 5, 75, 25});
  StackBands({&PInferior});
  SBVerDetalles.SetCaption(L"&Ver Detalles");
  BDetenerProceso.SetCaption(L"Detener Proceso");
  BSalir.SetCaption(L"&Salir");
  SBVerDetalles.SetGlyph(module::DetailsPicture());
  BDetenerProceso.SetGlyph(module::StopPicture());
  BSalir.SetGlyph(module::ExitPicture());
  for (gui::SpeedButton* button : {&SBVerDetalles, &BDetenerProceso, &BSalir})
    button->SetFlat(true);
  SBVerDetalles.OnClick = gui::Handler(this, &TFrmInfoP50::SBVerDetallesClick);
  BDetenerProceso.OnClick = gui::Handler(this, &TFrmInfoP50::BDetenerProcesoClick);
  BSalir.OnClick = gui::Handler(this, &TFrmInfoP50::BSalirClick);
}

// The clock given to the constructor supplies the item and run times; without one the system time
// does. The paint rate uses GetTickCount64 and does not depend on this clock.
core::DateTime TFrmInfoP50::Now() const { return clock_ ? clock_() : core::Now(); }

// With pResetAll false a further stage continues the same run: the error count, the last error,
// the run's start time and a stop already asked for are all kept, while the counter and the bar
// begin again.
void TFrmInfoP50::Inicializar(int32_t pCantidadDeRegistros, bool pResetAll) {
  // This clearing is an ordinary item start: it moves the counter on by one, may stamp the run's
  // start and pumps messages. ItemActual(0) and the full reset below undo the first two, so they
  // must come after it.
  NombreItemActual(L"");
  // The counter text is built from this total, so it is set before ItemActual(0) writes that text.
  FItemsAProcesar = pCantidadDeRegistros;
  ItemActual(0);
  if (pResetAll) {
    NumeroDeErroresProducidos(0);
    UltimoError(L"");
    // Painted with the window below, not at once.
    LUltimoTiempo.SetCaption(module::kItemTimeResetText);
    LTiempoTranscurrido.SetCaption(module::kElapsedTimeResetText);
    BSalir.SetEnabled(false);
    BDetenerProceso.SetEnabled(true);
    FHoraDeInicioTransAsignada = false;  // the first item stamps the run's start again
    // Raised before the message is cleared below, because MensajeDelProceso ignores its text while
    // the flag is down.
    FContinuarProceso = true;
  }
  MensajeDelProceso(L"");
  GBarraDeAvance.SetMaxValue(pCantidadDeRegistros);
  GBarraDeAvance.SetProgress(0);
  FColorRojo = module::kStartColour.red;
  FColorVerde = module::kStartColour.green;
  SetBarColour(FColorRojo, FColorVerde, 0);
  const auto step = module::ColourStep(pCantidadDeRegistros);
  // A count for which there is no colour step ends here, before Show. The counter, the bar and, on
  // a full reset, the error fields have already been changed by then.
  if (!step) throw core::EZeroDivide(L"División de punto flotante por cero");
  FPasosDeColor = *step;
  Show();
  gui::GetApplication().ProcessMessages();
  PintarAhora();
  // PintarAhora has just stored the current tick; zero makes PintarPronto count the next paint as
  // due whatever the time passed.
  lastPaint_ = 0;  // the run's first item is drawn at once
}

void TFrmInfoP50::MensajeDelProceso(const std::wstring& Value) {
  // Once a stop is asked for, later messages are dropped, Finalizar's included, so the stopping
  // text stays until a full reset.
  if (!FContinuarProceso) return;
  LMensajeDelProceso.SetCaption(Value);
  PintarPronto();
}

// Counts by itself: after Inicializar the counter is 0, so the first call shows item 1 and the
// next one item 2. The other overload takes the number from the caller.
void TFrmInfoP50::NombreItemActual(const std::wstring& Value) {
  NombreItemActual(Value, FItemActual + 1);
}

void TFrmInfoP50::NombreItemActual(const std::wstring& Value, int32_t pInRegActu) {
  Write(LNombreItemActual, Value);
  ItemActual(pInRegActu);
  // One reading serves both stamps, so the run and its first item start at the same instant.
  const core::DateTime now = Now();
  if (!FHoraDeInicioTransAsignada) {
    FHoraDeInicioTrans = now;
    FHoraDeInicioTransAsignada = true;
  }
  FHoraDeInicioItem = now;
  PintarPronto();
  // Lets a click on the stop button and the paint timer in. Handlers can run inside this call, so
  // the item's texts and stamps are complete before it.
  gui::GetApplication().ProcessMessages();
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const std::wstring& pNombre) {
  NombreItemActual(module::EmployeeItemText(pIdentificacion, pNombre));
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const std::wstring& pNombre,
                                 int32_t pInRegActu) {
  NombreItemActual(module::EmployeeItemText(pIdentificacion, pNombre), pInRegActu);
}

// Advances from the bar's own position, not from the item counter, so an item that was started but
// never ended does not move the bar.
void TFrmInfoP50::ItemActualTerminado() { EndItem(GBarraDeAvance.Progress() + 1); }

void TFrmInfoP50::EmpleadoActualTerminado() { ItemActualTerminado(); }

void TFrmInfoP50::EmpleadoActualTerminado(int32_t pInRegActu) { EndItem(pInRegActu); }

// The bar clamps the progress; the colour step reads back what it kept.
void TFrmInfoP50::EndItem(int32_t progress) {
  TiempoItem();
  TiempoTranscurrido();
  // Taken before the bar moves, to tell below whether the whole percentage changed.
  const int percent = GBarraDeAvance.PercentDone();
  GBarraDeAvance.SetProgress(progress);
  const module::BarComponents next =
      module::NextColour({FColorRojo, FColorVerde}, FPasosDeColor, GBarraDeAvance.Progress(),
                         GBarraDeAvance.MaxValue());
  FColorRojo = next.red;
  FColorVerde = next.green;
  SetBarColour(FColorRojo, FColorVerde, 0);
  // A new percentage is drawn at once, other steps at the limited rate. With 1000 items the
  // percentage changes at about one item in ten, so a full pass forces some hundred paints, not a
  // thousand.
  if (GBarraDeAvance.PercentDone() != percent) PintarAhora();
  else PintarPronto();
}

void TFrmInfoP50::SetBarColour(double red, double green, uint8_t blue) {
  GBarraDeAvance.SetForeColor(module::PackColour({red, green}, blue));
}

void TFrmInfoP50::UltimoError(const std::wstring& Value) {
  // An empty text only clears the label and leaves the error count alone.
  if (Value.empty()) {
    LUltimoError.SetCaption(L"");
    PintarPronto();
    return;
  }
  // The item is named from the label as it stands, so an error has to be reported before the next
  // item starts. Item "A" with the error "no file" gives "A: no file".
  LUltimoError.SetCaption(LNombreItemActual.Caption() + L": " + Value);
  NumeroDeErroresProducidos(FNumeroDeErroresProducidos + 1);
}

void TFrmInfoP50::Finalizar() {
  TiempoTranscurrido();
  MensajeDelProceso(L"PROCESO TERMINADO");
  BSalir.SetEnabled(true);
  BDetenerProceso.SetEnabled(false);
  GBarraDeAvance.SetForeColor(kBlue);
  PintarAhora();
}

void TFrmInfoP50::PintarAhora() {
  // A Windows timer repeats until it is killed. Killing it here makes it fire once for each
  // request, and drops a waiting one when a direct paint comes first.
  if (paintTimer_ && HandleAllocated()) KillTimer(Handle(), kPaintTimer);
  paintTimer_ = false;
  for (gui::Control* value : std::initializer_list<gui::Control*>{
           &LNombreItemActual, &LItemActual, &LMensajeDelProceso, &LUltimoError,
           &LNumeroDeErroresProducidos, &LUltimoTiempo, &LTiempoTranscurrido, &GBarraDeAvance})
    value->FlushPaint();
  lastPaint_ = GetTickCount64();
}

void TFrmInfoP50::PintarPronto() {
  const unsigned long long since = GetTickCount64() - lastPaint_;
  // With the last paint 20 ms ago this one goes out at once; with 5 ms the timer is set for the
  // remaining 11.
  if (lastPaint_ == 0 || since >= kFrameMs) {
    PintarAhora();
    return;
  }
  // A timer already waiting will also paint this change. Without a window there is nothing to
  // carry a timer, and the change waits for a later paint.
  if (paintTimer_ || !HandleAllocated()) return;
  // If the timer cannot be created the flag stays false, and the next call tries again.
  paintTimer_ = SetTimer(Handle(), kPaintTimer, static_cast<UINT>(kFrameMs - since), nullptr) != 0;
}

LRESULT TFrmInfoP50::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kPaintTimer) {
    PintarAhora();
    return 0;
  }
  return gui::Form::WndProc(msg, wp, lp);
}

void TFrmInfoP50::ItemActual(int32_t n) {
  FItemActual = n;
  Write(LItemActual, module::CounterText(n, FItemsAProcesar));
}

void TFrmInfoP50::NumeroDeErroresProducidos(int32_t n) {
  FNumeroDeErroresProducidos = n;
  LNumeroDeErroresProducidos.SetCaption(std::to_wstring(n));
  PintarPronto();
}

void TFrmInfoP50::TiempoItem() {
  Write(LUltimoTiempo, module::ItemTimeText(Now() - FHoraDeInicioItem));
}

void TFrmInfoP50::TiempoTranscurrido() {
  Write(LTiempoTranscurrido, module::ElapsedTimeText(Now() - FHoraDeInicioTrans,
                                                     core::GetFormatSettings().timeSeparator));
}

// The elapsed time changes once a second and the item time seldom: an
// unchanged text is not written again.
void TFrmInfoP50::Write(gui::Label& label, const std::wstring& text) {
  if (label.Caption() != text) label.SetCaption(text);
}

// Matches the layout, which starts with both detail bands visible, so the first click on the
// details button hides them.
void TFrmInfoP50::FormCreate(core::Component& Sender) { FVerDetalles = true; }

void TFrmInfoP50::BDetenerProcesoClick(core::Component& Sender) {
  // The message must go out before the flag is lowered, or MensajeDelProceso would drop it.
  // Nothing is interrupted here; the click only leaves the flag for the run to read.
  MensajeDelProceso(L"DETENIENDO EL PROCESO...");
  FContinuarProceso = false;
  PintarAhora();
}

void TFrmInfoP50::BSalirClick(core::Component& Sender) { Close(); }

void TFrmInfoP50::SBVerDetallesClick(core::Component& Sender) {
  FVerDetalles = !FVerDetalles;
  PSuperior.SetVisible(FVerDetalles);
  PSuperior1.SetVisible(FVerDetalles);
  const int sign = FVerDetalles ? 1 : -1;
  // The form gives up or regains both bands, the group box only the one inside it. With the sizes
  // placed above, hiding takes 89 + 26 = 115 pixels off the form and brings the box from 60 to 34.
  SetHeight(Height() + sign * (PSuperior.Height() + PSuperior1.Height()));
  GBTiempos.SetHeight(GBTiempos.Height() + sign * PSuperior1.Height());
}
