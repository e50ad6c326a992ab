#pragma once
// The inside of a picture button: the picture left of the caption, both
// centred as one block, shifted by a pixel while pressed.
#include <windows.h>

#include <string>

#include "gui/Bitmap.h"

namespace gui::detail {

void DrawButtonFace(HDC dc, const RECT& area, const Glyph& glyph, const std::wstring& caption,
                    HFONT font, COLORREF textColor, bool enabled, bool pressed);

}  // namespace gui::detail
