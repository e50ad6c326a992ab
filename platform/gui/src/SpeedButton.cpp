/*
 * Draws a push button in a window class of its own and follows the mouse by hand. pressed_ and
 * hot_ together decide the look: an enabled button appears down only while the press lasts and the
 * pointer is over it, so dragging off raises it and dragging back lowers it. A click also needs
 * the release to fall inside.
 */
#include "gui/SpeedButton.h"

#include <windowsx.h>

#include "ButtonFace.h"

namespace gui {

SpeedButton::SpeedButton(core::Component* owner) : Control(owner) { SetBounds(0, 0, 23, 22); }

Control::CreateParams SpeedButton::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.SpeedButton";
  return cp;
}

void SpeedButton::SetFlat(bool flat) {
  flat_ = flat;
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
}

void SpeedButton::SetGlyph(Bitmap bitmap, int numGlyphs) {
  SetGlyph(Glyph(std::move(bitmap), numGlyphs));
}

void SpeedButton::SetGlyph(Glyph glyph) {
  glyph_ = std::move(glyph);
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
}

bool SpeedButton::HandlesAccelerator(wchar_t key) const { return IsAccelerator(key, Caption()); }

void SpeedButton::SetHot(bool hot) {
  if (hot == hot_) return;
  hot_ = hot;
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void SpeedButton::Paint(HDC dc, const RECT& client) {
  const bool enabled = Enabled();
  const bool down = enabled && pressed_ && hot_;
  RECT r = client;
  if (!flat_) DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
  else if (enabled && (hot_ || pressed_))
    DrawEdge(dc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  detail::DrawButtonFace(dc, client, glyph_, Caption(), FontHandle(), GetFont().color, enabled,
                         down);
}

LRESULT SpeedButton::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetCapture(hwnd_);
      // Clearing hot_ first makes SetHot see a change and repaint, even if the pointer was already
      // over the button.
      hot_ = false;
      SetHot(true);
      return 0;
    case WM_MOUSEMOVE: {
      if (!tracking_) {
        // Windows drops the leave request once WM_MOUSELEAVE is sent, so tracking_ tells when to
        // ask again.
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&tme);
      }
      RECT r;
      GetClientRect(hwnd_, &r);
      SetHot(PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!pressed_) SetHot(false);
      return 0;
    case WM_LBUTTONUP: {
      if (!pressed_) return 0;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, so that handler
      // finds no press left to cancel.
      pressed_ = false;
      ReleaseCapture();
      RECT r;
      GetClientRect(hwnd_, &r);
      bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      InvalidateRect(hwnd_, nullptr, TRUE);
      if (inside && Enabled()) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture taken away in the middle of a press ends it without a click.
      if (pressed_) {
        pressed_ = false;
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      return 0;
  }
  return Control::WndProc(msg, wp, lp);
}

}  // namespace gui
