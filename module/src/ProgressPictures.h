#pragma once
// Pictures of the progress window's three buttons, drawn in code. Each holds
// two 16 x 16 images side by side: the normal one and its greyed twin, which
// the button shows while it is disabled.
#include "gui/Bitmap.h"

namespace module {

// Magnifying glass over a page, for "&Ver Detalles".
gui::Glyph DetailsPicture();
// Red stop sign with a white bar, for "Detener Proceso".
gui::Glyph StopPicture();
// Open door with an arrow leaving it, for "&Salir".
gui::Glyph ExitPicture();

}  // namespace module
