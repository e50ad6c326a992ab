/*
 * Wraps GDI bitmaps made from pixels or resources, and draws one image out of a strip of them with
 * its background left transparent. Failed system calls throw before a Bitmap is made.
 */
#include "gui/Bitmap.h"

#include <algorithm>

#include "core/Exception.h"
#include "core/Win32Check.h"

namespace gui {

Bitmap::Bitmap(HBITMAP handle) : bitmap_(handle) {
  BITMAP info{};
  if (handle && GetObjectW(handle, sizeof info, &info)) {
    width_ = info.bmWidth;
    height_ = info.bmHeight;
  }
}

Bitmap Bitmap::FromPixels(int width, int height, const std::vector<uint32_t>& pixels) {
  // The cast comes before the multiplication, so the product is computed in size_t and not in int.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
    throw core::Exception(L"Dimensiones de imagen no válidas");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = core::CheckWin32(
      CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), L"CreateDIBSection");
  // Rows of 32-bit pixels need no padding, so the whole vector copies as one block.
  std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
  return Bitmap(handle);
}

Bitmap Bitmap::FromResource(HINSTANCE module, int id) {
  HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  return Bitmap(static_cast<HBITMAP>(core::CheckWin32(image, L"LoadImage")));
}

Glyph::Glyph(Bitmap bitmap, int numGlyphs)
    : bitmap_(std::move(bitmap)), numGlyphs_(std::max(numGlyphs, 1)) {}

void Glyph::Draw(HDC dc, int x, int y, bool enabled) const {
  if (Empty()) return;
  MemoryDC source(dc);
  // Declared after the memory context, so it is destroyed first and the bitmap is deselected
  // before DeleteDC.
  ScopedSelectObject select(source.get(), bitmap_.Handle());
  const int w = Width(), h = Height();
  const int index = !enabled && numGlyphs_ >= 2 ? 1 : 0;
  // The bottom left pixel of the chosen image gives the transparent colour: with 16 x 16 images
  // and index 1 that is pixel (16, 15).
  COLORREF transparent = GetPixel(source.get(), index * w, h - 1);
  if (enabled || numGlyphs_ >= 2) {
    TransparentBlt(dc, x, y, w, h, source.get(), index * w, 0, w, h, transparent);
    return;
  }
  // No disabled image: draw the shape of the normal one in grey.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if (GetPixel(source.get(), col, row) != transparent)
        SetPixel(dc, x + col, y + row, GetSysColor(COLOR_GRAYTEXT));
}

}  // namespace gui
