/*
 * Wraps the system's push button: a BN_CLICKED code handed on by the parent becomes Click() if the
 * control is enabled, and other codes are reported as unhandled.
 */
#include "gui/Button.h"

namespace gui {

Button::Button(core::Component* owner) : WinControl(owner) { SetBounds(0, 0, 75, 25); }

Control::CreateParams Button::GetCreateParams() const {
  CreateParams cp;
  cp.stockClass = L"BUTTON";
  cp.style |= WS_TABSTOP | BS_PUSHBUTTON;
  return cp;
}

bool Button::HandlesAccelerator(wchar_t key) const { return IsAccelerator(key, Caption()); }

bool Button::CommandFromParent(WORD code) {
  if (code != BN_CLICKED) return false;
  if (Enabled()) Click();
  return true;
}

}  // namespace gui
