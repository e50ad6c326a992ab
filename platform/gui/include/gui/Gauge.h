#pragma once
// A horizontal progress bar that prints its percentage done ("45%") centred
// over the bar. Progress is kept within MinValue .. MaxValue. It repaints
// after a change of Progress only when the whole percentage changes, and at
// once when a colour changes.
#include "gui/Control.h"
#include "gui/Export.h"

namespace gui {

class GUI_API Gauge : public Control {
public:
  explicit Gauge(core::Component* owner);

  int MinValue() const { return min_; }
  // EOutOfRange when above MaxValue.
  void SetMinValue(int value);
  int MaxValue() const { return max_; }
  // EOutOfRange when below MinValue.
  void SetMaxValue(int value);
  int Progress() const { return progress_; }
  void SetProgress(int value);
  void AddProgress(int value) { SetProgress(progress_ + value); }
  // Whole part of 100 * (Progress - Min) / (Max - Min); 0 when Max equals Min.
  int PercentDone() const;

  COLORREF ForeColor() const { return foreColor_; }
  void SetForeColor(COLORREF color);
  COLORREF BackColor() const { return backColor_; }
  void SetBackColor(COLORREF color);
  bool Border() const { return border_; }
  void SetBorder(bool border);
  bool ShowText() const { return showText_; }
  void SetShowText(bool show);

protected:
  CreateParams GetCreateParams() const override;
  void Paint(HDC dc, const RECT& client) override;

private:
  int min_ = 0, max_ = 100, progress_ = 0;
  COLORREF foreColor_ = RGB(0, 0, 0);
  COLORREF backColor_ = RGB(255, 255, 255);
  bool border_ = true;
  bool showText_ = true;
};

}  // namespace gui
