/*
 * Paints a container with an optional raised edge and a centred one-line caption, and keeps
 * aligned children off that edge.
 */
#include "gui/Panel.h"

namespace gui {

Panel::Panel(core::Component* owner) : WinControl(owner) { SetBounds(0, 0, 185, 41); }

Control::CreateParams Panel::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.Panel";
  cp.style |= WS_CLIPCHILDREN;
  cp.exStyle = WS_EX_CONTROLPARENT;
  return cp;
}

void Panel::SetBevel(bool bevel) {
  if (bevel == bevel_) return;
  bevel_ = bevel;
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
  // The bevel takes one pixel on each side in AlignRect, so the children need placing again.
  Realign();
}

RECT Panel::AlignRect() {
  RECT r = WinControl::AlignRect();
  if (bevel_) InflateRect(&r, -1, -1);
  return r;
}

void Panel::Paint(HDC dc, const RECT& client) {
  RECT r = client;
  if (bevel_) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (Caption().empty()) return;
  ScopedSelectObject font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Enabled() ? GetFont().color : GetSysColor(COLOR_GRAYTEXT));
  // DT_VCENTER works only together with DT_SINGLELINE, so a caption here cannot wrap.
  DrawTextW(dc, Caption().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace gui
