// The Solar panel's sun path for one day and site: 144 points ten minutes apart on the sky dome,
// kept by the renderer so that dragging the time of day never recomputes it.
#pragma once

#include <array>
#include <cstdint>

namespace kv::ui {

inline constexpr std::size_t kSunPathPoints = 144;

struct SunPathPoint {
  double x = 0.0;        // in dome radii, east right
  double y = 0.0;        // in dome radii, north up (negative y)
  bool visible = false;  // the sun is above the horizon
};

struct SunPathCache {
  std::array<SunPathPoint, kSunPathPoints> points{};
  // The day and site the points belong to; the time of day is not part of it.
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  double utcOffsetHours = 0.0;
  double latitude = 0.0;
  double longitude = 0.0;
  double northOffset = 0.0;
  bool valid = false;
  std::uint64_t rebuilds = 0;
};

}  // namespace kv::ui
