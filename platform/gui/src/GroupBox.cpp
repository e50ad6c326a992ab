/*
 * Paints an etched frame with a caption set into its top edge, and keeps aligned children inside
 * it. The height of a text line in the current font drives both the painting and the space that
 * AlignRect reserves.
 */
#include "gui/GroupBox.h"

namespace gui {

namespace {
constexpr int kFrame = 2;     // inside of the etched frame
constexpr int kTextLeft = 8;  // where the caption starts
}  // namespace

GroupBox::GroupBox(core::Component* owner) : WinControl(owner) { SetBounds(0, 0, 185, 105); }

Control::CreateParams GroupBox::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.GroupBox";
  cp.style |= WS_CLIPCHILDREN;
  cp.exStyle = WS_EX_CONTROLPARENT;
  return cp;
}

int GroupBox::TextHeight() {
  // Measured on a screen DC, so no window of the box is needed.
  WindowDC screen(nullptr);
  ScopedSelectObject font(screen.get(), FontHandle());
  TEXTMETRICW tm{};
  GetTextMetricsW(screen.get(), &tm);
  return tm.tmHeight;
}

RECT GroupBox::AlignRect() {
  RECT r = WinControl::AlignRect();
  r.left += kFrame;
  r.right -= kFrame;
  r.bottom -= kFrame;
  // A text line of 13 pixels moves the children's top down by 15.
  r.top += TextHeight() + kFrame;
  return r;
}

void GroupBox::CaptionChanged() {
  WinControl::CaptionChanged();
  Realign();
}

void GroupBox::Paint(HDC dc, const RECT& client) {
  const int textHeight = TextHeight();
  RECT frame = client;
  // The top edge runs through the middle of the caption line.
  frame.top += textHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (Caption().empty()) return;
  ScopedSelectObject font(dc, FontHandle());
  // The opaque background blots out the frame line behind the caption.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, Color());
  SetTextColor(dc, Enabled() ? GetFont().color : GetSysColor(COLOR_GRAYTEXT));
  RECT text{kTextLeft, 0, client.right - kTextLeft, textHeight};
  DrawTextW(dc, Caption().c_str(), -1, &text, DT_SINGLELINE | DT_LEFT | DT_NOCLIP);
}

}  // namespace gui
