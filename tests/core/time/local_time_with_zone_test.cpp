/*
 * Checks that localTimeWithZone follows the TZ variable as it changes between calls, and that its
 * fields stay in range.
 */
#include "core/time/local_time_with_zone.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_variable.h"

namespace kv {
namespace {

TEST(LocalTimeWithZone, OffsetFollowsTheZone) {
  const struct {
    const char* tz;
    double hours;
  } cases[] = {{"KST-9", 9.0}, {"UTC0", 0.0}, {"EST+5", -5.0}, {"IST-5:30", 5.5}};
  for (const auto& c : cases) {
    // TZ counts hours west of UTC as positive, so "KST-9" means an offset of +9.
    test::ScopedVariable zone("TZ", c.tz);
    const LocalTimeWithZone now = localTimeWithZone();
    EXPECT_DOUBLE_EQ(now.utcOffsetHours, c.hours) << c.tz;
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  }
}

}  // namespace
}  // namespace kv
