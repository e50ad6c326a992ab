/*
 * Scrolls a window over children that may reach beyond its client area. pos_ is the shared scroll
 * offset: scroll bar and wheel messages become a new offset for ScrollTo, and UpdateScrollBars
 * holds it within the content measured by Extent and sets both bars. A new size, a child's new
 * bounds and the window's creation also lead to UpdateScrollBars, which has the children placed
 * again only if the offset moved.
 */
#include "gui/ScrollBox.h"

#include <algorithm>

namespace gui {

namespace {

constexpr int kLine = 8;

// A bar over content of that size seen through a page; hidden when it all fits.
void SetBar(HWND hwnd, int bar, int content, int page, int pos) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range includes its last value: content 300 with page 100 gives 0 to 299, and Windows then
  // stops the bar at 300 - 100 = 200, the same limit UpdateScrollBars uses.
  si.nMax = content - 1;
  si.nPage = static_cast<UINT>(std::max(page, 0));
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, TRUE);
}

}  // namespace

ScrollBox::ScrollBox(core::Component* owner) : WinControl(owner) { SetBounds(0, 0, 185, 41); }

Control::CreateParams ScrollBox::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.ScrollBox";
  cp.style |= WS_CLIPCHILDREN;
  cp.exStyle = WS_EX_CONTROLPARENT | (border_ ? WS_EX_CLIENTEDGE : 0);
  return cp;
}

void ScrollBox::SetBorder(bool border) {
  if (border == border_) return;
  border_ = border;
  if (HandleAllocated()) {
    LONG ex = GetWindowLongW(hwnd_, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE;
    SetWindowLongW(hwnd_, GWL_EXSTYLE, ex | (border_ ? WS_EX_CLIENTEDGE : 0));
    // Windows caches the frame, so the changed edge style takes effect only with SWP_FRAMECHANGED.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  Realign();
}

// The content's size: the far edges of the children that are not aligned.
SIZE ScrollBox::Extent() const {
  SIZE extent{0, 0};
  for (const Control* c : Children()) {
    if (!c->Visible() || c->GetAlign() != Align::None) continue;
    extent.cx = std::max<LONG>(extent.cx, c->Left() + c->Width());
    extent.cy = std::max<LONG>(extent.cy, c->Top() + c->Height());
  }
  return extent;
}

SIZE ScrollBox::SizeToShowAll() const {
  SIZE size = Extent();
  if (border_) {
    size.cx += 2 * GetSystemMetrics(SM_CXEDGE);
    size.cy += 2 * GetSystemMetrics(SM_CYEDGE);
  }
  return size;
}

void ScrollBox::UpdateScrollBars() {
  // Showing or hiding a bar resizes the client area and sends WM_SIZE, which would enter here
  // again from within SetBar.
  if (!HandleAllocated() || updating_) return;
  updating_ = true;
  const SIZE extent = Extent();
  POINT old = pos_;
  // Twice: showing one bar narrows the client area the other one sees.
  for (int pass = 0; pass < 2; ++pass) {
    RECT client;
    GetClientRect(hwnd_, &client);
    pos_.x = std::clamp<LONG>(pos_.x, 0, std::max<LONG>(extent.cx - client.right, 0));
    pos_.y = std::clamp<LONG>(pos_.y, 0, std::max<LONG>(extent.cy - client.bottom, 0));
    SetBar(hwnd_, SB_HORZ, extent.cx, client.right, pos_.x);
    SetBar(hwnd_, SB_VERT, extent.cy, client.bottom, pos_.y);
  }
  updating_ = false;
  if (old.x != pos_.x || old.y != pos_.y) PlaceChildren();
}

void ScrollBox::ScrollTo(int x, int y) {
  // Only the lower limit is applied here; UpdateScrollBars applies the upper one, once there is a
  // window.
  pos_ = {std::max(x, 0), std::max(y, 0)};
  UpdateScrollBars();
  PlaceChildren();
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
}

void ScrollBox::Scroll(int bar, WORD code) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd_, bar, &si);
  int pos = si.nPos;
  switch (code) {
    case SB_LINEUP: pos -= kLine; break;
    case SB_LINEDOWN: pos += kLine; break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    // nTrackPos has 32 bits, while the scroll message itself carries only 16 bits of the thumb's
    // position.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    // nMax lies beyond the last reachable offset; the clamp in UpdateScrollBars brings it back.
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  if (bar == SB_HORZ) ScrollTo(pos, pos_.y);
  else ScrollTo(pos_.x, pos);
}

void ScrollBox::ChildBoundsChanged(Control&) { UpdateScrollBars(); }

void ScrollBox::BoundsChanged() {
  WinControl::BoundsChanged();
  UpdateScrollBars();
}

void ScrollBox::HandleCreated() {
  WinControl::HandleCreated();
  UpdateScrollBars();
}

LRESULT ScrollBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wp)); return 0;
    case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wp)); return 0;
    case WM_MOUSEWHEEL:
      // One notch up, a delta of 120, lowers the offset by 1 * 3 * 8 = 24 pixels.
      ScrollTo(pos_.x, pos_.y - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3 * kLine);
      return 0;
    case WM_SIZE: {
      LRESULT r = WinControl::WndProc(msg, wp, lp);
      UpdateScrollBars();
      return r;
    }
  }
  return WinControl::WndProc(msg, wp, lp);
}

}  // namespace gui
