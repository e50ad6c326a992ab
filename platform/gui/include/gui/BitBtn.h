#pragma once
// A push button that may show a picture left of its caption.
#include "gui/Bitmap.h"
#include "gui/Button.h"
#include "gui/Export.h"

namespace gui {

class GUI_API BitBtn : public Button {
public:
  explicit BitBtn(core::Component* owner);

  const Glyph& GetGlyph() const { return glyph_; }
  void SetGlyph(Bitmap bitmap, int numGlyphs = 1);
  void SetGlyph(Glyph glyph);

protected:
  CreateParams GetCreateParams() const override;
  void DrawItemFromParent(DRAWITEMSTRUCT& item) override;

private:
  Glyph glyph_;
};

}  // namespace gui
