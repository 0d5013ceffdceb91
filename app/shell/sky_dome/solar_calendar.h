// The Solar panel's month calendar: its popup, buttons, weekday heads and 42 day cells below the
// date row, and the day each cell shows. The painter and the window's clicks share them.
#pragma once

#include <array>
#include <optional>

namespace kv::ui {

inline constexpr int kCalendarDayCells = 42;

struct CalendarRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  // Half-open: a point on the right or bottom edge belongs to the next cell.
  bool contains(double x, double y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

struct SolarCalendarLayout {
  bool valid = false;
  CalendarRect popup;
  CalendarRect previousMonth;
  CalendarRect nextMonth;
  CalendarRect title;
  CalendarRect closeBar;
  std::array<CalendarRect, 7> weekdayHeads{};
  std::array<CalendarRect, kCalendarDayCells> dayCells{};
};

// From the popup's top-left corner, its width and a scale; invalid (all zero) unless they are
// finite, the scale positive and the width at least 120 times the scale.
SolarCalendarLayout solarCalendarLayout(double originX, double originY, double width, double scale);

// Monday 0 .. Sunday 6 of the first day of the month.
int firstWeekdayOfMonth(int year, int month);

// The day of the month a cell (0 to 41, weeks from Monday) shows; none for an empty cell, and
// for every cell of a month without days.
std::optional<int> calendarCellDate(int year, int month, int cell);

}  // namespace kv::ui
