#pragma once
// A line (or, with word wrap, a block) of text painted in the parent's
// colour. With auto size on (the default) it takes the size of its text.
#include "gui/Control.h"
#include "gui/Export.h"

namespace gui {

class GUI_API Label : public Control {
public:
  explicit Label(core::Component* owner);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  Alignment GetAlignment() const { return alignment_; }
  void SetAlignment(Alignment alignment);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wordWrap);
  // Whether '&' underlines the next letter (on by default).
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool show);

protected:
  CreateParams GetCreateParams() const override;
  void Paint(HDC dc, const RECT& client) override;
  void CaptionChanged() override;
  void FontChanged() override;

private:
  UINT TextFlags() const;
  void AdjustSize();

  bool autoSize_ = true;
  Alignment alignment_ = Alignment::Left;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
};

}  // namespace gui
