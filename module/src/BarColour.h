#pragma once
// The colour of the progress bar: lime at the start, red rising toward
// yellow while the bar is at most half full, then green falling toward red.
// One component moves per finished item. Pure logic, so it also builds
// natively.
#include <cstdint>
#include <optional>

namespace module {

struct BarComponents {
  double red = 0;    // kept between 0 and 255
  double green = 0;  // kept between 0 and 255
};

// The colour of a new run.
inline constexpr BarComponents kStartColour{0, 255};

// How much one component moves per item: 255 / (count / 2) in floating
// point; nothing for a count of 0, where that division has no value.
std::optional<double> ColourStep(int32_t count);

// The colour after one more finished item, from the bar's progress and
// maximum as the bar holds them: red rises while progress / maximum is at
// most one half, green falls once it is more.
BarComponents NextColour(BarComponents colour, double step, int32_t progress, int32_t maxValue);

// Components truncated toward zero and packed as Windows colours are: red in
// the lowest byte, then green, then blue.
uint32_t PackColour(BarComponents colour, uint8_t blue = 0);

}  // namespace module
