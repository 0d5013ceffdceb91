// Geometry and day numbers of the Solar panel's month calendar.
#include "app/shell/sky_dome/solar_calendar.h"

#include <cmath>

#include "compute/solar/sun_position.h"

namespace kv::ui {

namespace {

constexpr double kPopupHeight = 273.0;
// Six rows from 62 end at 62 + 6 * 29.5 = 239, just above the close bar at 242.
constexpr double kDayRowHeight = 29.5;

}  // namespace

SolarCalendarLayout solarCalendarLayout(double originX, double originY, double width,
                                        double scale) {
  SolarCalendarLayout out;
  if (!std::isfinite(originX) || !std::isfinite(originY) || !std::isfinite(width) ||
      !std::isfinite(scale) || scale <= 0.0 || width < 120.0 * scale)
    return out;
  const double x = originX, y = originY, s = scale, w = width;
  // Ten units stay free on each side: a width of 300 at scale 1 gives columns of 40.
  const double column = (w - 20.0 * s) / 7.0;
  out.valid = true;
  out.popup = {x, y, x + w, y + kPopupHeight * s};
  out.previousMonth = {x + 8 * s, y + 4 * s, x + 50 * s, y + 37 * s};
  out.nextMonth = {x + w - 50 * s, y + 4 * s, x + w - 8 * s, y + 37 * s};
  out.title = {x + 54 * s, y + 4 * s, x + w - 54 * s, y + 37 * s};
  out.closeBar = {x + 10 * s, y + 242 * s, x + w - 10 * s, y + 270 * s};
  for (int k = 0; k < 7; ++k)
    out.weekdayHeads[static_cast<std::size_t>(k)] = {x + 10 * s + k * column, y + 40 * s,
                                                     x + 10 * s + (k + 1) * column, y + 62 * s};
  for (int n = 0; n < kCalendarDayCells; ++n) {
    const int col = n % 7, row = n / 7;
    // Each edge is computed from its index, not added up, so a cell's right edge equals the next
    // one's left edge and half-open hit tests leave no gap.
    out.dayCells[static_cast<std::size_t>(n)] = {
        x + 10 * s + col * column, y + (62 + kDayRowHeight * row) * s,
        x + 10 * s + (col + 1) * column, y + (62 + kDayRowHeight * (row + 1)) * s};
  }
  return out;
}

int firstWeekdayOfMonth(int year, int month) {
  // Sakamoto's rule gives Sunday 0; the calendar's weeks start on Monday.
  static constexpr int kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // The clamp keeps the table index within 0 to 11.
  const int m = month < 1 ? 1 : month > 12 ? 12 : month;
  // January and February count with the year before, so a leap day shifts only the months after
  // it.
  const long y = month < 3 ? static_cast<long>(year) - 1 : year;
  const long sunday = (y + y / 4 - y / 100 + y / 400 + kMonthOffsets[m - 1] + 1) % 7;
  // Turns Sunday 0 into 6 and Monday 1 into 0.
  return static_cast<int>((sunday + 6) % 7);
}

std::optional<int> calendarCellDate(int year, int month, int cell) {
  const int length = daysInMonth(year, month);
  if (length == 0 || cell < 0 || cell >= kCalendarDayCells) return std::nullopt;
  // In a month that starts on Wednesday (2), cells 0 and 1 give -1 and 0 and stay empty; cell 2
  // shows day 1.
  const int day = cell + 1 - firstWeekdayOfMonth(year, month);
  if (day < 1 || day > length) return std::nullopt;
  return day;
}

}  // namespace kv::ui
