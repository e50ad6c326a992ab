/*
 * Reads single pixels of a window and writes windows or screen regions to 24-bit BMP files. Both
 * save functions choose a device context and a rectangle, then hand them to SaveArea, which copies
 * the pixels into a memory bitmap and writes that out. Device contexts, the bitmap and the file
 * sit in unique_ptr with small deleters, so a throw releases them too.
 */
#include "testsupport/Pixels.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

// GetDC and GetWindowDC pair with ReleaseDC and the same window, while CreateCompatibleDC pairs
// with DeleteDC, hence two deleters.
struct DcRelease {
  HWND hwnd;
  void operator()(HDC dc) const { ReleaseDC(hwnd, dc); }
};
struct DcDelete {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ObjectDelete {
  void operator()(HGDIOBJ o) const { DeleteObject(o); }
};
struct FileClose {
  void operator()(FILE* f) const { fclose(f); }
};

}  // namespace

COLORREF PixelAt(HWND hwnd, int x, int y) {
  UpdateWindow(hwnd);
  std::unique_ptr<HDC__, DcRelease> dc(GetDC(hwnd), DcRelease{hwnd});
  return GetPixel(dc.get(), x, y);
}

namespace {

// Copies a rectangle of a device context into a 24-bit BMP file.
void SaveArea(HDC source, int x, int y, int width, int height, const std::wstring& path) {
  if (width <= 0 || height <= 0) throw std::runtime_error("window without area");
  std::unique_ptr<HDC__, DcDelete> memory(CreateCompatibleDC(source));

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  std::unique_ptr<void, ObjectDelete> bitmap(
      CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) throw std::runtime_error("CreateDIBSection failed");
  HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, width, height, source, x, y, SRCCOPY);
  // The bitmap is destroyed before the memory DC, and DeleteObject fails on a bitmap still
  // selected into one.
  SelectObject(memory.get(), old);

  // Rows are padded to four bytes: width 5 gives 15 + 3 = 18, masked down to 16.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageSize = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageSize;
  info.bmiHeader.biSizeImage = imageSize;
  std::unique_ptr<FILE, FileClose> out(_wfopen(path.c_str(), L"wb"));
  if (!out) throw std::runtime_error("cannot write the screenshot file");
  fwrite(&file, sizeof file, 1, out.get());
  fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out.get());
  fwrite(bits, 1, imageSize, out.get());
}

}  // namespace

void SaveScreenshot(HWND hwnd, const std::wstring& path) {
  // Repaints frame and children before returning, so the copy does not catch stale content.
  RedrawWindow(hwnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  RECT r;
  GetWindowRect(hwnd, &r);
  std::unique_ptr<HDC__, DcRelease> window(GetWindowDC(hwnd), DcRelease{hwnd});
  SaveArea(window.get(), 0, 0, r.right - r.left, r.bottom - r.top, path);
}

// Copies from the screen itself, so windows overlapping this one appear too.
void SaveScreenArea(HWND hwnd, const std::wstring& path) {
  RECT r;
  GetWindowRect(hwnd, &r);
  std::unique_ptr<HDC__, DcRelease> screen(GetDC(nullptr), DcRelease{nullptr});
  SaveArea(screen.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, path);
}

}  // namespace testsupport
