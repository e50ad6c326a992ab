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
  // that a process enables and disables as its work moves on.
  gui::BitBtn& BitBtnAcepta;
  gui::BitBtn& BitBtnCancela;
  TTVDBQbe& TVDBQbe1;
  SDataSource& DtsFrm;
  SDCOMConnection& DCOMCnction;
  TNotasTovarn& NotasTovarn;

  gui::Control& FirstSwitchedControl() { return BitBtnAcepta; }
  gui::Control& SecondSwitchedControl() { return BitBtnCancela; }

  // Creation handler: checks the sign-on, shows the program and company, and
  // fits the command panel to the buttons the derived form placed.
  void FormCreate(core::Component& sender);
  // New outer height of the form.
  void CambiarAltura(int32_t value);
  // New outer width and height of the form.
  void CambiarTamano(int32_t width, int32_t height);

private:
  void FitCommandPanel();
};
