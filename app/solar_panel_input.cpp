// The Solar card beside the canvas: its buttons, value rows, sky-dome and time-slider drags and
// month calendar compose ordinary SUNLOCATION, SUNTIME, SOLARHEIGHT and SHADOW lines, run by the
// command runtime like typed ones; and the realtime sun that tints the chrome at twilight.
#include <algorithm>
#include <cmath>

#include "app/app_window.h"
#include "app/shell/sky_dome/sky_dome.h"
#include "app/shell/sky_dome/solar_calendar.h"
#include "compute/solar/sun_command_text.h"
#include "core/time/local_time_with_zone.h"

namespace kv::ui {
namespace {

// Panel regions in design units from the card's top-left corner.
constexpr double kDomeCentreX = 219.0;
constexpr double kDomeCentreY = 150.0;
// Five units more than the dome's radius, so a press just outside the rim still starts a drag.
constexpr double kDomeDragReach = 80.0;
constexpr double kDomeRadius = 75.0;
// Row i starts at 267 + 37 * i and is 29 high: the date row, 3, covers 378 to 407. The 8 units
// between two rows belong to neither.
constexpr double kRowTop = 267.0;
constexpr double kRowPitch = 37.0;
constexpr double kRowHeight = 29.0;
constexpr int kValueRows = 5;
constexpr double kFieldLeft = 156.0;
constexpr double kFieldWidth = 232.0;
constexpr double kCalendarTop = 259.0;
constexpr double kCalendarWidth = 266.0;
// 23:55, the last five-minute mark of a day.
constexpr int kLastMinuteOnSlider = 1435;

// The order is that of the rows from top to bottom, because a click's row index is compared with
// these values.
enum ValueRow { kLatitudeRow, kLongitudeRow, kOffsetRow, kDateRow, kTimeRow };

bool within(double v, double lo, double hi) {
  return v >= lo && v <= hi;
}

}  // namespace

SolarPanelPlacement AppWindow::solarPanelPlacement() const {
  return fitSolarPanel(layout.canvas.left, layout.canvas.right, layout.sidePanel.left,
                       layout.sidePanel.top, layout.sidePanel.bottom);
}

// The reply's message is shown whether the line succeeded or not. The realtime tint is worked out
// again here because it reads the site from the same solar settings that the line may have
// changed.
CommandReply AppWindow::runSolarCommandLine(std::string_view line) {
  CommandReply reply = runtime.execute(line);
  statusText = reply.message;
  // The card's sun is sampled again at the next paint.
  if (reply.ok) solarTabState.solarTabSun.reset();
  if (preferenceState.realtimeTheme) updateSunHorizonFade();
  invalidate();
  return reply;
}

// The result tells whether the line was accepted, not whether it changed anything: an accepted
// line without a change returns true but is not journaled.
bool AppWindow::runSolarPanelCommand(const std::string& line) {
  const CommandReply reply = runSolarCommandLine(line);
  // A line the card composed is undone like the same line typed.
  if (reply.ok && reply.changed) journalCommand(line);
  return reply.ok;
}

// Returns true when the click is used up, which includes clicks on empty parts of the card. The
// tests run in a fixed order: hidden card, open calendar, card bounds, dome, buttons, then value
// rows, so an earlier region wins where two overlap.
bool AppWindow::handleSolarPanelClick(float px, float py) {
  if (chromeState.panelPage != kPanelPageSolar) return false;
  const SolarPanelPlacement placement = solarPanelPlacement();
  if (!placement.visible) {
    // A card that no longer fits cannot show its calendar, so the first click closes the calendar
    // and goes no further; later clicks pass through.
    if (!solarTabState.solarCalendarOpen) return false;
    solarTabState.solarCalendarOpen = false;
    invalidate();
    return true;
  }
  const double x0 = placement.x, y0 = placement.y;
  const double r = x0 + kSolarPanelWidth;
  // The click is converted to design units in the frame where the card's corner is (x0, y0), so
  // the regions below are plain offsets from that corner or from the right edge r.
  const double x = placement.toPanelX(px), y = placement.toPanelY(py);
  const SolarSettings& solar = runtime.solar;

  // Tested before the card's bounds, so a click beside the card still reaches the calendar and can
  // close it.
  if (solarTabState.solarCalendarOpen) {
    clickSolarCalendar(x, y, x0, y0);
    invalidate();
    return true;
  }
  if (!within(x, x0, r) || !within(y, y0, y0 + kSolarPanelHeight)) return false;
  if (std::hypot(x - (x0 + kDomeCentreX), y - (y0 + kDomeCentreY)) <= kDomeDragReach) {
    // The press only arms the drag; the sun's time changes with the first call of dragSolarPanel.
    // The mouse capture lasts until endSolarPanelDrag releases it.
    solarTabState.solarDragMode = kSolarDragSkyDome;
    host.captureMouse();
    invalidate();
    return true;
  }
  if (within(x, r - 90, r - 16) && within(y, y0 + 12, y0 + 41)) {
    chromeState.panelPage = kPanelPageLayers;
    solarTabState.solarCalendarOpen = false;
    invalidate();
    return true;
  }
  if (within(x, x0 + 16, r - 16) && within(y, y0 + 453, y0 + 489)) {
    // Entities, block instances and semantic objects are selected in separate lists, and one
    // filled list is enough.
    const bool nothingSelected = document.selectedEntities.empty() &&
                                 document.selectedInstances.empty() &&
                                 document.selectedSemantic.empty();
    if (nothingSelected) {
      statusText = "Solar height: select geometry or a BLOCK on the canvas first";
    } else {
      // The command is left unfinished for the user to add the height; nothing runs until Enter.
      host.setCommandLineText("SOLARHEIGHT ");
      focusCommandLine();
      statusText = "Solar height: enter model-unit height, then press Enter";
    }
    invalidate();
    return true;
  }
  if (within(x, x0 + 16, r - 16) && within(y, y0 + 497, y0 + 540)) {
    runSolarPanelCommand("SHADOW ON");
    return true;
  }
  int row = -1;
  for (int i = 0; i < kValueRows; ++i)
    if (within(y, y0 + kRowTop + kRowPitch * i, y0 + kRowTop + kRowPitch * i + kRowHeight)) row = i;
  // A click in a gap or beside the buttons does nothing, but stays with the card.
  if (row < 0) return true;

  int step = 0;
  if (within(x, x0 + 124, x0 + 152)) step = -1;
  if (within(x, r - 46, r - 18)) step = 1;
  if (step != 0) {
    switch (row) {
      case kLatitudeRow:
        // Clamping lets a step end exactly on the limit: latitude 89.5 goes up to 90, and a
        // further step stays there.
        runSolarPanelCommand(formatSunLocationCommand(
            std::clamp(solar.latitude + step, -90.0, 90.0), solar.longitude));
        break;
      case kLongitudeRow:
        runSolarPanelCommand(formatSunLocationCommand(
            solar.latitude, std::clamp(solar.longitude + step, -180.0, 180.0)));
        break;
      case kOffsetRow: {
        CivilTime time = solar.time;
        // The offset moves by half an hour, so 5.5 steps down to 5, within 14 hours either way.
        time.utcOffsetHours = std::clamp(time.utcOffsetHours + 0.5 * step, -14.0, 14.0);
        runSolarPanelCommand(formatSunTimeCommand(time));
        break;
      }
      default:
        // Date and time share this branch: one step is 1440 minutes on the date row and 60 on the
        // time row.
        runSolarPanelCommand(
            formatSunTimeCommand(solar.time.addMinutes(step * (row == kDateRow ? 1440 : 60))));
        break;
    }
    return true;
  }
  if (!within(x, x0 + kFieldLeft, r - 50)) return true;
  if (row == kDateRow) {
    solarTabState.solarCalendarOpen = true;
    // The calendar opens on the month of the current solar date, whatever month was shown last.
    solarTabState.solarCalendarYear = solar.time.year;
    solarTabState.solarCalendarMonth = solar.time.month;
  } else if (row == kTimeRow) {
    solarTabState.solarDragMode = kSolarDragTimeSlider;
    host.captureMouse();
    // Unlike the dome, the slider applies the pressed position at once, so a click without a move
    // also sets the time.
    dragSolarPanel(px, py);
  } else {
    // These rows are edited as text: the full command with the present values is put on the
    // command line, selected, and runs only when the user presses Enter.
    host.setCommandLineText(row == kOffsetRow
                                ? formatSunTimeCommand(solar.time)
                                : formatSunLocationCommand(solar.latitude, solar.longitude));
    host.focusCommandLineSelectingAll();
    statusText = "Edit the command values and press Enter to apply";
  }
  invalidate();
  return true;
}

void AppWindow::clickSolarCalendar(double x, double y, double x0, double y0) {
  // The hit areas are rebuilt from the card's corner for each click; the scale is 1 because the
  // click is already in design units.
  const SolarCalendarLayout calendar =
      solarCalendarLayout(x0 + kFieldLeft, y0 + kCalendarTop, kCalendarWidth, 1.0);
  if (!calendar.valid || !calendar.popup.contains(x, y)) {
    solarTabState.solarCalendarOpen = false;
    return;
  }
  const bool shownValid =
      daysInMonth(solarTabState.solarCalendarYear, solarTabState.solarCalendarMonth) > 0;
  // Year and month become one running month number, so paging needs no year carry: December 2024
  // is 24299, and 24300 splits back into January 2025.
  const int shown = solarTabState.solarCalendarYear * 12 + (solarTabState.solarCalendarMonth - 1);
  const auto showMonth = [&](int index) {
    // Paging stops at January of the first calendar year and December of the last.
    index = std::clamp(index, kFirstCalendarYear * 12, kLastCalendarYear * 12 + 11);
    solarTabState.solarCalendarYear = index / 12;
    solarTabState.solarCalendarMonth = index % 12 + 1;
  };
  if (calendar.previousMonth.contains(x, y)) {
    // From a month that has no days the arrows do nothing, as its number could not be trusted to
    // name a neighbour.
    if (shownValid) showMonth(shown - 1);
    return;
  }
  if (calendar.nextMonth.contains(x, y)) {
    if (shownValid) showMonth(shown + 1);
    return;
  }
  if (calendar.closeBar.contains(x, y)) {
    solarTabState.solarCalendarOpen = false;
    return;
  }
  for (int cell = 0; cell < kCalendarDayCells; ++cell) {
    if (!calendar.dayCells[static_cast<std::size_t>(cell)].contains(x, y)) continue;
    const std::optional<int> day =
        calendarCellDate(solarTabState.solarCalendarYear, solarTabState.solarCalendarMonth, cell);
    // A cell without a date leaves the calendar open.
    if (!day) return;
    CivilTime time = runtime.solar.time;
    if (time.year == solarTabState.solarCalendarYear &&
        time.month == solarTabState.solarCalendarMonth && time.day == *day) {
      // Picking the day already set just closes the calendar, without a command or a journal
      // entry.
      solarTabState.solarCalendarOpen = false;
      return;
    }
    time.year = solarTabState.solarCalendarYear;
    time.month = solarTabState.solarCalendarMonth;
    time.day = *day;
    // Only the date fields were replaced, so the time of day and UTC offset carry over. If the
    // line is refused, the calendar stays open and the status line holds the reply.
    if (runSolarPanelCommand(formatSunTimeCommand(time))) solarTabState.solarCalendarOpen = false;
    return;
  }
}

// Every position that yields a new time runs as a full command, so the sun follows the pointer.
// Without an active drag or a visible card the call does nothing.
void AppWindow::dragSolarPanel(float px, float py) {
  const SolarPanelPlacement placement = solarPanelPlacement();
  if (solarTabState.solarDragMode == kSolarDragNone || !placement.visible) return;
  const double x0 = placement.x, y0 = placement.y;
  const double x = placement.toPanelX(px), y = placement.toPanelY(py);
  const SolarSettings& solar = runtime.solar;
  if (solarTabState.solarDragMode == kSolarDragSkyDome) {
    // No line comes back when the point cannot be turned into a time; the sun then stays where it
    // was and the drag goes on.
    const std::optional<std::string> line =
        sunTimeFromDomePoint(solar, {x, y}, {x0 + kDomeCentreX, y0 + kDomeCentreY}, kDomeRadius);
    if (line) {
      runSolarPanelCommand(*line);
    } else {
      statusText = "No visible sun at this site/date or point outside the sky dome";
      invalidate();
    }
    return;
  }
  const double t = std::clamp((x - (x0 + kFieldLeft)) / kFieldWidth, 0.0, 1.0);
  // The track spans 1439 minutes, rounded to steps of five: its middle gives 143.9, rounded to
  // 144, hence 720 or 12:00. The right end rounds to 1440, which is no time of the day, and is
  // held at 1435.
  const int minute =
      std::clamp(5 * static_cast<int>(std::round(t * 1439.0 / 5.0)), 0, kLastMinuteOnSlider);
  // Pointer moves within the same five-minute step stop here; otherwise each would run a command
  // again.
  if (minute == solar.time.hour * 60 + solar.time.minute) return;
  CivilTime time = solar.time;
  time.hour = minute / 60;
  time.minute = minute % 60;
  runSolarPanelCommand(formatSunTimeCommand(time));
}

void AppWindow::endSolarPanelDrag() {
  solarTabState.solarDragMode = kSolarDragNone;
  if (host.hasMouseCapture()) host.releaseMouse();
  invalidate();
}

void AppWindow::updateSunHorizonFade() {
  if (!preferenceState.realtimeTheme) {
    preferenceState.realtimeSun = {};
  } else {
    // Works on a copy: the site's location is kept while its time becomes the computer's clock, so
    // the solar time the user set is untouched.
    SolarSettings site = runtime.solar;
    const LocalTimeWithZone now = localTimeWithZone();
    site.time = CivilTime{now.year,   now.month,  now.day,           now.hour,
                          now.minute, now.second, now.utcOffsetHours};
    const SunSample sun = site.sunSample(runtime.scheduler());
    preferenceState.realtimeSun = {true, sunHorizonFade(sun.elevation), sun.elevation};
  }
  // The renderer is told in both cases, so switching the realtime theme off also takes its tint
  // away.
  renderer.twilightEnabled = preferenceState.realtimeSun.on ? 1 : 0;
  renderer.twilightIntensity = preferenceState.realtimeSun.fade;
  invalidate();
}

}  // namespace kv::ui
