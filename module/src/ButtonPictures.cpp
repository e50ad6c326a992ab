#include "ButtonPictures.h"

#include <windows.h>

#include <functional>

#include "core/Exception.h"
#include "gui/GdiObject.h"

namespace module {

namespace {

constexpr int kSize = 16;

// The colours a picture is drawn with; the greyed twin gets grey tones.
struct Palette {
  COLORREF ink, paper, accent, accent2;
};

const Palette kNormal{RGB(0, 0, 0), RGB(255, 255, 255), RGB(192, 0, 0), RGB(0, 160, 0)};
const Palette kGreyed{RGB(128, 128, 128), RGB(212, 208, 200), RGB(160, 160, 160),
                      RGB(160, 160, 160)};

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  gui::UniqueBrush brush(CreateSolidBrush(c));
  FillRect(dc, &rc, brush.get());
}

void Frame(HDC dc, int l, int t, int r, int b, COLORREF c) {
  Fill(dc, l, t, r, t + 1, c);
  Fill(dc, l, b - 1, r, b, c);
  Fill(dc, l, t, l + 1, b, c);
  Fill(dc, r - 1, t, r, b, c);
}

void DrawCalendar(HDC dc, int x, const Palette& p) {
  Fill(dc, x + 1, 2, x + 15, 15, p.paper);
  Fill(dc, x + 1, 2, x + 15, 5, p.accent);
  Frame(dc, x + 1, 2, x + 15, 15, p.ink);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      Fill(dc, x + 3 + col * 3, 7 + row * 2, x + 5 + col * 3, 8 + row * 2, p.ink);
  Fill(dc, x + 4, 1, x + 5, 4, p.ink);
  Fill(dc, x + 11, 1, x + 12, 4, p.ink);
}

void DrawProcess(HDC dc, int x, const Palette& p) {
  Fill(dc, x + 2, 1, x + 11, 15, p.paper);
  Frame(dc, x + 2, 1, x + 11, 15, p.ink);
  for (int line = 0; line < 4; ++line) Fill(dc, x + 4, 4 + line * 2, x + 9, 5 + line * 2, p.ink);
  // Arrow to the right: the documents go to their place.
  Fill(dc, x + 8, 9, x + 13, 12, p.accent2);
  for (int i = 0; i < 3; ++i) Fill(dc, x + 12 + i, 7 + i, x + 13 + i, 14 - i, p.accent2);
}

// Draws the normal image and its greyed twin into one bitmap, on the button
// face colour, which the button shows as its background.
gui::UniqueBitmap TwoImages(const std::function<void(HDC, int, const Palette&)>& draw) {
  gui::WindowDC screen(nullptr);
  gui::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), 2 * kSize, kSize));
  if (!bitmap) throw core::EWin32Error(L"No se pudo crear la imagen del botón");
  gui::MemoryDC dc(screen.get());
  {
    gui::ScopedSelectObject select(dc.get(), bitmap.get());
    Fill(dc.get(), 0, 0, 2 * kSize, kSize, GetSysColor(COLOR_BTNFACE));
    draw(dc.get(), 0, kNormal);
    draw(dc.get(), kSize, kGreyed);
  }
  return bitmap;
}

}  // namespace

gui::Bitmap CalendarPicture() { return gui::Bitmap(TwoImages(DrawCalendar).release()); }
gui::Bitmap ProcessPicture() { return gui::Bitmap(TwoImages(DrawProcess).release()); }

}  // namespace module
