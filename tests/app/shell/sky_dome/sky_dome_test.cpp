/*
 * Checks how a sun position becomes a point on a flat drawing of the sky dome, and how such a
 * point is turned back into a time of day. The forward tests pass fixed angles to skyDomePoint.
 * The reverse tests compute the sun for a known minute, project it, and expect SunPathPick or
 * sunTimeFromDomePoint to find that minute again, which works only if both directions get the same
 * centre and radius. SunPathPick carries its best minute from one consider call to the next, so
 * some tests check it after each step. The last test covers how the sun fades around the horizon.
 */
#include "app/shell/sky_dome/sky_dome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace kv::ui {
namespace {

SunSample sun(double azimuth, double elevation) {
  SunSample sample;
  sample.azimuth = azimuth;
  sample.elevation = elevation;
  return sample;
}

TEST(SkyDomePoint, ZenithAtTheCentreHorizonOnTheRim) {
  struct Case {
    const char* name;
    double azimuth, elevation;
    double x, y;
  };
  // The distance from the centre is radius * (90 - elevation) / 90: at 45 degrees it is 40, at 60
  // degrees 80 * 30 / 90 = 26.67. Screen y grows downward, so north lies at the smaller y and
  // south at the larger. An elevation of 120 is taken as 90 and gives the centre.
  const Case cases[] = {
      {"zenith", 123, 90, 200, 150},
      {"north horizon", 0, 0, 200, 70},
      {"east horizon", 90, 0, 280, 150},
      {"south at 45", 180, 45, 200, 190},
      {"west at 60", 270, 60, 200 - 80.0 / 3.0, 150},
      {"above the zenith is clamped", 90, 120, 200, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Vec2> point = skyDomePoint(sun(c.azimuth, c.elevation), 200, 150, 80);
    ASSERT_TRUE(point.has_value());
    EXPECT_NEAR(point->x, c.x, 1e-9);
    EXPECT_NEAR(point->y, c.y, 1e-9);
  }
}

TEST(SkyDomePoint, NoPointBelowTheHorizonOrWithoutAPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The horizon itself still has a point, as the test above shows; the smallest step below it has
  // none.
  EXPECT_FALSE(skyDomePoint(sun(90, -0.001), 0, 0, 80).has_value());
  EXPECT_FALSE(skyDomePoint(sun(nan, 30), 0, 0, 80).has_value());
  EXPECT_FALSE(skyDomePoint(sun(90, nan), 0, 0, 80).has_value());
  EXPECT_FALSE(skyDomePoint(sun(inf, 30), 0, 0, 80).has_value());
}

// Sets the time only and leaves latitude and longitude at their defaults, unlike solsticeSite
// further down.
SolarSettings seoulSummer(int hour, int minute) {
  SolarSettings site;
  site.time = {2026, 6, 21, hour, minute, 0, 9.0};
  return site;
}

// The sun's own point at a minute is found again among all minutes of the day.
TEST(SunPathPick, FindsTheMinuteWhoseSunLiesUnderTheTarget) {
  const SolarSettings site = seoulSummer(8, 0);
  CivilTime at = site.time;
  at.hour = 15;
  at.minute = 37;
  const SunSample target =
      computeSunPosition({julianDay(at), site.latitude, site.longitude, site.northOffset});
  const std::optional<Vec2> point = skyDomePoint(target, 219, 150, 80);
  ASSERT_TRUE(point.has_value());

  // The site's own time is 8:00, far from the 15:37 looked for, so the answer has to come from the
  // distance to the target and not from the tie rule.
  SunPathPick pick(site, *point, {219, 150}, 80);
  for (int minute = 0; minute < kMinutesPerDay; ++minute)
    pick.consider(minute);
  EXPECT_EQ(pick.bestMinute(), 15 * 60 + 37);
}

// On a dome of radius 0 every daytime minute lies on the target: ties go to the minute nearest
// the site's time.
TEST(SunPathPick, TiesGoToTheMinuteNearestTheSetTime) {
  SunPathPick pick(seoulSummer(12, 34), {0, 0}, {0, 0}, 0);
  // Before a minute has been considered there is no answer.
  EXPECT_EQ(pick.bestMinute(), std::nullopt);
  struct Step {
    int minute;
    int best;
  };
  // The set time 12:34 is minute 754. Minute 750 is 4 away, so 760 (6 away) and 700 (54 away) do
  // not replace it; 757 (3 away) does, then 754 itself, and 753 comes too late.
  const Step steps[] = {{750, 750}, {760, 750}, {700, 750}, {757, 757}, {754, 754}, {753, 754}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.minute);
    pick.consider(step.minute);
    EXPECT_EQ(pick.bestMinute(), step.best);
  }
}

TEST(SunPathPick, NightMinutesAreSkippedAndMinutesClamped) {
  SunPathPick night(seoulSummer(12, 0), {0, 0}, {0, 0}, 80);
  night.consider(0);     // midnight in Seoul: below the horizon
  night.consider(-500);  // clamped to midnight
  EXPECT_EQ(night.bestMinute(), std::nullopt);

  SunPathPick late(seoulSummer(12, 0), {0, 0}, {0, 0}, 0);
  // The last minute of a day is 1439, so 5000 becomes 23:59.
  late.consider(5000);  // clamped to 23:59, still night
  EXPECT_EQ(late.bestMinute(), std::nullopt);
  // The refused night minute leaves nothing behind that could keep a later daytime minute from
  // winning.
  late.consider(720);
  EXPECT_EQ(late.bestMinute(), 720);
}

// Seoul on the summer solstice: where the sun stands at a given time on a dome of radius 75.
SolarSettings solsticeSite(int hour, int minute) {
  SolarSettings site;
  site.latitude = 37.5665;
  site.longitude = 126.978;
  site.time = CivilTime{2026, 6, 21, hour, minute, 0, 9.0};
  return site;
}

// Dereferences the result without a check, so it may be called only for times when the sun is up.
// The centre and radius must match those the tests pass to sunTimeFromDomePoint.
Vec2 domePointAt(const SolarSettings& site, int hour, int minute) {
  CivilTime time = site.time;
  time.hour = hour;
  time.minute = minute;
  const SunSample sample =
      computeSunPosition({julianDay(time), site.latitude, site.longitude, site.northOffset});
  return *skyDomePoint(sample, 200, 150, 75);
}

TEST(SunTimeFromDomePoint, FindsTheMinuteWhoseSunLiesUnderThePoint) {
  const SolarSettings site = solsticeSite(12, 0);
  for (const auto& [hour, minute] : {std::pair{9, 17}, std::pair{15, 42}, std::pair{6, 3}}) {
    const std::optional<std::string> line =
        sunTimeFromDomePoint(site, domePointAt(site, hour, minute), {200, 150}, 75);
    ASSERT_TRUE(line.has_value());
    char expected[40];
    // Hour and minute are padded to two digits, so 6:03 must come out as 06:03, and the offset of
    // 9.0 is written without decimals.
    std::snprintf(expected, sizeof expected, "SUNTIME 2026-06-21 %02d:%02d 9", hour, minute);
    EXPECT_EQ(*line, expected);
  }
}

TEST(SunTimeFromDomePoint, RefusesPointsOffTheDomeAndDaysWithoutSun) {
  const SolarSettings site = solsticeSite(12, 0);
  // The dome ends at 75, yet a point 84 from the centre is still taken and one at 86 is not, so a
  // click slightly outside the rim counts.
  EXPECT_FALSE(sunTimeFromDomePoint(site, {200 + 86, 150}, {200, 150}, 75));
  EXPECT_TRUE(sunTimeFromDomePoint(site, {200 + 84, 150}, {200, 150}, 75));
  // A radius of 0 is refused here, whereas SunPathPick above works with it.
  EXPECT_FALSE(sunTimeFromDomePoint(site, {200, 150}, {200, 150}, 0));
  EXPECT_FALSE(sunTimeFromDomePoint(site, {std::nan(""), 150}, {200, 150}, 75));
  SolarSettings polarNight = site;
  polarNight.latitude = -80.0;  // the southern winter solstice: the sun never rises
  EXPECT_FALSE(sunTimeFromDomePoint(polarNight, {200, 150}, {200, 150}, 75));
}

TEST(SunHorizonFade, IsFullOnTheHorizonAndGoneTwelveDegreesAway) {
  // The fade is the same above and below the horizon and follows a smooth curve: at 3 degrees t =
  // 1 - 3 / 12 = 0.75, and 3t² - 2t³ = 0.84375, where a straight line would give 0.75. A position
  // that is not a number fades to 0.
  const std::pair<double, double> cases[] = {{0.0, 1.0},     {6.0, 0.5},         {-6.0, 0.5},
                                             {12.0, 0.0},    {-12.0, 0.0},       {45.0, 0.0},
                                             {3.0, 0.84375}, {std::nan(""), 0.0}};
  for (const auto& [elevation, fade] : cases)
    EXPECT_NEAR(sunHorizonFade(elevation), fade, 1e-12) << elevation;
}

}  // namespace
}  // namespace kv::ui
