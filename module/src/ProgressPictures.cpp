#include "ProgressPictures.h"

#include <cstdint>
#include <vector>

namespace module {

namespace {

constexpr int kSize = 16;
// Background of both images; the button takes the bottom-left pixel's colour
// as transparent, so no shape may touch that corner.
constexpr uint32_t kBackground = 0xFF00FF;

// Colours (0xRRGGBB) of one image; the greyed twin draws the same shapes in greys.
struct Palette {
  uint32_t ink, paper, main, accent;
};

constexpr Palette kNormal{0x000000, 0xFFFFFF, 0xC80000, 0x008000};
constexpr Palette kGreyed{0x808080, 0xE0E0E0, 0xA0A0A0, 0xB0B0B0};

// Two images side by side, drawn with filled rectangles.
class Canvas {
public:
  Canvas() : pixels_(2 * kSize * kSize, kBackground) {}

  // Rectangle [left, right) x [top, bottom) of the image that starts at column x.
  void Fill(int x, int left, int top, int right, int bottom, uint32_t colour) {
    for (int row = top; row < bottom; ++row)
      for (int col = x + left; col < x + right; ++col) pixels_[row * 2 * kSize + col] = colour;
  }
  void Outline(int x, int left, int top, int right, int bottom, uint32_t colour) {
    Fill(x, left, top, right, top + 1, colour);
    Fill(x, left, bottom - 1, right, bottom, colour);
    Fill(x, left, top, left + 1, bottom, colour);
    Fill(x, right - 1, top, right, bottom, colour);
  }
  gui::Glyph ToGlyph() const {
    return gui::Glyph(gui::Bitmap::FromPixels(2 * kSize, kSize, pixels_), 2);
  }

private:
  std::vector<uint32_t> pixels_;
};

void DrawDetails(Canvas& c, int x, const Palette& p) {
  c.Fill(x, 2, 1, 11, 14, p.paper);
  c.Outline(x, 2, 1, 11, 14, p.ink);
  for (int line = 0; line < 4; ++line) c.Fill(x, 4, 3 + line * 2, 9, 4 + line * 2, p.ink);
  // The glass: a ring over the lower right corner of the page, then its handle.
  c.Outline(x, 7, 7, 13, 13, p.ink);
  c.Fill(x, 8, 8, 12, 12, p.paper);
  for (int i = 0; i < 3; ++i) c.Fill(x, 12 + i, 12 + i, 14 + i, 13 + i, p.ink);
}

void DrawStop(Canvas& c, int x, const Palette& p) {
  // An octagon made of three overlapping bars, crossed by a white bar.
  c.Fill(x, 5, 1, 11, 15, p.main);
  c.Fill(x, 1, 5, 15, 11, p.main);
  c.Fill(x, 3, 3, 13, 13, p.main);
  c.Fill(x, 4, 7, 12, 9, p.paper);
}

void DrawExit(Canvas& c, int x, const Palette& p) {
  c.Fill(x, 7, 1, 14, 15, p.ink);
  c.Fill(x, 8, 2, 13, 15, p.paper);
  c.Fill(x, 9, 8, 10, 9, p.ink);  // the knob
  // Arrow pointing left, out of the door.
  c.Fill(x, 3, 7, 10, 9, p.accent);
  for (int i = 0; i < 3; ++i) c.Fill(x, 1 + i, 7 - i, 2 + i, 9 + i, p.accent);
}

using DrawImage = void (*)(Canvas&, int, const Palette&);

gui::Glyph TwoImages(DrawImage draw) {
  Canvas canvas;
  draw(canvas, 0, kNormal);
  draw(canvas, kSize, kGreyed);
  return canvas.ToGlyph();
}

}  // namespace

gui::Glyph DetailsPicture() { return TwoImages(DrawDetails); }
gui::Glyph StopPicture() { return TwoImages(DrawStop); }
gui::Glyph ExitPicture() { return TwoImages(DrawExit); }

}  // namespace module
