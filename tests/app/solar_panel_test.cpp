// The Solar card in the window: presses on its dome, header, buttons, value rows and calendar,
// and the dome and time-slider drags, each ending in the runtime's solar site and time as a typed
// SUNLOCATION or SUNTIME line would.
#include <gtest/gtest.h>

#include "app/shell/sky_dome/solar_calendar.h"
#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

constexpr char kNoSun[] = "No visible sun at this site/date or point outside the sky dome";

// Opens a window on the Solar page and keeps the card's placement, worked out from the window's
// own layout, so the tests can press at positions in the card's design units. The placement is
// taken once in the constructor, so a test that changed the layout afterwards would press in the
// wrong places.
struct SolarWindow : CreatedWindow {
  SolarWindow() {
    window.chromeState.panelPage = kPanelPageSolar;
    placement = fitSolarPanel(window.layout.canvas.left, window.layout.canvas.right,
                              window.layout.sidePanel.left, window.layout.sidePanel.top,
                              window.layout.sidePanel.bottom);
  }
  // A point given in the card's design units from its top-left corner, in window pixels.
  std::int32_t px(double dx) const {
    return static_cast<std::int32_t>(std::lround(placement.x + dx * placement.scale));
  }
  std::int32_t py(double dy) const {
    return static_cast<std::int32_t>(std::lround(placement.y + dy * placement.scale));
  }
  void down(double dx, double dy) { host.mouse(msg::kWmLButtonDown, px(dx), py(dy)); }
  void up(double dx, double dy) { host.mouse(msg::kWmLButtonUp, px(dx), py(dy)); }
  void click(double dx, double dy) {
    down(dx, dy);
    up(dx, dy);
  }
  void moveTo(double dx, double dy) { host.mouse(msg::kWmMouseMove, px(dx), py(dy)); }
  // The minus and plus buttons and the value field of value row i.
  void minus(int row) { click(138, 267 + 37 * row + 14); }
  // Value rows start at 267 and are 37 units apart, and the extra 14 aims inside the row: row 2 is
  // pressed at 267 + 74 + 14 = 355. The rows are latitude, longitude, UTC offset, date and time,
  // from 0 to 4.
  void plus(int row) { click(kSolarPanelWidth - 32, 267 + 37 * row + 14); }
  void field(int row, double dx = 200) { click(dx, 267 + 37 * row + 14); }
  const SolarSettings& solar() { return window.runtime.solar; }

  SolarPanelPlacement placement;
};

TEST(SolarPanel, TheDomeStartsADragWithinEightyUnitsOfItsCentre) {
  SolarWindow w;
  ASSERT_TRUE(w.placement.visible);
  // Unscaled, so design units are pixels and the reach can be tested to the unit.
  ASSERT_EQ(w.placement.scale, 1.0f);
  w.down(219 + 80, 150);
  EXPECT_EQ(w.window.solarTabState.solarDragMode, kSolarDragSkyDome);
  // Mouse capture keeps the moves and the release coming to the window even when the pointer
  // leaves it during a drag.
  EXPECT_TRUE(w.host.mouseCaptured);
  w.up(219 + 80, 150);
  EXPECT_EQ(w.window.solarTabState.solarDragMode, kSolarDragNone);
  EXPECT_FALSE(w.host.mouseCaptured);
  w.down(219 + 81, 150);
  EXPECT_EQ(w.window.solarTabState.solarDragMode, kSolarDragNone);
}

TEST(SolarPanel, ADomeDragSetsTheTimeOrSaysTheSunIsNotUp) {
  SolarWindow w;
  // The site and the time are set first, so the result does not depend on the defaults.
  w.submit("SUNLOCATION 37.5665 126.978");
  w.submit("SUNTIME 2026-06-21 12:00 9");
  w.down(219, 150 - 60);  // north of the zenith: the sun never stands there at noon
  w.moveTo(219 + 50, 150 + 20);
  EXPECT_EQ(w.solar().time.day, 21);
  // The drag changes the time of day and leaves the date alone.
  EXPECT_NE(w.solar().time.hour * 60 + w.solar().time.minute, 12 * 60);
  EXPECT_EQ(w.window.statusText, "Sun time updated");
  w.up(219 + 50, 150 + 20);

  w.submit("SUNLOCATION -80 0");  // the southern winter: no sun all day
  // A copy, because solar() returns a reference to the live settings and would show any change on
  // both sides of the comparison.
  const CivilTime before = w.solar().time;
  w.down(219, 150);
  w.moveTo(219 + 10, 150 + 10);
  EXPECT_EQ(w.window.statusText, kNoSun);
  EXPECT_EQ(w.solar().time, before);
}

TEST(SolarPanel, HeaderAndSolarHeightButtons) {
  SolarWindow w;
  w.click(kSolarPanelWidth - 30, 20);
  EXPECT_EQ(w.window.chromeState.panelPage, kPanelPageLayers);

  // The first window has left the Solar page, so the height button needs a new one.
  SolarWindow s;
  s.click(100, 470);
  EXPECT_EQ(s.window.statusText, "Solar height: select geometry or a BLOCK on the canvas first");
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  s.window.document.setEntitySelection(
      {s.window.document.store.addLine(a, b, s.window.document.defaultEntityStyle())});
  // The same press now finds a selected line. It only fills in the command, with a space at the
  // end ready for the height, and runs nothing.
  s.click(100, 470);
  EXPECT_EQ(s.host.commandLine, "SOLARHEIGHT ");
  EXPECT_EQ(s.window.statusText, "Solar height: enter model-unit height, then press Enter");
}

TEST(SolarPanel, StepButtonsStayWithinTheirRanges) {
  SolarWindow w;
  w.submit("SUNLOCATION 89.5 126.978");
  // One degree up from 89.5 would be 90.5, so the value is held at 90, and the second press leaves
  // it there.
  w.plus(0);
  w.plus(0);
  EXPECT_EQ(w.solar().latitude, 90.0);
  EXPECT_EQ(w.solar().longitude, 126.978);
  w.minus(1);
  EXPECT_EQ(w.solar().longitude, 125.978);

  w.submit("SUNTIME 2026-01-01 12:00 13.5");
  // The offset moves by half an hour: 13.5 goes to 14, the upper end, and the second press changes
  // nothing.
  w.plus(2);
  w.plus(2);
  EXPECT_EQ(w.solar().time.utcOffsetHours, 14.0);
  w.minus(2);
  EXPECT_EQ(w.solar().time.utcOffsetHours, 13.5);

  w.minus(4);
  EXPECT_EQ(w.solar().time, (CivilTime{2026, 1, 1, 11, 0, 0, 13.5}));
  // A day back from 1 January crosses into the year before and keeps the time and the offset.
  w.minus(3);
  EXPECT_EQ(w.solar().time, (CivilTime{2025, 12, 31, 11, 0, 0, 13.5}));
  w.submit("SUNTIME 1600-01-01 12:00 9");
  // 1 January 1600 is the earliest date, so a day back leaves the time as it was.
  w.minus(3);
  EXPECT_EQ(w.solar().time, (CivilTime{1600, 1, 1, 12, 0, 0, 9.0}));
}

TEST(SolarPanel, TheTimeSliderRunsFromMidnightToFiveBeforeMidnight) {
  SolarWindow w;
  w.submit("SUNTIME 2026-06-21 12:00 9");
  // The track starts at 156 and is 232 units wide. The press alone sets the time, here to
  // midnight, before any move.
  w.down(156, 267 + 37 * 4 + 14);
  EXPECT_EQ(w.window.solarTabState.solarDragMode, kSolarDragTimeSlider);
  EXPECT_EQ(w.solar().time.hour * 60 + w.solar().time.minute, 0);
  // 40 units past the right end is held at 23:55, which is 1435 minutes.
  w.moveTo(156 + 232 + 40, 267 + 37 * 4 + 14);
  EXPECT_EQ(w.solar().time.hour * 60 + w.solar().time.minute, 23 * 60 + 55);
  // Halfway along the track the time still falls on a multiple of five minutes.
  w.moveTo(156 + 116, 267 + 37 * 4 + 14);
  EXPECT_EQ(w.solar().time.minute % 5, 0);
  w.up(156 + 116, 267 + 37 * 4 + 14);
  EXPECT_EQ(w.window.solarTabState.solarDragMode, kSolarDragNone);
}

TEST(SolarPanel, ValueFieldsPutTheirLineIntoTheCommandLine) {
  SolarWindow w;
  w.submit("SUNLOCATION 37.5 127");
  // The latitude field fills in the whole line, longitude included, because the command takes both
  // values. Nothing is applied until Enter is pressed.
  w.field(0);
  EXPECT_EQ(w.host.commandLine, "SUNLOCATION 37.5 127");
  EXPECT_EQ(w.window.statusText, "Edit the command values and press Enter to apply");
}

TEST(SolarPanel, TheCalendarPicksADayAndKeepsItsMonthsInRange) {
  SolarWindow w;
  w.submit("SUNTIME 2026-02-10 08:30 9");
  w.field(3);
  ASSERT_TRUE(w.window.solarTabState.solarCalendarOpen);
  EXPECT_EQ(w.window.solarTabState.solarCalendarYear, 2026);
  EXPECT_EQ(w.window.solarTabState.solarCalendarMonth, 2);
  // Built in design units at scale 1.0, since click turns design units into pixels itself. These
  // numbers have to match the place where the window opens its popup.
  const SolarCalendarLayout calendar = solarCalendarLayout(156, 259, 266, 1.0);
  const auto clickRect = [&](const CalendarRect& rect) {
    w.click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  };
  // February 2026 starts on a Sunday: cell 6 is the 1st, cell 15 the 10th.
  const std::string status = w.window.statusText;
  // The weeks start on Monday, which puts a Sunday in column 6, so the 10th is at 6 + 9 = 15.
  clickRect(calendar.dayCells[15]);
  EXPECT_FALSE(w.window.solarTabState.solarCalendarOpen);
  EXPECT_EQ(w.window.statusText, status);  // the current day runs nothing

  w.field(3);
  // Day n is at cell 6 + n - 1, so this is the 21st. Picking it keeps the time of 08:30 and the
  // offset.
  clickRect(calendar.dayCells[6 + 20]);
  EXPECT_FALSE(w.window.solarTabState.solarCalendarOpen);
  EXPECT_EQ(w.solar().time, (CivilTime{2026, 2, 21, 8, 30, 0, 9.0}));

  w.field(3);
  // The month is set directly to the last one the calendar can show: next must leave it alone, and
  // previous must still work from there.
  w.window.solarTabState.solarCalendarYear = 9999;
  w.window.solarTabState.solarCalendarMonth = 12;
  clickRect(calendar.nextMonth);
  EXPECT_EQ(w.window.solarTabState.solarCalendarYear, 9999);
  EXPECT_EQ(w.window.solarTabState.solarCalendarMonth, 12);
  clickRect(calendar.previousMonth);
  EXPECT_EQ(w.window.solarTabState.solarCalendarMonth, 11);
  w.click(20, 20);  // outside the popup
  EXPECT_FALSE(w.window.solarTabState.solarCalendarOpen);
}

TEST(SolarPanel, TheRealtimeSunFollowsTheSwitch) {
  SolarWindow w;
  w.submit("REALTIME ON");
  EXPECT_TRUE(w.window.preferenceState.realtimeSun.on);
  EXPECT_EQ(w.window.renderer.twilightEnabled, 1);
  // The renderer's twilight strength is the fade value itself, so the two agree at whatever point
  // the fade has reached.
  EXPECT_EQ(w.window.renderer.twilightIntensity, w.window.preferenceState.realtimeSun.fade);
  w.submit("REALTIME OFF");
  EXPECT_FALSE(w.window.preferenceState.realtimeSun.on);
  // Switching off sets the fade to 0 at once and does not let it run down.
  EXPECT_EQ(w.window.preferenceState.realtimeSun.fade, 0.0);
  EXPECT_EQ(w.window.renderer.twilightEnabled, 0);
  EXPECT_EQ(w.host.timers.count(kTimerSunHorizonFade), 1u);
}

}  // namespace
}  // namespace kv::ui
