/*
 * Computes the bar's colour as plain values: nothing is remembered between calls, and each new
 * colour is built from the one passed in.
 */
#include "BarColour.h"

#include <algorithm>

namespace module {

std::optional<double> ColourStep(int32_t count) {
  const double half = count / 2.0;
  if (half == 0) return std::nullopt;
  // A count of 10 gives 255 / 5 = 51 per item.
  return 255.0 / half;
}

BarComponents NextColour(BarComponents colour, double step, int32_t progress, int32_t maxValue) {
  const double ratio = static_cast<double>(progress) / static_cast<double>(maxValue);
  // At 5 of 10 red still rises; at 6 green falls instead.
  if (ratio > 0.5) colour.green = std::max(colour.green - step, 0.0);
  else colour.red = std::min(colour.red + step, 255.0);
  return colour;
}

uint32_t PackColour(BarComponents colour, uint8_t blue) {
  const auto red = static_cast<uint32_t>(static_cast<int>(colour.red)) & 0xFF;
  const auto green = static_cast<uint32_t>(static_cast<int>(colour.green)) & 0xFF;
  return red | green << 8 | static_cast<uint32_t>(blue) << 16;
}

}  // namespace module
