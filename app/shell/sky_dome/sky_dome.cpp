#include "app/shell/sky_dome/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kv::ui {
namespace {

// Distances closer than this count as equal.
inline constexpr double kDistanceTie = 1e-9;

}  // namespace

std::optional<Vec2> skyDomePoint(const SunSample& sun, double centreX, double centreY,
                                 double radius) {
  if (!std::isfinite(sun.azimuth) || !std::isfinite(sun.elevation) || sun.elevation < 0.0)
    return std::nullopt;
  const double r = radius * std::clamp((90.0 - sun.elevation) / 90.0, 0.0, 1.0);
  const double azimuth = sun.azimuth * std::numbers::pi / 180.0;
  return Vec2{centreX + std::sin(azimuth) * r, centreY - std::cos(azimuth) * r};
}

SunPathPick::SunPathPick(const SolarSettings& site, Vec2 target, Vec2 domeCentre, double domeRadius)
    : site_(site),
      target_(target),
      centre_(domeCentre),
      radius_(domeRadius),
      referenceMinute_(site.time.hour * 60 + site.time.minute) {}

void SunPathPick::consider(int minute) {
  minute = std::clamp(minute, 0, kMinutesPerDay - 1);
  CivilTime time = site_.time;
  time.hour = minute / 60;
  time.minute = minute % 60;
  time.second = 0;
  const SunSample sun =
      computeSunPosition({julianDay(time), site_.latitude, site_.longitude, site_.northOffset});
  const std::optional<Vec2> point = skyDomePoint(sun, centre_.x, centre_.y, radius_);
  if (!point) return;
  const double dx = point->x - target_.x;
  const double dy = point->y - target_.y;
  const double distance = dx * dx + dy * dy;
  if (!bestMinute_ || distance < bestDistance_ - kDistanceTie) {
    bestMinute_ = minute;
    bestDistance_ = distance;
    return;
  }
  const bool tie = std::abs(distance - bestDistance_) <= kDistanceTie;
  if (tie && std::abs(minute - referenceMinute_) < std::abs(*bestMinute_ - referenceMinute_)) {
    bestMinute_ = minute;
    bestDistance_ = distance;
  }
}

}  // namespace kv::ui
