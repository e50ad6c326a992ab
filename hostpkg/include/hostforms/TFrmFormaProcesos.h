#pragma once
// Base form of every process window of the suite: a scroll box that takes
// the derived form's controls, the command panel with help, accept and cancel
// buttons, a status line, the remote connection to the module's server class
// and a data source. Derived forms assign OnCreate to their own handler and
// call FormCreate from it.
#include <cstdint>

#include "gui/BitBtn.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "gui/ScrollBox.h"
#include "hostcomponents/SDCOMConnection.h"
#include "hostcomponents/SDataSource.h"
#include "hostcomponents/TNotasTovarn.h"
#include "hostcomponents/TTVDBQbe.h"
#include "hostforms/Export.h"

class HOSTFORMS_API TFrmFormaProcesos : public gui::Form {
public:
  explicit TFrmFormaProcesos(core::Component* owner);

  gui::Panel& PnlEstado;
  gui::Label& LblEstado;
  gui::ScrollBox& ScBFrm;
  gui::Panel& PnlOkCancel;
  gui::BitBtn& BitBtnAyuda;
  // The first and the second switched control: consecutive command buttons
  // that a process enables and disables as its work moves on. The second is
  // the process's own command; the first, help, is shown only where the
  // process has help behind it.
  gui::BitBtn& BitBtnAcepta;
  gui::BitBtn& BitBtnCancela;
  TTVDBQbe& TVDBQbe1;
  SDataSource& DtsFrm;
  SDCOMConnection& DCOMCnction;
  TNotasTovarn& NotasTovarn;

  gui::Control& FirstSwitchedControl() { return BitBtnAyuda; }
  gui::Control& SecondSwitchedControl() { return BitBtnAcepta; }

  // Creation handler: checks the sign-on, shows the program and company, and
  // fits the command panel to the buttons the derived form placed.
  // It also widens and heightens the form, where needed, to show all of
  // its content without scroll bars.
  void FormCreate(core::Component& sender);
  // The status line: the program and company, then the text (if any).
  void MostrarEstado(const std::wstring& text);
  // New outer height of the form.
  void CambiarAltura(int32_t value);
  // New outer width and height of the form.
  void CambiarTamano(int32_t width, int32_t height);

private:
  void FitCommandPanel();
  void FitToContent();

  std::wstring estado_;  // the program and company, as the status line starts
};
