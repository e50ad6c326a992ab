/*
 * Paints static text and, with auto size on, fits its own bounds to it. Changes to the caption,
 * font, wrapping or accelerator display go through AdjustSize, which measures with the same
 * TextFlags that Paint draws with, so the measured and the drawn layout agree.
 */
#include "gui/Label.h"

namespace gui {

Label::Label(core::Component* owner) : Control(owner) {
  SetBounds(0, 0, 65, 13);
  AdjustSize();
}

Control::CreateParams Label::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.Label";
  return cp;
}

void Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustSize();
}

void Label::SetAlignment(Alignment alignment) {
  alignment_ = alignment;
  // Alignment changes no measurement, so a repaint is enough.
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Label::SetWordWrap(bool wordWrap) {
  wordWrap_ = wordWrap;
  AdjustSize();
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Label::SetShowAccelChar(bool show) {
  showAccelChar_ = show;
  AdjustSize();
  if (HandleAllocated()) InvalidateRect(hwnd_, nullptr, TRUE);
}

UINT Label::TextFlags() const {
  // DT_NOPREFIX shows an ampersand as it is; without it, an ampersand underlines the next
  // character.
  UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | (showAccelChar_ ? 0 : DT_NOPREFIX);
  switch (alignment_) {
    case Alignment::Left: flags |= DT_LEFT; break;
    case Alignment::Right: flags |= DT_RIGHT; break;
    case Alignment::Center: flags |= DT_CENTER; break;
  }
  return flags;
}

void Label::CaptionChanged() {
  AdjustSize();
  Control::CaptionChanged();
}

void Label::FontChanged() {
  Control::FontChanged();
  AdjustSize();
}

// Measures the text with the label's font on the screen; an empty caption
// keeps the height of one line.
void Label::AdjustSize() {
  if (!autoSize_) return;
  std::wstring text = Caption().empty() ? L" " : Caption();
  WindowDC screen(nullptr);
  ScopedSelectObject font(screen.get(), FontHandle());
  // When wrapping, the present width is the limit and only the height is computed; otherwise the
  // width comes from the text.
  RECT r{0, 0, wordWrap_ ? Width() : 0, 0};
  DrawTextW(screen.get(), text.c_str(), -1, &r, TextFlags() | DT_CALCRECT);
  int width = wordWrap_ ? Width() : r.right;
  int left = Left();
  // Keeps the right edge in place: a label at 10 that shrinks from 65 to 40 wide moves to 35.
  if (!wordWrap_ && alignment_ == Alignment::Right) left += Width() - width;
  SetBounds(left, Top(), width, r.bottom);
}

void Label::Paint(HDC dc, const RECT& client) {
  ScopedSelectObject font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Enabled() ? GetFont().color : GetSysColor(COLOR_GRAYTEXT));
  RECT r = client;
  DrawTextW(dc, Caption().c_str(), -1, &r, TextFlags());
}

}  // namespace gui
