#pragma once
// The generation form: two date buttons, "&Generar Data" that loads the index
// rows of the signed-on company into the grid, the choice of separator, the
// base path label and "Procesar Integración".
#include <functional>
#include <string>
#include <vector>

#include "CopyQuestions.h"
#include "GenericCall.h"
#include "LineCheck.h"
#include "core/DateTime.h"
#include "gui/DBGrid.h"
#include "gui/Edit.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "gui/RadioGroup.h"
#include "gui/SpeedButton.h"
#include "hostcomponents/TTvFecha.h"
#include "hostforms/TFrmFormaProcesos.h"

namespace module {
class IntegrationRun;
}  // namespace module

class TFrmGnGpiob : public TFrmFormaProcesos {
public:
  explicit TFrmGnGpiob(core::Component* owner);

  gui::Panel& Panel1;
  gui::Panel& Panel4;
  gui::DBGrid& DBGrid1;
  gui::Edit& EdtFecInic;
  gui::Edit& EdtFecFina;
  TTvFecha& TvFchInic;
  TTvFecha& TvFchFecFina;
  gui::Label& LblFechaInicio;
  gui::Label& LblFechaFinal;
  gui::SpeedButton& SpdBttnProcesar;
  gui::RadioGroup& RdGrpSeparador;
  gui::Label& LblPathBase;

  void FormCreate(core::Component& sender);
  void TvFchInicClick(core::Component& sender);
  void TvFchFecFinaClick(core::Component& sender);
  void BitBtnAceptaClick(core::Component& sender);
  void SpdBttnProcesarClick(core::Component& sender);

  // The base path as the server last reported it; read by the run and the
  // import-file line.
  const std::wstring& PathBase() const { return FPathBase; }

  // Opens the finished import file for the user; Notepad through the shell
  // unless replaced (the tests watch it instead).
  std::function<void(HWND parent, const std::wstring& file)> AbrirArchivo;
  // Called by the run with the row's number (1-based) just before the row's
  // copy is sent; unset in the product (the tests hold the run there).
  std::function<void(int row)> AntesDeCopiar;

  // An unload asked for while a handler of the form runs: the run stops at
  // its next row, the window leaves the host's at once (the host may destroy
  // its own next) and hides, and the freeing waits until the handler is over.
  void PedirDescarga();
  bool DescargaPedida() const { return FDescargaPedida; }

private:
  friend class TFrmGnGpiobProbe;  // the tests' window into the private operations
  friend class module::IntegrationRun;

  std::wstring FormatoFecha(core::DateTime date) const;

  // Server commands through "Generic". The check and the cleaning show
  // their failures in a message box and answer whether the command was done.
  // The copy asks the user through the run's questions and sends the copy
  // again when told to; it answers how the copy ended, with the reason. A
  // copy sent ahead (enviada) is not sent again for its first answer.
  // During a run the cleaning and the copies carry the run's id, which
  // reserves the target folder for the run until the release at its end.
  bool VerificarRutaBase();
  bool LimpiarRutaDestino(const std::wstring& pathBase);
  module::CopyOutcome CopiarArchivoDestino(const std::wstring& pathBase, const std::wstring& source,
                                           const std::wstring& target,
                                           module::CopyQuestions& questions,
                                           module::PendingGeneric* enviada = nullptr);
  std::vector<module::RequestElement> PeticionCopia(const std::wstring& pathBase,
                                                    const std::wstring& source,
                                                    const std::wstring& target) const;
  void LiberarRutaDestino(const std::wstring& pathBase);

  // The import-file line of the index dataset's current row, without its
  // line break, and the separator chosen in "Separador".
  std::wstring LineaPlano() const;
  std::wstring Separador() const;
  // The twelve values of that line, and the line they make.
  std::vector<module::LineValue> ValoresPlano() const;
  std::wstring LineaDe(const std::vector<module::LineValue>& values) const;

  // Hands a finished file to the user (AbrirArchivo, else Notepad).
  void MostrarArchivo(const std::wstring& file);

  // One copy request's answer, before anyone is asked anything.
  struct RespuestaCopia {
    enum class Tipo { Hecha, Documento, Duradera, Abandonada } tipo;
    std::wstring mensaje;
  };
  RespuestaCopia EnviarCopia(const std::wstring& pathBase, const std::wstring& source,
                             const std::wstring& target, module::PendingGeneric* enviada);
  RespuestaCopia CopiaRechazada(const module::GenericReply& reply, const std::wstring& text) const;

  std::wstring FPathBase;
  // The id of the run under way ("{GUID}"); kept after a run whose release
  // of the target folder failed, empty otherwise.
  std::wstring FIdIntegracion;
  // True from the click of "Procesar Integración" until it is over: nothing
  // that arrives through a message pump meanwhile may reload or walk the rows.
  bool FProcesoEnCurso = false;
  bool FDescargaPedida = false;
};

// Prefix of every error of "&Generar Data".
inline constexpr wchar_t kGenerationErrorPrefix[] =
    L"Problemas Generando Información de Integracióm: ";
