#pragma once
// A frame with a caption on its top edge around other controls; aligned
// children share the area inside the frame, below the caption.
#include "gui/Export.h"
#include "gui/WinControl.h"

namespace gui {

class GUI_API GroupBox : public WinControl {
public:
  explicit GroupBox(core::Component* owner);

protected:
  CreateParams GetCreateParams() const override;
  RECT AlignRect() override;
  void Paint(HDC dc, const RECT& client) override;
  void CaptionChanged() override;
  // Height of a line of the caption's font.
  int TextHeight();
};

}  // namespace gui
