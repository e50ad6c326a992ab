#pragma once
// The progress window: follows a long run item by item with the current item
// and an "n de m" counter, a message line, the last error and the error
// count, the time of the last item and of the whole run, and a bar that goes
// from green through yellow to red and turns blue at the end. Its caller
// drives it; "Detener Proceso" only raises a flag the caller may poll.
//
// The values change at once (every read of a label sees its current text)
// but reach the screen at its pace: at most one repaint every 16 ms, the
// last change drawn within that time by a timer, and at once at the start,
// at every percent of the bar, at the stop, at the end and when the caller
// asks for it (before a message box).
#include <cstdint>
#include <string>

#include "core/DateTime.h"
#include "gui/Form.h"
#include "gui/Gauge.h"
#include "gui/GroupBox.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "gui/SpeedButton.h"

class TFrmInfoP50 : public gui::Form {
public:
  // The clock gives "now" for the item and run times; the real one when empty.
  explicit TFrmInfoP50(core::Component* owner, core::Clock clock = {});

  gui::Panel& PSuperior;
  gui::Label& LNombreItemActual;
  gui::Label& LItemActual;
  gui::Label& LMensaje;
  gui::Label& LMensajeDelProceso;
  gui::Label& LUltimo;
  gui::Label& LUltimoError;
  gui::Label& LErrores;
  gui::Label& LNumeroDeErroresProducidos;
  gui::GroupBox& GBTiempos;
  gui::Panel& PSuperior1;
  gui::Label& LUltimoT;
  gui::Label& LTmpTrn;
  gui::Label& LUltimoTiempo;
  gui::Label& LTiempoTranscurrido;
  gui::Panel& PInferior1;
  gui::Gauge& GBarraDeAvance;
  gui::Panel& PInferior;
  gui::SpeedButton& SBVerDetalles;
  gui::SpeedButton& BDetenerProceso;
  gui::SpeedButton& BSalir;

  // Prepares a run of pCantidadDeRegistros items (at least 1) and shows the
  // window; a full reset also clears errors, times and the stop request.
  void Inicializar(int32_t pCantidadDeRegistros, bool pResetAll);
  void MensajeDelProceso(const std::wstring& Value);
  void NombreItemActual(const std::wstring& Value);
  void NombreItemActual(const std::wstring& Value, int32_t pInRegActu);
  void EmpleadoActual(long double pIdentificacion, const std::wstring& pNombre);
  void EmpleadoActual(long double pIdentificacion, const std::wstring& pNombre, int32_t pInRegActu);
  void ItemActualTerminado();
  void EmpleadoActualTerminado();
  void EmpleadoActualTerminado(int32_t pInRegActu);
  void UltimoError(const std::wstring& Value);
  void Finalizar();
  // Draws every value not yet on the screen, now.
  void PintarAhora();

  bool ContinuarProceso() const { return FContinuarProceso; }
  void SetContinuarProceso(bool Value) { FContinuarProceso = Value; }

  void FormCreate(core::Component& Sender);
  void BDetenerProcesoClick(core::Component& Sender);
  void BSalirClick(core::Component& Sender);
  void SBVerDetallesClick(core::Component& Sender);

protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
  // Draws now when the last repaint is a frame old, else sets the timer.
  void PintarPronto();
  void ItemActual(int32_t n);
  void NumeroDeErroresProducidos(int32_t n);
  void TiempoItem();
  void TiempoTranscurrido();
  // Writes a label; its own text again is not written.
  static void Write(gui::Label& label, const std::wstring& text);

  // Layout of the components, as the window was designed.
  void PlaceDetails();
  void PlaceTimes();
  void PlaceButtons();
  // Ends an item with the bar's progress already set.
  void EndItem(int32_t progress);
  void SetBarColour(double red, double green, uint8_t blue);
  core::DateTime Now() const;

  bool FContinuarProceso = false;
  int32_t FItemActual = 0;
  int32_t FItemsAProcesar = 0;
  bool FHoraDeInicioTransAsignada = false;
  core::DateTime FHoraDeInicioTrans = 0;
  core::DateTime FHoraDeInicioItem = 0;
  int32_t FNumeroDeErroresProducidos = 0;
  bool FVerDetalles = false;
  int32_t FAlturaForma = 0;  // kept as the window has always declared it; unused
  double FColorRojo = 0;
  double FColorVerde = 0;
  double FPasosDeColor = 0;

  core::Clock clock_;
  unsigned long long lastPaint_ = 0;  // GetTickCount64 of the last repaint; 0: none this run
  bool paintTimer_ = false;
};
