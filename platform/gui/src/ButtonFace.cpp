/*
 * Measures the caption, centres it with the picture as one block and draws both into the given
 * context.
 */
#include "ButtonFace.h"

#include "gui/GdiObject.h"

namespace gui::detail {

void DrawButtonFace(HDC dc, const RECT& area, const Glyph& glyph, const std::wstring& caption,
                    HFONT font, COLORREF textColor, bool enabled, bool pressed) {
  constexpr int kSpacing = 4;
  ScopedSelectObject select(dc, font);
  RECT text{0, 0, 0, 0};
  // DT_CALCRECT draws nothing; as the rectangle starts at 0,0, its right and bottom become the
  // text's width and height.
  if (!caption.empty()) DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
  const int gap = !glyph.Empty() && !caption.empty() ? kSpacing : 0;
  const int blockWidth = glyph.Width() + gap + text.right;
  const int shift = pressed ? 1 : 0;
  // In an area 100 wide, a 16-pixel picture, the gap of 4 and a 40-pixel text make a block of 60,
  // so x starts at 20, or 21 when pressed.
  int x = area.left + (area.right - area.left - blockWidth) / 2 + shift;
  const int middle = (area.top + area.bottom) / 2 + shift;
  if (!glyph.Empty()) {
    glyph.Draw(dc, x, middle - glyph.Height() / 2, enabled);
    x += glyph.Width() + gap;
  }
  if (caption.empty()) return;
  RECT r{x, middle - text.bottom / 2, x + text.right, middle - text.bottom / 2 + text.bottom};
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) {
    // Engraved look of a disabled caption: a light copy under a grey one.
    RECT light = r;
    OffsetRect(&light, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, caption.c_str(), -1, &light, DT_SINGLELINE);
  }
  SetTextColor(dc, enabled ? textColor : GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, caption.c_str(), -1, &r, DT_SINGLELINE);
}

}  // namespace gui::detail
