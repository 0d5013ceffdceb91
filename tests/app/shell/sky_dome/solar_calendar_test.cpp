// The Solar panel's month calendar: month lengths, the first weekday, the day in each cell and
// the popup's geometry.
#include "app/shell/sky_dome/solar_calendar.h"

#include <gtest/gtest.h>

#include <limits>

#include "compute/solar/sun_position.h"

namespace kv::ui {
namespace {

TEST(SolarCalendar, MonthLengthsInsideTheCalendarsYearsOnly) {
  // Zero days stands for a month or year the calendar does not have; the years run from 1600 to
  // 9999. 1900 is no leap year but 2000 is, by the Gregorian century rule.
  const struct {
    int year, month, days;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28},  {1900, 2, 28},  {2000, 2, 29},
               {2026, 4, 30}, {2026, 12, 31}, {2026, 13, 0},  {2026, 0, 0},
               {1599, 5, 0},  {1600, 5, 31},  {9999, 12, 31}, {10000, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(daysInMonth(c.year, c.month), c.days);
  }
}

TEST(SolarCalendar, CellsStartOnMondayAtTheFirstsWeekday) {
  // 1 February 2024 is a Thursday, 1 February 2023 a Wednesday, 1 January 2024 a Monday.
  EXPECT_EQ(firstWeekdayOfMonth(2024, 2), 3);
  EXPECT_EQ(firstWeekdayOfMonth(2023, 2), 2);
  EXPECT_EQ(firstWeekdayOfMonth(2024, 1), 0);
  EXPECT_EQ(firstWeekdayOfMonth(2026, 3), 6);  // a Sunday
  // A day sits in cell weekday + day - 1. February 2024 starts in cell 3, so cell 2 is blank and
  // the 29th falls in cell 3 + 29 - 1 = 31.
  EXPECT_FALSE(calendarCellDate(2024, 2, 2));
  EXPECT_EQ(calendarCellDate(2024, 2, 3), 1);
  EXPECT_EQ(calendarCellDate(2024, 2, 31), 29);
  EXPECT_FALSE(calendarCellDate(2024, 2, 32));
  EXPECT_EQ(calendarCellDate(2023, 2, 29), 28);
  EXPECT_FALSE(calendarCellDate(2023, 2, 30));
  for (int cell = 0; cell < kCalendarDayCells; ++cell)
    EXPECT_FALSE(calendarCellDate(2026, 13, cell));
  EXPECT_FALSE(calendarCellDate(2024, 2, -1));
  // The grid has six weeks of seven cells, 0 to 41, so 42 is the first index past it.
  EXPECT_FALSE(calendarCellDate(2024, 2, 42));
}

TEST(SolarCalendar, PopupGeometryAndItsHalfOpenCells) {
  const SolarCalendarLayout c = solarCalendarLayout(100.0, 200.0, 266.0, 1.0);
  ASSERT_TRUE(c.valid);
  EXPECT_DOUBLE_EQ(c.popup.bottom, 473.0);
  EXPECT_DOUBLE_EQ(c.nextMonth.left, 316.0);
  EXPECT_DOUBLE_EQ(c.title.right, 312.0);
  // The width of 266 less a margin of 10 on each side leaves 246 for seven columns. Cell 8 is the
  // second column of the second row, one column and one row of 29.5 from the first cell.
  const double column = 246.0 / 7.0;
  EXPECT_DOUBLE_EQ(c.weekdayHeads[6].right, 110.0 + 7 * column);
  EXPECT_DOUBLE_EQ(c.dayCells[8].left, 110.0 + column);
  EXPECT_DOUBLE_EQ(c.dayCells[8].top, 262.0 + 29.5);
  EXPECT_DOUBLE_EQ(c.dayCells[41].bottom, 262.0 + 6 * 29.5);
  // A cell owns its left edge but not its right one, so a point on the shared border belongs to
  // exactly one day.
  EXPECT_TRUE(c.dayCells[0].contains(110.0, 262.0));
  EXPECT_FALSE(c.dayCells[0].contains(110.0 + column, 262.0));
  EXPECT_TRUE(c.dayCells[1].contains(110.0 + column, 262.0));

  EXPECT_FALSE(solarCalendarLayout(0, 0, 119.0, 1.0).valid);
  EXPECT_FALSE(solarCalendarLayout(0, 0, 266.0, 0.0).valid);
  EXPECT_FALSE(solarCalendarLayout(std::numeric_limits<double>::quiet_NaN(), 0, 266.0, 1.0).valid);
  // The least width grows with the scale: 119 is too narrow at scale 1, and at scale 2 the limit
  // is 2 * 120 = 240, which is itself accepted.
  EXPECT_FALSE(solarCalendarLayout(0, 0, 239.0, 2.0).valid);
  EXPECT_TRUE(solarCalendarLayout(0, 0, 240.0, 2.0).valid);
}

}  // namespace
}  // namespace kv::ui
