/*
 * Switches a push button between the system's drawing and its own, depending on whether it has a
 * picture. The choice is made when the window is created and again when SetGlyph adds or removes
 * the picture; owner-drawn painting then goes through DrawItemFromParent.
 */
#include "gui/BitBtn.h"

#include "ButtonFace.h"

namespace gui {

BitBtn::BitBtn(core::Component* owner) : Button(owner) {}

// With a picture the button draws itself; without, it is a plain button.
Control::CreateParams BitBtn::GetCreateParams() const {
  CreateParams cp = Button::GetCreateParams();
  // The button type is a number in the low style bits, not a set of flags, so the old type is
  // cleared before the new one goes in.
  if (!glyph_.Empty()) cp.style = (cp.style & ~BS_TYPEMASK) | BS_OWNERDRAW;
  return cp;
}

void BitBtn::SetGlyph(Bitmap bitmap, int numGlyphs) {
  SetGlyph(Glyph(std::move(bitmap), numGlyphs));
}

void BitBtn::SetGlyph(Glyph glyph) {
  bool hadGlyph = !glyph_.Empty();
  glyph_ = std::move(glyph);
  // Without a window, storing the picture is enough: GetCreateParams reads it later.
  if (!HandleAllocated()) return;
  if (hadGlyph != !glyph_.Empty()) {
    LONG style = GetWindowLongW(hwnd_, GWL_STYLE) & ~BS_TYPEMASK;
    SetWindowLongW(hwnd_, GWL_STYLE, style | (glyph_.Empty() ? BS_PUSHBUTTON : BS_OWNERDRAW));
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void BitBtn::DrawItemFromParent(DRAWITEMSTRUCT& item) {
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool enabled = !(item.itemState & ODS_DISABLED);
  RECT r = item.rcItem;
  DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  detail::DrawButtonFace(item.hDC, item.rcItem, glyph_, Caption(), FontHandle(), GetFont().color,
                         enabled, pressed);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(item.hDC, &focus);
  }
}

}  // namespace gui
