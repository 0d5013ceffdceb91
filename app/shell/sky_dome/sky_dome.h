// The sun on the Solar panel's sky dome: the zenith at the centre, the horizon on the rim, north
// up; and the minute of the day whose sun lies nearest to a point the user drags on the dome.
#pragma once

#include <optional>
#include <string>

#include "compute/solar/sun_position.h"
#include "core/geometry/vec2.h"

namespace kv::ui {

// None for a sun below the horizon or without a finite position.
std::optional<Vec2> skyDomePoint(const SunSample& sun, double centreX, double centreY,
                                 double radius);

inline constexpr int kMinutesPerDay = 1440;

// Evaluates minutes of the site's date one by one and keeps the one whose sun lies nearest to
// the target; ties go to the minute nearer the time the site is set to.
class SunPathPick {
 public:
  SunPathPick(const SolarSettings& site, Vec2 target, Vec2 domeCentre, double domeRadius);

  // Clamped to 0..1439. A minute whose sun is below the horizon has no point and is skipped.
  void consider(int minute);
  std::optional<int> bestMinute() const { return bestMinute_; }

 private:
  SolarSettings site_;
  Vec2 target_;
  Vec2 centre_;
  double radius_ = 0.0;
  int referenceMinute_ = 0;
  std::optional<int> bestMinute_;
  double bestDistance_ = 0.0;
};

// The SUNTIME line of the site's date and offset whose sun lies nearest to a point dragged on
// the dome: every fifth minute first, then each minute around the best. None when the point
// lies over 10 beyond the rim, the radius is not positive, or the sun never rises that day.
std::optional<std::string> sunTimeFromDomePoint(const SolarSettings& site, Vec2 point,
                                                Vec2 domeCentre, double domeRadius);

// How strongly the chrome takes the twilight tint at a sun elevation (degrees): 1 on the
// horizon, easing (smoothstep) to 0 at 12 degrees above or below it.
double sunHorizonFade(double elevation);

}  // namespace kv::ui
