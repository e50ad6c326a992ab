/*
 * Turns a font description into a GDI font scaled to the screen.
 */
#include "gui/Font.h"

#include "core/Win32Check.h"

namespace gui {

UniqueFont CreateFontHandle(const Font& font) {
  WindowDC screen(nullptr);
  LOGFONTW lf{};
  // Negative means character height, not cell height: 8 points at 96 dpi give -11.
  lf.lfHeight = -MulDiv(font.size, GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(lf.lfFaceName, font.name.c_str(), LF_FACESIZE);
  return UniqueFont(core::CheckWin32(CreateFontIndirectW(&lf), L"CreateFontIndirect"));
}

}  // namespace gui
