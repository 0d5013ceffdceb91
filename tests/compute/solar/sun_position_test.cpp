/*
 * Follows local civil time to a sun direction: julianDay turns a CivilTime and its UTC offset into
 * days since J2000, and computeSunPosition turns those days, a place and a north offset into
 * azimuth, elevation and a unit vector. The calendar arithmetic beneath is tested separately,
 * because its two ways of moving time treat odd input differently: advanceTenMinutes normalises
 * out-of-range fields, while addMinutes returns an invalid time unchanged. The text of the SUNTIME
 * and SUNLOCATION commands is checked as well.
 */
#include "compute/solar/sun_position.h"
#include "compute/solar/sun_command_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kv {
namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

// The UTC offset takes effect only through julianDay; the input itself carries no time zone.
compute::SunDirectionInput inputFor(const CivilTime& time, double latitude, double longitude,
                                    double northOffset = 0.0) {
  return {julianDay(time), latitude, longitude, northOffset};
}

// Day 0 is 2000-01-01 12:00 UTC. Noon at UTC+9 is 03:00 UTC, 0.375 of a day earlier, so 9497 days
// become 9496.625. The last check gives 2 because 29 February 2000 lies between the dates.
TEST(JulianDay, CountsDaysSinceJ2000InUniversalTime) {
  EXPECT_DOUBLE_EQ(julianDay(CivilTime{2000, 1, 1, 12, 0, 0, 0.0}), 0.0);
  EXPECT_DOUBLE_EQ(julianDay(CivilTime{2026, 1, 1, 12, 0, 0, 9.0}), 9496.625);
  // January and February count as months 13 and 14 of the year before.
  EXPECT_DOUBLE_EQ(julianDay(CivilTime{2000, 3, 1, 0, 0, 0, 0.0}) -
                       julianDay(CivilTime{2000, 2, 28, 0, 0, 0, 0.0}),
                   2.0);
}

TEST(CivilTime, AdvancingTenMinutesCarriesIntoDaysMonthsAndYears) {
  struct Case {
    CivilTime from;
    CivilTime to;
  };
  // Seconds and the UTC offset pass through unchanged, as 23:50:30 becoming 00:00:30 shows. Hour
  // -2 on 1 January means 22:00 the day before, and ten minutes more give 22:10 on 31 December.
  const Case cases[] = {
      {{2024, 2, 28, 23, 55, 0, 9.0}, {2024, 2, 29, 0, 5, 0, 9.0}},
      {{2023, 2, 28, 23, 55, 0, 9.0}, {2023, 3, 1, 0, 5, 0, 9.0}},
      {{2025, 12, 31, 23, 55, 0, 9.0}, {2026, 1, 1, 0, 5, 0, 9.0}},
      {{1900, 2, 28, 23, 50, 30, 0.0}, {1900, 3, 1, 0, 0, 30, 0.0}},  // not a leap year
      {{2000, 2, 28, 23, 50, 0, 0.0}, {2000, 2, 29, 0, 0, 0, 0.0}},   // a leap year
      {{2026, 1, 1, 10, 20, 0, 0.0}, {2026, 1, 1, 10, 30, 0, 0.0}},
      // Out-of-range fields are normalised: a day 0 goes back into the previous month.
      {{2026, 3, 0, 12, 0, 0, 0.0}, {2026, 2, 28, 12, 10, 0, 0.0}},
      {{2026, 1, 1, -2, 0, 0, 0.0}, {2025, 12, 31, 22, 10, 0, 0.0}},
  };
  for (const Case& c : cases) {
    CivilTime time = c.from;
    time.advanceTenMinutes();
    EXPECT_EQ(time, c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day;
  }
}

TEST(CivilTime, ExtremeFieldsDoNotOverflowWhileCarrying) {
  // 2147483647 is the largest signed 32-bit value, so adding 10 to the minute, or carrying hours
  // into the hour, overflows unless it is done in a wider type. Only the field ranges are checked,
  // not the date reached.
  CivilTime time{2026, 1, 1, 2147483647, 2147483647, 0, 0.0};
  time.advanceTenMinutes();
  EXPECT_GE(time.hour, 0);
  EXPECT_LT(time.hour, 24);
  EXPECT_GE(time.minute, 0);
  EXPECT_LT(time.minute, 60);
  EXPECT_GE(time.day, 1);
  EXPECT_LE(time.day, 31);
}

TEST(CivilTime, ValidityCoversCalendarClockAndOffset) {
  struct Case {
    const char* name;
    CivilTime time;
    bool valid;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Valid years run from 1600 to 9999 and offsets from -14 to 14, ends included. NaN needs its own
  // case because every ordered comparison with it is false, so a check that only looks for values
  // outside the range would let it pass.
  const Case cases[] = {
      {"default", {}, true},
      {"2000 is a leap year", {2000, 2, 29, 12, 0, 0, 9.0}, true},
      {"2100 is not", {2100, 2, 29, 12, 0, 0, 9.0}, false},
      {"2024 is", {2024, 2, 29, 0, 0, 0, 9.0}, true},
      {"2023 is not", {2023, 2, 29, 0, 0, 0, 9.0}, false},
      {"April has 30 days", {2026, 4, 31, 0, 0, 0, 9.0}, false},
      {"day 0", {2026, 1, 0, 0, 0, 0, 9.0}, false},
      {"month 13", {2026, 13, 1, 0, 0, 0, 9.0}, false},
      {"first year", {1600, 1, 1, 0, 0, 0, 9.0}, true},
      {"year 1599", {1599, 12, 31, 0, 0, 0, 9.0}, false},
      {"last minute", {9999, 12, 31, 23, 59, 59, -14.0}, true},
      {"year 10000", {10000, 1, 1, 0, 0, 0, 9.0}, false},
      {"hour 24", {2026, 1, 1, 24, 0, 0, 9.0}, false},
      {"minute -1", {2026, 1, 1, 12, -1, 0, 9.0}, false},
      {"second 60", {2026, 1, 1, 12, 0, 60, 9.0}, false},
      {"offset 14", {2026, 1, 1, 12, 0, 0, 14.0}, true},
      {"offset 14.5", {2026, 1, 1, 12, 0, 0, 14.5}, false},
      {"offset NaN", {2026, 1, 1, 12, 0, 0, nan}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.time.isValid(), c.valid) << c.name;
}

TEST(SunPosition, MatchesThePublishedReferenceExample) {
  // The solar position algorithm report's example: Golden, Colorado, 2003-10-17 12:30:30 at
  // UTC-7, topocentric azimuth 194.340241 and elevation before refraction 39.872046.
  const SunSample sample =
      computeSunPosition(inputFor(CivilTime{2003, 10, 17, 12, 30, 30, -7.0}, 39.742476, -105.1786));
  EXPECT_NEAR(sample.azimuth, 194.340241, 0.01);
  EXPECT_NEAR(sample.elevation, 39.872046, 0.01);
  const double length = std::hypot(sample.directionX, sample.directionY, sample.directionZ);
  // The vector and the angles belong to one result, so they must agree far more closely than the
  // 0.01 degree allowed against the reference.
  EXPECT_NEAR(length, 1.0, 1e-12);
  EXPECT_NEAR(sample.directionZ, std::sin(sample.elevation * kRadians), 1e-12);
}

TEST(SunPosition, DirectionFollowsAzimuthAndNorthOffset) {
  // Find an instant with the sun close to due east, then check the direction's axes.
  CivilTime time{2026, 3, 20, 5, 0, 0, 9.0};
  SunSample east;
  // Goes through at most one day in ten-minute steps. The break skips the advance, so time still
  // names the instant of east, and the turned sample below depends on that.
  for (int step = 0; step < 144; ++step, time.advanceTenMinutes()) {
    east = computeSunPosition(inputFor(time, 0.0, 126.978));
    if (east.elevation > 5.0) break;
  }
  ASSERT_GT(east.elevation, 0.0);
  const double e = east.elevation * kRadians;
  const double a = east.azimuth * kRadians;
  EXPECT_NEAR(east.directionX, std::sin(a) * std::cos(e), 1e-12);
  EXPECT_NEAR(east.directionY, std::cos(a) * std::cos(e), 1e-12);
  // Near the March equinox the sun seen from the equator rises almost due east and climbs nearly
  // straight up, so a few degrees above the horizon its azimuth is still close to 90.
  EXPECT_NEAR(east.azimuth, 90.0, 2.0);

  const SunSample turned = computeSunPosition(inputFor(time, 0.0, 126.978, 90.0));
  // The north offset is subtracted from the azimuth: a - 90 equals a + 270 modulo 360. Since sin(a
  // - 90) = -cos(a) and cos(a - 90) = sin(a), the new X is the old -Y and the new Y the old X.
  EXPECT_NEAR(turned.azimuth, std::fmod(east.azimuth + 270.0, 360.0), 1e-9);
  EXPECT_NEAR(turned.directionX, -east.directionY, 1e-12);
  EXPECT_NEAR(turned.directionY, east.directionX, 1e-12);
  EXPECT_DOUBLE_EQ(turned.elevation, east.elevation);
}

TEST(SunPosition, AzimuthStaysInHalfOpenRangeAndNightIsBelowTheHorizon) {
  CivilTime time{2026, 6, 21, 0, 0, 0, 9.0};
  bool sawNight = false;
  for (int step = 0; step < 144; ++step, time.advanceTenMinutes()) {
    const SunSample plain = computeSunPosition(inputFor(time, 37.5665, 126.978));
    EXPECT_GE(plain.azimuth, 0.0);
    EXPECT_LT(plain.azimuth, 360.0);
    // An offset a hair past the azimuth leaves a tiny negative angle, which fmod and + 360
    // would round to exactly 360.
    const SunSample justPast =
        computeSunPosition(inputFor(time, 37.5665, 126.978, plain.azimuth + 1e-14));
    EXPECT_GE(justPast.azimuth, 0.0);
    EXPECT_LT(justPast.azimuth, 360.0);
    // The angle may land just above 0 or just below 360, so the distance to north is measured both
    // ways round.
    EXPECT_LT(std::min(justPast.azimuth, 360.0 - justPast.azimuth), 1e-9);
    if (time.hour == 0) {
      EXPECT_LT(plain.elevation, 0.0);
      sawNight = true;
    }
  }
  // Guards the check above: without it the test would pass even if the loop never reached hour 0.
  EXPECT_TRUE(sawNight);
}

TEST(CivilTimeAddMinutes, CarriesThroughTheCalendarAndStaysWithinItsYears) {
  struct Case {
    const char* name;
    CivilTime from;
    std::int64_t minutes;
    CivilTime to;
  };
  // A result outside the years 1600 to 9999 returns the starting time instead of stopping at the
  // limit: 9999-12-31 23:00 plus a day stays 23:00. INT64_MAX would overflow if it were simply
  // added to a minute count. 2100 is divisible by 100 but not by 400, so 28 February is followed
  // by 1 March.
  const Case cases[] = {
      {"into a leap day", {2024, 2, 28, 23, 30, 15, 9.0}, 60, {2024, 2, 29, 0, 30, 15, 9.0}},
      {"a day back over a year",
       {2026, 1, 1, 0, 10, 0, -3.75},
       -1440,
       {2025, 12, 31, 0, 10, 0, -3.75}},
      {"one minute back over midnight", {2026, 3, 1, 0, 0, 0, 0}, -1, {2026, 2, 28, 23, 59, 0, 0}},
      {"a century without a leap day", {2100, 2, 28, 12, 0, 0, 0}, 1440, {2100, 3, 1, 12, 0, 0, 0}},
      {"past the last year", {9999, 12, 31, 23, 0, 0, 0}, 1440, {9999, 12, 31, 23, 0, 0, 0}},
      {"before the first year", {1600, 1, 1, 0, 0, 0, 0}, -1440, {1600, 1, 1, 0, 0, 0, 0}},
      {"an invalid time stays", {2026, 2, 30, 12, 0, 0, 0}, 60, {2026, 2, 30, 12, 0, 0, 0}},
      {"a huge step stays", {2026, 1, 1, 0, 0, 0, 0}, INT64_MAX, {2026, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.from.addMinutes(c.minutes), c.to);
  }
}

TEST(SunCommandText, FormatsTheLinesTheSolarPanelRuns) {
  EXPECT_EQ(formatSunTimeCommand({2026, 1, 1, 12, 0, 0, 5.5}), "SUNTIME 2026-01-01 12:00 5.5");
  // Seconds are dropped, not rounded: 03:07:59 is written as 03:07.
  EXPECT_EQ(formatSunTimeCommand({1600, 12, 9, 3, 7, 59, -3.75}), "SUNTIME 1600-12-09 03:07 -3.75");
  EXPECT_EQ(formatSunTimeCommand({2026, 6, 21, 23, 55, 0, 12}), "SUNTIME 2026-06-21 23:55 12");
  EXPECT_EQ(formatSunLocationCommand(37.5665, 126.978), "SUNLOCATION 37.5665 126.978");
  EXPECT_EQ(formatSunLocationCommand(90, -180), "SUNLOCATION 90 -180");
  // Numbers carry at most twelve significant digits and no trailing zeros, so a third ends after
  // twelve threes and 90 is written without a decimal point.
  EXPECT_EQ(formatSunLocationCommand(1.0 / 3.0, 0), "SUNLOCATION 0.333333333333 0");
}

}  // namespace
}  // namespace kv
