#pragma once
// A font as controls describe it: face name, size in points, weight and
// colour of the text.
#include <windows.h>

#include <string>

#include "gui/Export.h"
#include "gui/GdiObject.h"

namespace gui {

struct Font {
  std::wstring name = L"Tahoma";
  int size = 8;  // points
  bool bold = false;
  COLORREF color = 0;

  bool operator==(const Font&) const = default;
};

// A GDI font for the screen's resolution.
GUI_API UniqueFont CreateFontHandle(const Font& font);

}  // namespace gui
