/*
 * Wraps a native radio button whose mark follows SetChecked, called before or after the window
 * exists; a click is only reported through onPick.
 */
#include "RadioButton.h"

namespace gui::detail {

Control::CreateParams RadioButton::GetCreateParams() const {
  CreateParams cp;
  cp.stockClass = L"BUTTON";
  // BS_RADIOBUTTON is not the automatic style, so Windows leaves the mark alone on a click.
  cp.style |= BS_RADIOBUTTON | WS_TABSTOP;
  return cp;
}

void RadioButton::HandleCreated() {
  WinControl::HandleCreated();
  SendMessageW(hwnd_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void RadioButton::SetChecked(bool checked) {
  checked_ = checked;
  if (HandleAllocated()) SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool RadioButton::CommandFromParent(WORD code) {
  if (code != BN_CLICKED) return false;
  if (Enabled() && onPick) onPick();
  return true;
}

}  // namespace gui::detail
