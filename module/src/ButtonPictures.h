#pragma once
// Pictures of the generation form's buttons, drawn in code: each bitmap holds
// two images side by side, the normal one and its greyed twin for the
// disabled state.
#include "gui/Bitmap.h"

namespace module {

// Calendar page, for the two date buttons (16 x 16 each image).
gui::Bitmap CalendarPicture();
// Document with a green arrow, for "Procesar Integración".
gui::Bitmap ProcessPicture();

}  // namespace module
