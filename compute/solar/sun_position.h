// The site, civil time and sun sample of the solar analysis, and the low-precision solar
// ephemeris that every compute back end reproduces.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

namespace compute {
class ComputeScheduler;
}  // namespace compute

struct CivilTime {
  std::int32_t year = 2026;
  std::int32_t month = 1;  // 1 to 12
  std::int32_t day = 1;    // 1 to 31
  std::int32_t hour = 12;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  double utcOffsetHours = 9.0;  // east of Greenwich positive

  // Moves the time forward by ten minutes, carrying into the day, month and year.
  void advanceTenMinutes();
  // The time moved by whole minutes (either way) through the Gregorian calendar; seconds and
  // offset stay. Unchanged when this time is invalid or the result leaves the years 1600..9999.
  CivilTime addMinutes(std::int64_t minutes) const;
  // A Gregorian date of the years 1600 to 9999, a time of day without leap seconds and a
  // finite UTC offset within -14 to 14 hours.
  bool isValid() const;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Where the sun stands: a unit direction with z up and x, y in drawing axes, the azimuth in
// degrees clockwise from north in [0, 360) and the elevation in degrees (negative at night).
struct SunSample {
  double directionX = 0.0;
  double directionY = 0.0;
  double directionZ = 0.0;
  double azimuth = 0.0;
  double elevation = 0.0;
};

struct SolarSettings {
  double latitude = 37.5665;   // degrees, north positive
  double longitude = 126.978;  // degrees, east positive
  double northOffset = 0.0;    // degrees the drawing's north is turned from the y axis
  CivilTime time;

  // The sun at the set time: from the solar cache, else through the scheduler's back ends, else
  // the CPU formula. Cached per scheduler generation.
  SunSample sunSample(compute::ComputeScheduler& scheduler) const;
  // 144 samples ten minutes apart from start, computed on the CPU and cached.
  std::vector<SunSample> sunPath(CivilTime start) const;
};

namespace compute {

struct SunDirectionInput {
  double daysSinceJ2000 = 0.0;  // universal time
  double latitude = 0.0;
  double longitude = 0.0;
  double northOffset = 0.0;
};

}  // namespace compute

// The Gregorian calendar the date pickers offer.
inline constexpr int kFirstCalendarYear = 1600;
inline constexpr int kLastCalendarYear = 9999;

// The length of a month; 0 outside months 1 to 12 and years 1600 to 9999.
int daysInMonth(int year, int month);

// Days since J2000.0 (Julian day minus 2451545.0) of a civil time, in universal time.
double julianDay(const CivilTime& time);

// The sun's direction for one site and instant; pure and deterministic.
SunSample computeSunPosition(const compute::SunDirectionInput& input);

}  // namespace kv
