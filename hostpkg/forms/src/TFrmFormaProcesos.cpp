#include "hostforms/TFrmFormaProcesos.h"

#include <algorithm>

#include "core/Exception.h"
#include "core/Text.h"
#include "hostforms/Ugnproce.h"

namespace {

// The connection goes where the sign-on globals say, read at its first request.
remote::ConnectionSettings SignOnSettings() {
  remote::ConnectionSettings s;
  s.protocol = gStProtocolo;
  s.server = gStParSrv;
  s.alias = gStAliasCnx;
  s.user = gStParUsu;
  s.password = gStParPas;
  s.company = gStCodiEmpr;
  return s;
}

}  // namespace

TFrmFormaProcesos::TFrmFormaProcesos(core::Component* owner)
    : gui::Form(owner),
      PnlEstado(AddNamed<gui::Panel>(L"PnlEstado")),
      LblEstado(AddNamed<gui::Label>(L"LblEstado")),
      ScBFrm(AddNamed<gui::ScrollBox>(L"ScBFrm")),
      PnlOkCancel(AddNamed<gui::Panel>(L"PnlOkCancel")),
      BitBtnAyuda(AddNamed<gui::BitBtn>(L"BitBtnAyuda")),
      BitBtnAcepta(AddNamed<gui::BitBtn>(L"BitBtnAcepta")),
      BitBtnCancela(AddNamed<gui::BitBtn>(L"BitBtnCancela")),
      TVDBQbe1(AddNamed<TTVDBQbe>(L"TVDBQbe1")),
      DtsFrm(AddNamed<SDataSource>(L"DtsFrm")),
      DCOMCnction(AddNamed<SDCOMConnection>(L"DCOMCnction")),
      NotasTovarn(AddNamed<TNotasTovarn>(L"NotasTovarn")) {
  SetBorderStyle(gui::BorderStyle::None);
  SetClientSize(600, 480);

  PnlEstado.SetParent(this);
  PnlEstado.SetAlign(gui::Align::Bottom);
  PnlEstado.SetHeight(19);
  LblEstado.Place({&PnlEstado, 6, 3, 500, 13});
  LblEstado.SetCaption(L"");

  ScBFrm.SetParent(this);
  ScBFrm.SetAlign(gui::Align::Client);

  PnlOkCancel.Place({&ScBFrm, 8, 400, 369, 41});
  BitBtnAyuda.Place({&PnlOkCancel, 8, 8, 75, 25});
  BitBtnAyuda.SetCaption(L"Ay&uda");
  BitBtnAcepta.Place({&PnlOkCancel, 8, 8, 75, 29});
  BitBtnAcepta.SetCaption(L"&Aceptar");
  BitBtnCancela.Place({&PnlOkCancel, 184, 8, 75, 25});
  BitBtnCancela.SetCaption(L"&Cancelar");
  TVDBQbe1.SetParent(&PnlOkCancel);

  DCOMCnction.SettingsSource = SignOnSettings;
  NotasTovarn.SetServidor(&DCOMCnction);
}

void TFrmFormaProcesos::FormCreate(core::Component&) {
  // A process window works for the company the host signed on to; without
  // one every request to the server would be refused.
  if (core::Trim(gStCodiEmpr).empty())
    throw core::Exception(L"No hay una empresa en la sesión del usuario");
  estado_ = L"Programa: " + gStNombProg + L"   Empresa: " + gStCodiEmpr;
  MostrarEstado(L"");
  // A help button is shown only where the process has help behind it.
  BitBtnAyuda.SetVisible(static_cast<bool>(BitBtnAyuda.OnClick));
  FitCommandPanel();
  FitToContent();
}

void TFrmFormaProcesos::MostrarEstado(const std::wstring& text) {
  LblEstado.SetCaption(text.empty() ? estado_ : estado_ + L"   " + text);
}

// The command panel grows to hold every control the derived form placed on
// it, with the panel's own margin, so that none is cut off at its edge; the
// positions stay where the derived form put them.
void TFrmFormaProcesos::FitCommandPanel() {
  constexpr int kMargin = 8;
  int width = PnlOkCancel.Width(), height = PnlOkCancel.Height();
  for (const gui::Control* c : PnlOkCancel.Children()) {
    if (!c->Visible()) continue;
    width = std::max(width, c->Left() + c->Width() + kMargin);
    height = std::max(height, c->Top() + c->Height() + kMargin);
  }
  PnlOkCancel.SetBounds(PnlOkCancel.Left(), PnlOkCancel.Top(), width, height);
}

// The form opens at a size that shows the whole of its scroll box's content;
// a host that makes it smaller gets the scroll bars.
void TFrmFormaProcesos::FitToContent() {
  const SIZE content = ScBFrm.SizeToShowAll();
  const int around = PnlEstado.Height();  // the status line below the box
  SetClientSize(std::max<int>(ClientWidth(), content.cx),
                std::max<int>(ClientHeight(), content.cy + around));
}

void TFrmFormaProcesos::CambiarAltura(int32_t value) { SetHeight(value); }

void TFrmFormaProcesos::CambiarTamano(int32_t width, int32_t height) {
  SetBounds(Left(), Top(), width, height);
}
