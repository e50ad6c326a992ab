#pragma once
// A bitmap the library owns (freed with it), and a button picture made of
// one bitmap holding NumGlyphs images of equal width side by side: the
// first for the normal state, the second (when there) for the disabled one.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "gui/Export.h"
#include "gui/GdiObject.h"

namespace gui {

class GUI_API Bitmap {
public:
  Bitmap() = default;
  // Takes over a bitmap handle (for example from LoadImage).
  explicit Bitmap(HBITMAP handle);
  // A bitmap from pixels given row by row from the top, as 0x00RRGGBB.
  static Bitmap FromPixels(int width, int height, const std::vector<uint32_t>& pixels);
  static Bitmap FromResource(HINSTANCE module, int id);

  HBITMAP Handle() const { return bitmap_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return !bitmap_; }

private:
  UniqueBitmap bitmap_;
  int width_ = 0, height_ = 0;
};

class GUI_API Glyph {
public:
  Glyph() = default;
  Glyph(Bitmap bitmap, int numGlyphs);

  bool Empty() const { return bitmap_.Empty(); }
  int NumGlyphs() const { return numGlyphs_; }
  int Width() const { return numGlyphs_ ? bitmap_.Width() / numGlyphs_ : 0; }
  int Height() const { return bitmap_.Height(); }
  const Bitmap& Image() const { return bitmap_; }
  // Draws the image for the state; the bottom-left pixel's colour is
  // transparent. Without a disabled image the normal one is drawn greyed.
  void Draw(HDC dc, int x, int y, bool enabled) const;

private:
  Bitmap bitmap_;
  int numGlyphs_ = 0;
};

}  // namespace gui
