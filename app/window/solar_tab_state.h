// The Solar tab of the right panel: the sun it shows, the drag on its card and its month
// calendar.
#pragma once

#include <cstdint>
#include <optional>

#include "compute/solar/sun_position.h"

namespace kv::ui {

// The Solar card's drag.
enum SolarDrag : int { kSolarDragNone = 0, kSolarDragSkyDome = 1, kSolarDragTimeSlider = 2 };

struct SolarTabState {
  // The sun at the runtime's solar site and time, sampled again when they change.
  std::optional<SunSample> solarTabSun;
  std::uint64_t solarTabSunRevision = 0;
  int solarDragMode = kSolarDragNone;
  // The month calendar and the month it shows.
  bool solarCalendarOpen = false;
  int solarCalendarYear = 0;
  int solarCalendarMonth = 0;
};

}  // namespace kv::ui
