/*
 * Turns a civil time and a site into the sun's direction, using Gregorian calendar arithmetic and
 * a short series ephemeris. julianDay removes the UTC offset and yields days since J2000.0, the
 * instant computeSunPosition takes as daysSinceJ2000. From there the sun's ecliptic longitude
 * becomes right ascension and declination, then altitude and azimuth at the site. Times are moved
 * in two ways: advanceTenMinutes carries month by month without checking its fields, while
 * addMinutes goes through a day count and returns invalid times unchanged. No state is kept
 * between calls.
 */
#include "compute/solar/sun_position.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kv {
namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

// fmod into [0, 360). A tiny negative angle raised by 360 rounds to exactly 360, which is the
// same direction as 0 and must not leave the half-open range.
double reduceDegrees(double degrees) {
  double reduced = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its first operand, so -30 stays -30 and needs one turn added to become
  // 330.
  if (reduced < 0.0) reduced += 360.0;
  return reduced >= 360.0 ? 0.0 : reduced;
}

bool isLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t monthLength(std::int64_t year, std::int64_t month) {
  static constexpr std::array<std::int64_t, 12> kLengths{31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};
  // advanceTenMinutes may pass a month that was never validated. Clamping keeps the index inside
  // the table, so month 0 counts as January and month 13 as December.
  const std::int64_t index = std::clamp<std::int64_t>(month, 1, 12) - 1;
  if (index == 1 && isLeapYear(year)) return 29;
  return kLengths[static_cast<std::size_t>(index)];
}

}  // namespace

int daysInMonth(int year, int month) {
  if (year < kFirstCalendarYear || year > kLastCalendarYear || month < 1 || month > 12) return 0;
  return static_cast<int>(monthLength(year, month));
}

// The fields are not validated and the year is not capped, so 9999-12-31 23:50 moves on into year
// 10000. Seconds and offset are left alone.
void CivilTime::advanceTenMinutes() {
  // 64-bit arithmetic, so no field value overflows while carrying.
  std::int64_t minutes = std::int64_t{minute} + 10 + 60 * std::int64_t{hour};
  std::int64_t newDay = day;
  // Only negative fields lead here. With hour 0 and minute -11 the sum is -1, so one day is
  // borrowed and 1439 remains, which is 23:59 of the day before.
  if (minutes < 0) {
    const std::int64_t days = (-minutes - 1) / 1440 + 1;
    newDay -= days;
    minutes += days * 1440;
  } else if (minutes >= 1440) {
    newDay += minutes / 1440;
    minutes %= 1440;
  }
  hour = static_cast<std::int32_t>(minutes / 60);
  minute = static_cast<std::int32_t>(minutes % 60);

  std::int64_t newMonth = month;
  std::int64_t newYear = year;
  // From December 31, 23:55 the sum is 1445 minutes, so the day becomes 32 and the time 00:05.
  // Taking off December's 31 days leaves day 1, and month 13 wraps to January of the next year.
  while (newDay > monthLength(newYear, newMonth)) {
    newDay -= monthLength(newYear, newMonth);
    if (++newMonth > 12) {
      newMonth = 1;
      ++newYear;
    }
  }
  // Here the month steps back first, because the days to add are those of the month being entered:
  // March 0 becomes the last day of February.
  while (newDay < 1) {
    if (--newMonth < 1) {
      newMonth = 12;
      --newYear;
    }
    newDay += monthLength(newYear, newMonth);
  }
  day = static_cast<std::int32_t>(newDay);
  month = static_cast<std::int32_t>(newMonth);
  year = static_cast<std::int32_t>(newYear);
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // January and February count as the end of the previous year, which puts the leap day last,
  // where it cannot shift the days of other months.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // The months run from March as 0, and (153 * month + 2) / 5 gives the days before each: 0 for
  // March, 31 for April, 61 for May.
  const std::int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
  z += 719468;
  // Integer division truncates towards zero, so a negative day count is lowered by 146096 first to
  // round the era down. The day within the era then stays in 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  d = dayOfYear - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yearOfEra + era * 400 + (m <= 2);
}

}  // namespace

CivilTime CivilTime::addMinutes(std::int64_t minutes) const {
  // Beyond this many minutes every result leaves the calendar's years anyway.
  constexpr std::int64_t kMinuteSpan = std::int64_t{9000} * 366 * 1440;
  if (!isValid() || minutes > kMinuteSpan || minutes < -kMinuteSpan) return *this;
  const std::int64_t total = std::int64_t{hour} * 60 + minute + minutes;
  // Rounds down for negative totals too: -1 gives day shift -1 and minute 1439, while -1440 gives
  // -1 and minute 0.
  const std::int64_t dayShift = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
  const std::int64_t minuteOfDay = total - dayShift * 1440;
  std::int64_t y = 0, m = 0, d = 0;
  civilFromDays(daysFromCivil(year, month, day) + dayShift, y, m, d);
  if (y < kFirstCalendarYear || y > kLastCalendarYear) return *this;
  CivilTime moved = *this;
  moved.year = static_cast<std::int32_t>(y);
  moved.month = static_cast<std::int32_t>(m);
  moved.day = static_cast<std::int32_t>(d);
  moved.hour = static_cast<std::int32_t>(minuteOfDay / 60);
  moved.minute = static_cast<std::int32_t>(minuteOfDay % 60);
  return moved;
}

bool CivilTime::isValid() const {
  // These bounds repeat kFirstCalendarYear and kLastCalendarYear, which daysInMonth and addMinutes
  // use, so they have to change together.
  if (year < 1600 || year > 9999) return false;
  if (month < 1 || month > 12) return false;
  if (day < 1 || day > daysInMonth(year, month)) return false;
  // Compared unsigned, so a negative field is as far out of range as a large one.
  if (static_cast<std::uint32_t>(hour) > 23 || static_cast<std::uint32_t>(minute) > 59 ||
      static_cast<std::uint32_t>(second) > 59) {
    return false;
  }
  return std::isfinite(utcOffsetHours) && utcOffsetHours >= -14.0 && utcOffsetHours <= 14.0;
}

double julianDay(const CivilTime& time) {
  std::int64_t y = time.year;
  std::int64_t m = time.month;
  // January and February are taken as months 13 and 14 of the year before, so that the leap day
  // falls at the end of the counted year.
  if (m == 1 || m == 2) {
    y -= 1;
    m += 12;
  }
  const std::int64_t a = y / 100;
  const std::int64_t b = 2 - a + a / 4;
  // The offset is subtracted to reach universal time. The fraction may fall below 0 or pass 1,
  // which simply moves the sum into the neighbouring day: 08:00 at +9 gives -1/24.
  const double dayFraction =
      (time.hour - time.utcOffsetHours + time.minute / 60.0 + time.second / 3600.0) / 24.0;
  // The factor 30.6001 instead of 30.6 keeps a product such as 30.6 times 5 from rounding just
  // under 153 and losing a day. For 2000-01-01 12:00 UTC the terms are 2452653 + 428 + 1 + 0.5 -
  // 13 - 1524.5 = 2451545, so the result is 0.
  const double jd = std::floor(365.25 * static_cast<double>(y + 4716)) +
                    std::floor(30.6001 * static_cast<double>(m + 1)) + time.day + dayFraction +
                    static_cast<double>(b) - 1524.5;
  return jd - 2451545.0;
}

SunSample computeSunPosition(const compute::SunDirectionInput& input) {
  const double n = input.daysSinceJ2000;
  const double meanLongitude = reduceDegrees(280.46 + 0.9856474 * n) * kDegreesToRadians;
  const double meanAnomaly = reduceDegrees(357.528 + 0.9856003 * n) * kDegreesToRadians;
  const double eclipticLongitude = meanLongitude +
                                   1.915 * kDegreesToRadians * std::sin(meanAnomaly) +
                                   0.020 * kDegreesToRadians * std::sin(2.0 * meanAnomaly);
  const double obliquity = (23.439 - 0.0000004 * n) * kDegreesToRadians;

  // atan2 keeps the quadrant of the ecliptic longitude, which a plain arctangent of the quotient
  // would lose.
  const double rightAscension =
      std::atan2(std::cos(obliquity) * std::sin(eclipticLongitude), std::cos(eclipticLongitude));
  const double declination = std::asin(std::sin(obliquity) * std::sin(eclipticLongitude));
  const double sidereal = reduceDegrees(280.46061837 + 360.98564736629 * n) * kDegreesToRadians;
  const double hourAngle = std::remainder(
      sidereal + input.longitude * kDegreesToRadians - rightAscension, 2.0 * std::numbers::pi);

  const double latitude = input.latitude * kDegreesToRadians;
  // Rounding can push the sum slightly past 1 when the sun is overhead, and asin would then return
  // NaN.
  const double sinAltitude =
      std::clamp(std::cos(declination) * std::cos(latitude) * std::cos(hourAngle) +
                     std::sin(declination) * std::sin(latitude),
                 -1.0, 1.0);
  const double altitude = std::asin(sinAltitude);
  // Before noon the hour angle is negative, so the first argument is positive and the azimuth
  // points east. Subtracting the north offset measures the angle from the drawing's y axis, so the
  // direction and the reported azimuth both include the turn.
  const double azimuth =
      std::atan2(-std::sin(hourAngle), std::tan(declination) * std::cos(latitude) -
                                           std::sin(latitude) * std::cos(hourAngle)) -
      input.northOffset * kDegreesToRadians;

  SunSample sample;
  sample.directionX = std::sin(azimuth) * std::cos(altitude);
  sample.directionY = std::cos(azimuth) * std::cos(altitude);
  sample.directionZ = std::sin(altitude);
  sample.azimuth = reduceDegrees(azimuth / kDegreesToRadians);
  sample.elevation = altitude / kDegreesToRadians;
  return sample;
}

}  // namespace kv
