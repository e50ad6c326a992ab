/*
 * Paints a progress bar with an optional border and percentage. The setters for the limits and the
 * progress work together to keep progress_ between min_ and max_, and the bar and the text are
 * both derived from these three values at each paint.
 */
#include "gui/Gauge.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Exception.h"

namespace gui {

namespace {

[[noreturn]] void OutOfRange() { throw core::EOutOfRange(L"Valor fuera de rango"); }

}  // namespace

Gauge::Gauge(core::Component* owner) : Control(owner) { SetBounds(0, 0, 100, 100); }

Control::CreateParams Gauge::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.Gauge";
  return cp;
}

int Gauge::PercentDone() const {
  // An empty range counts as 0 percent and would otherwise divide by zero.
  if (max_ == min_) return 0;
  // Widened to 64 bits, since 100 times a large progress would overflow an int. The division
  // truncates: 2 of 0..3 gives 66.
  return static_cast<int>(int64_t{100} * (int64_t{progress_} - min_) / (int64_t{max_} - min_));
}

void Gauge::SetMinValue(int value) {
  if (value == min_) return;
  // Thrown before anything changes. To move a range from 0..100 to 200..300, the maximum must
  // therefore be set first.
  if (value > max_) OutOfRange();
  min_ = value;
  progress_ = std::max(progress_, min_);
  Repaint();
}

void Gauge::SetMaxValue(int value) {
  if (value == max_) return;
  if (value < min_) OutOfRange();
  max_ = value;
  // A lower maximum pulls the progress down with it.
  progress_ = std::min(progress_, max_);
  Repaint();
}

void Gauge::SetProgress(int value) {
  const int before = PercentDone();
  progress_ = std::clamp(value, min_, max_);
  // Repaints only when the whole percentage changes: on 0..1000, going from 500 to 505 stays at
  // 50.
  if (PercentDone() != before) Repaint();
}

void Gauge::SetForeColor(COLORREF color) {
  if (color == foreColor_) return;
  foreColor_ = color;
  Repaint();
}

void Gauge::SetBackColor(COLORREF color) {
  if (color == backColor_) return;
  backColor_ = color;
  Repaint();
}

void Gauge::SetBorder(bool border) {
  if (border == border_) return;
  border_ = border;
  Repaint();
}

void Gauge::SetShowText(bool show) {
  if (show == showText_) return;
  showText_ = show;
  Repaint();
}

void Gauge::Paint(HDC dc, const RECT& client) {
  RECT inner = client;
  if (border_) {
    FrameRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&inner, -1, -1);
  }
  UniqueBrush back(CreateSolidBrush(backColor_));
  FillRect(dc, &inner, back.get());
  const int width = inner.right - inner.left;
  RECT bar = inner;
  // The filled part in pixels, rounded down: 50 of 0..100 on an inner width of 98 gives 49.
  bar.right = inner.left + (max_ == min_ ? 0
                                         : static_cast<int>(int64_t{width} * (progress_ - min_) /
                                                            (int64_t{max_} - min_)));
  if (bar.right > bar.left) {
    UniqueBrush fore(CreateSolidBrush(foreColor_));
    FillRect(dc, &bar, fore.get());
  }
  if (!showText_) return;
  std::wstring text = std::to_wstring(PercentDone()) + L"%";
  ScopedSelectObject font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetFont().color);
  DrawTextW(dc, text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace gui
