/*
 * Maps sun positions to points on a flat dome, and a dragged point back to a time of day. The way
 * back is a search: it samples minutes of the site's date, projects each sun with the same
 * skyDomePoint that the forward way uses, and keeps the nearest. A coarse and a fine pass share
 * one SunPathPick, so the best minute so far carries over between them.
 */
#include "app/shell/sky_dome/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "compute/solar/sun_command_text.h"

namespace kv::ui {
namespace {

// Distances closer than this count as equal.
inline constexpr double kDistanceTie = 1e-9;
// How far beyond the rim a dragged point still picks a time.
inline constexpr double kDomePickMargin = 10.0;
inline constexpr int kCoarseMinuteStep = 5;
inline constexpr double kTwilightBand = 12.0;

}  // namespace

std::optional<Vec2> skyDomePoint(const SunSample& sun, double centreX, double centreY,
                                 double radius) {
  if (!std::isfinite(sun.azimuth) || !std::isfinite(sun.elevation) || sun.elevation < 0.0)
    return std::nullopt;
  // The distance from the centre falls linearly with elevation: 90 degrees gives 0, 45 half the
  // radius, 0 the rim.
  const double r = radius * std::clamp((90.0 - sun.elevation) / 90.0, 0.0, 1.0);
  const double azimuth = sun.azimuth * std::numbers::pi / 180.0;
  // North subtracts from y because y grows downwards: azimuth 0 lies above the centre, 90 to its
  // right.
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
  // Left squared, since only the order matters; kDistanceTie therefore applies to squared
  // distances.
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

std::optional<std::string> sunTimeFromDomePoint(const SolarSettings& site, Vec2 point,
                                                Vec2 domeCentre, double domeRadius) {
  // Written as a negation so that a NaN radius is refused too.
  if (!(domeRadius > 0.0) || !std::isfinite(point.x) || !std::isfinite(point.y))
    return std::nullopt;
  if (std::hypot(point.x - domeCentre.x, point.y - domeCentre.y) > domeRadius + kDomePickMargin)
    return std::nullopt;
  SunPathPick pick(site, point, domeCentre, domeRadius);
  for (int minute = 0; minute < kMinutesPerDay; minute += kCoarseMinuteStep)
    pick.consider(minute);
  // The coarse loop ends at 1435, so the day's last minute is tried separately.
  pick.consider(kMinutesPerDay - 1);
  const std::optional<int> coarse = pick.bestMinute();
  if (!coarse) return std::nullopt;
  // A best of 600 is refined over 595 to 605; near midnight the window is cut at the day's ends.
  const int last = std::min(kMinutesPerDay - 1, *coarse + kCoarseMinuteStep);
  for (int minute = std::max(0, *coarse - kCoarseMinuteStep); minute <= last; ++minute)
    pick.consider(minute);
  CivilTime time = site.time;
  time.hour = *pick.bestMinute() / 60;
  time.minute = *pick.bestMinute() % 60;
  time.second = 0;
  return formatSunTimeCommand(time);
}

double sunHorizonFade(double elevation) {
  // The negated test also gives 0 for a NaN elevation.
  if (!(std::abs(elevation) < kTwilightBand)) return 0.0;
  const double u = std::clamp(1.0 - std::abs(elevation) / kTwilightBand, 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

}  // namespace kv::ui
