/*
 * Wraps the system EDIT control, copying its text into the caption on each change before OnChange
 * is raised under the application's Guard.
 */
#include "gui/Edit.h"

#include "gui/Application.h"

namespace gui {

Edit::Edit(core::Component* owner) : WinControl(owner) { SetBounds(0, 0, 121, 21); }

Control::CreateParams Edit::GetCreateParams() const {
  CreateParams cp;
  cp.stockClass = L"EDIT";
  cp.style |= WS_TABSTOP | ES_AUTOHSCROLL | (readOnly_ ? ES_READONLY : 0);
  cp.exStyle = WS_EX_CLIENTEDGE;
  return cp;
}

void Edit::HandleCreated() {
  WinControl::HandleCreated();
  SendMessageW(hwnd_, EM_SETREADONLY, readOnly_, 0);
}

void Edit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (HandleAllocated()) SendMessageW(hwnd_, EM_SETREADONLY, readOnly_, 0);
}

bool Edit::CommandFromParent(WORD code) {
  if (code != EN_CHANGE) return false;
  int length = GetWindowTextLengthW(hwnd_);
  // The extra character holds the terminator; resize then trims to the count really copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd_, text.data(), length + 1));
  SetCaptionFromWindow(std::move(text));
  // The handler is copied first, so it may replace OnChange while it runs.
  if (auto handler = OnChange) GetApplication().Guard([&] { handler(*this); });
  return true;
}

// Read-only or not, an edit keeps the window colour.
HBRUSH Edit::ColorFromParent(HDC dc) {
  // The text background must match the returned brush, or the text would sit on differently
  // coloured boxes.
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, GetFont().color);
  return GetSysColorBrush(COLOR_WINDOW);
}

}  // namespace gui
