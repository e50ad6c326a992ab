#pragma once
// A button that takes no focus, drawn by the library: flat (an edge only
// under the mouse) or raised, with a picture left of its caption. The
// picture may hold a greyed twin, shown while the button is disabled.
#include "gui/Bitmap.h"
#include "gui/Control.h"
#include "gui/Export.h"

namespace gui {

class GUI_API SpeedButton : public Control {
public:
  explicit SpeedButton(core::Component* owner);

  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  const Glyph& GetGlyph() const { return glyph_; }
  int NumGlyphs() const { return glyph_.NumGlyphs(); }
  // One bitmap with numGlyphs images side by side: normal, then greyed.
  void SetGlyph(Bitmap bitmap, int numGlyphs = 1);
  void SetGlyph(Glyph glyph);
  bool HandlesAccelerator(wchar_t key) const override;

protected:
  CreateParams GetCreateParams() const override;
  void Paint(HDC dc, const RECT& client) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
  void SetHot(bool hot);

  Glyph glyph_;
  bool flat_ = false;
  bool hot_ = false;      // the mouse is over it
  bool pressed_ = false;  // the left button went down on it
  bool tracking_ = false;
};

}  // namespace gui
