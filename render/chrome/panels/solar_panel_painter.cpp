// The floating Solar / Sun Position card: the sky dome with the day's sun path and the current
// sun, the readouts, the five site and time rows, the two buttons, the status line and the month
// calendar. It is drawn in design units under one scaling transform.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/shell/layout/layout.h"
#include "app/shell/layout/solar_panel_placement.h"
#include "app/shell/sky_dome/sky_dome.h"
#include "app/shell/sky_dome/solar_calendar.h"
#include "app/shell/theme/theme_animator.h"
#include "core/text/format_fixed.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

using platform::CanvasRect;
using platform::TextAlignment;

namespace {

// In the card's design units. The cached sun path is kept for a dome of radius 1 and multiplied by
// this when drawn.
constexpr float kDomeRadius = 75.0f;
// The order must match the values array in drawSolarPanel, which also tests for index 3 (Date) and
// index 4 (Local time) to add their extras.
constexpr std::array<const char*, 5> kRowLabels{"Latitude", "Longitude", "UTC offset", "Date",
                                                "Local time"};
constexpr std::array<const char*, 12> kMonthNames{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kWeekdayHeads{"M", "T", "W", "T", "F", "S", "S"};

// Pads 0 to 9 only, so 7 gives "07" and 12 gives "12"; a negative value is written as it is.
std::string twoDigits(int value) {
  std::string text;
  if (value >= 0 && value < 10) text = "0";
  text += std::to_string(value);
  return text;
}

CanvasRect canvasRect(const CalendarRect& r) {
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
          static_cast<float>(r.bottom)};
}

}  // namespace

// Returns the day's path, recomputed only when the date, UTC offset, site or north offset differs
// from the cached key. The time of day is not part of the key, so dragging the sun within one day
// reuses the points. The reference is to a member that the next call may overwrite.
const SunPathCache& UiRenderer::cachedSunPath(const SolarSettings& settings) {
  SunPathCache& cache = sunPathCache_;
  const CivilTime& t = settings.time;
  // The comparison is exact, so even the smallest change of latitude, longitude or north offset
  // rebuilds the path.
  if (cache.valid && cache.year == t.year && cache.month == t.month && cache.day == t.day &&
      cache.utcOffsetHours == t.utcOffsetHours && cache.latitude == settings.latitude &&
      cache.longitude == settings.longitude && cache.northOffset == settings.northOffset)
    return cache;
  // The path is sampled from the start of the day, so two settings that differ only in clock time
  // give the same points.
  CivilTime midnight = t;
  midnight.hour = 0;
  midnight.minute = 0;
  midnight.second = 0;
  const std::vector<SunSample> samples = settings.sunPath(midnight);
  // Every slot is rewritten, even when sunPath returns fewer samples than there are points. A
  // missing sample, or one with no place on the dome, becomes a default point, so nothing of the
  // previous day remains. Centre 0 and radius 1 keep the points independent of where the card
  // stands.
  for (std::size_t i = 0; i < kSunPathPoints; ++i) {
    SunPathPoint& point = cache.points[i];
    const std::optional<Vec2> onDome =
        i < samples.size() ? skyDomePoint(samples[i], 0.0, 0.0, 1.0) : std::nullopt;
    point = onDome ? SunPathPoint{onDome->x, onDome->y, true} : SunPathPoint{};
  }
  cache.year = t.year;
  cache.month = t.month;
  cache.day = t.day;
  cache.utcOffsetHours = t.utcOffsetHours;
  cache.latitude = settings.latitude;
  cache.longitude = settings.longitude;
  cache.northOffset = settings.northOffset;
  // Set after the points and the key are filled in, so the entry counts as usable only once it is
  // complete.
  cache.valid = true;
  ++cache.rebuilds;
  return cache;
}

// Places the card, sets a scaling transform about its corner, draws everything in unscaled units
// and puts the old transform back. Both early returns come before the transform is changed, and a
// return added after that point would have to restore it.
void UiRenderer::drawSolarPanel(const Layout& layout, const SolarSettings& settings,
                                const SunSample& sun, std::string_view status, bool sunDragActive,
                                bool calendarOpen, int calendarYear, int calendarMonth) {
  if (!target()) return;
  const SolarPanelPlacement placement =
      fitSolarPanel(layout.canvas.left, layout.canvas.right, layout.sidePanel.left,
                    layout.sidePanel.top, layout.sidePanel.bottom);
  if (!placement.visible) return;
  const float x = placement.x, y = placement.y, s = placement.scale;
  const platform::CanvasTransform saved = transform();
  // The offset x - s * x keeps the card's top left corner fixed while the rest scales towards it.
  // With x = 100 and s = 0.5 the offset is 50, so 100 maps to 100 and 300 maps to 200.
  setTransform(saved.after({s, 0.0, 0.0, s, x - s * x, y - s * y}));

  drawCardSurface({x, y, x + kSolarPanelWidth, y + kSolarPanelHeight}, 12.0f);
  drawText("Solar / Sun Position", {x + 16, y + 12, x + 328, y + 41}, titleFormat.get(),
           textColor(), TextAlignment::Leading);
  drawFieldBox({x + 348, y + 12, x + 422, y + 41}, 7.0f, 1.0f, "CLOSE");

  // An elevation of exactly 0 counts as up, and one that is not finite counts as down. The result
  // sets the colour of both the path and the marker.
  const bool sunUp = std::isfinite(sun.elevation) && sun.elevation >= 0.0;
  const platform::CanvasColor sunColor = sunUp ? accentColor() : highlightColor();
  // The centre of the dome. The compass letters and the two text lines below it are placed from cy
  // too, so they move along with it.
  const float cx = x + 219.0f, cy = y + 150.0f;
  if (const auto lines = solidBrush(textMutedColor())) {
    strokeEllipse({{cx, cy}, kDomeRadius, kDomeRadius}, *lines, 1.4f);
    strokeEllipse({{cx, cy}, kDomeRadius / 2, kDomeRadius / 2}, *lines, 0.7f);
    drawLine({cx - kDomeRadius, cy}, {cx + kDomeRadius, cy}, *lines, 0.65f);
    drawLine({cx, cy - kDomeRadius}, {cx, cy + kDomeRadius}, *lines, 0.65f);
  }
  const auto letter = [&](const char* text, CanvasRect rect) {
    drawText(text, rect, smallFormat.get(), textColor(), TextAlignment::Center);
  };
  // Canvas y grows downwards, so north has the smaller y. N, E and W stand just outside the rim of
  // 75, while S sits inside it, from 57 to 74, because the caption begins at 78.
  letter("N", {cx - 10, cy - 97, cx + 10, cy - 80});
  letter("E", {cx + 78, cy - 10, cx + 96, cy + 12});
  letter("S", {cx - 10, cy + 57, cx + 10, cy + 74});
  letter("W", {cx - 97, cy - 10, cx - 77, cy + 12});

  const SunPathCache& path = cachedSunPath(settings);
  if (const auto pathBrush = solidBrush(sunColor)) {
    // Starts at 1 because each step joins a point to the one before it.
    for (std::size_t i = 1; i < kSunPathPoints; ++i) {
      const SunPathPoint& a = path.points[i - 1];
      const SunPathPoint& b = path.points[i];
      // A segment needs both of its ends on the dome, so the path breaks at a gap and is not drawn
      // straight across it.
      if (!a.visible || !b.visible) continue;
      drawLine(
          {cx + kDomeRadius * static_cast<float>(a.x), cy + kDomeRadius * static_cast<float>(a.y)},
          {cx + kDomeRadius * static_cast<float>(b.x), cy + kDomeRadius * static_cast<float>(b.y)},
          *pathBrush, 1.75f);
    }
    // The marker is computed from the live sample with the real centre and radius, not taken from
    // the cached path, so it follows the time of day. If the sun has no place on the dome there is
    // no marker.
    if (const std::optional<Vec2> marker = skyDomePoint(sun, cx, cy, kDomeRadius)) {
      const float radius = sunDragActive ? 7.0f : 5.0f;
      fillEllipse({{static_cast<float>(marker->x), static_cast<float>(marker->y)}, radius, radius},
                  *pathBrush);
    }
  }
  drawText("Sun path / drag = local time", {x + 20, cy + 78, x + 418, cy + 96}, smallFormat.get(),
           textColor(), TextAlignment::Center);
  drawText("Az " + formatFixed(sun.azimuth, 2) + "\u00B0   El " + formatFixed(sun.elevation, 2) +
               "\u00B0",
           {x + 20, cy + 97, x + 418, cy + 115}, smallFormat.get(), textMutedColor(),
           TextAlignment::Center);

  const CivilTime& t = settings.time;
  // In the order of kRowLabels. The date row shows month and then day, such as "03 / 09", without
  // the year.
  const std::array<std::string, 5> values{
      formatFixed(settings.latitude, 4), formatFixed(settings.longitude, 4),
      formatFixed(t.utcOffsetHours, 2), twoDigits(t.month) + " / " + twoDigits(t.day),
      twoDigits(t.hour) + ":" + twoDigits(t.minute)};
  for (std::size_t i = 0; i < kRowLabels.size(); ++i) {
    // Rows are 37 apart from 267, so the last starts at 415 and its boxes end at 444, 9 above the
    // next button at 453.
    const float v = y + 267.0f + 37.0f * static_cast<float>(i);
    drawText(kRowLabels[i], {x + 16, v, x + 122, v + 30}, smallFormat.get(), textMutedColor(),
             TextAlignment::Leading);
    // The hyphen-minus: the chrome's faces have no U+2212.
    drawFieldBox({x + 124, v, x + 152, v + 29}, 5.0f, 1.0f, "-");
    drawFieldBox({x + 156, v, x + 388, v + 29}, 5.0f, 1.0f, values[i]);
    drawFieldBox({x + 392, v, x + 420, v + 29}, 5.0f, 1.0f, "+");
    // Drawn after the value box because it lies on top of that box's right end.
    if (i == 3)
      drawText("CAL", {x + 352, v, x + 383, v + 29}, smallFormat.get(), accentColor(),
               TextAlignment::Center);
    if (i == 4) {
      // 1439 is 23 * 60 + 59, the last minute of the day, so 23:59 fills the whole bar of 214
      // units. Noon gives 720 / 1439, or about 107 units. The clamp keeps an out-of-range time
      // from drawing past the ends.
      const float dayFraction = std::clamp((t.hour * 60.0f + t.minute) / 1439.0f, 0.0f, 1.0f);
      if (const auto bar = solidBrush(borderColor()))
        drawLine({x + 165, v + 25}, {x + 379, v + 25}, *bar, 2.0f);
      if (const auto elapsed = solidBrush(accentColor()))
        drawLine({x + 165, v + 25}, {x + 165 + 214.0f * dayFraction, v + 25}, *elapsed, 2.7f);
    }
  }

  drawFieldBox({x + 16, y + 453, x + 422, y + 489}, 7.0f, 1.2f, "SOLARHEIGHT");
  const CanvasRect generate{x + 16, y + 497, x + 422, y + 540};
  if (const auto accent = solidBrush(accentColor())) {
    fillRoundedRect(roundedRect(generate, 8.0f), *accent);
    strokeRoundedRect(roundedRect(generate, 8.0f), *accent, 1.8f);
  }
  // The caption lies on the accent fill: white for the Lavender theme, near black for the others.
  const bool lavender = themeAnimator().appliedTheme() == UiTheme::Lavender;
  drawText("GENERATE SHADOW", generate, smallFormat.get(),
           colorWithAlpha(lavender ? 0xFFFFFF : 0x121212, 1.0f), TextAlignment::Center);
  if (!status.empty())
    drawText(status, {x + 16, y + 543, x + 422, y + 565}, smallFormat.get(), highlightColor(),
             TextAlignment::Leading);

  // Comes after the rows and buttons so that the popup covers them, and before the transform is
  // restored so that it scales with the card.
  if (calendarOpen) drawSolarCalendar(x, y, settings, calendarYear, calendarMonth);
  // Without this, whatever is drawn after the card would be scaled and shifted too.
  setTransform(saved);
}

// Year and month say which page is open and may differ from the date in settings, which is used
// only to highlight the set day.
void UiRenderer::drawSolarCalendar(float x, float y, const SolarSettings& settings, int year,
                                   int month) {
  // The origin is in the card's unscaled units, since the caller's transform is still in force.
  const SolarCalendarLayout calendar = solarCalendarLayout(x + 156.0, y + 259.0, 266.0, 1.0);
  if (!calendar.valid) return;
  const CanvasRect popup = canvasRect(calendar.popup);
  if (const auto fill = solidBrush(panelBackgroundColor()))
    fillRoundedRect(roundedRect(popup, 9.0f), *fill);
  if (const auto border = solidBrush(borderColor()))
    strokeRoundedRect(roundedRect(popup, 9.0f), *border, 1.5f);
  drawText("<", canvasRect(calendar.previousMonth), smallFormat.get(), textColor(),
           TextAlignment::Center);
  drawText(">", canvasRect(calendar.nextMonth), smallFormat.get(), textColor(),
           TextAlignment::Center);
  // The clamp keeps the name lookup inside the table: month 0 would read January and 13 December.
  // The day cells below get the month unclamped.
  drawText(std::string(kMonthNames[static_cast<std::size_t>(std::clamp(month, 1, 12) - 1)]) + " " +
               std::to_string(year),
           canvasRect(calendar.title), smallFormat.get(), textColor(), TextAlignment::Center);
  for (std::size_t k = 0; k < kWeekdayHeads.size(); ++k)
    drawText(kWeekdayHeads[k], canvasRect(calendar.weekdayHeads[k]), smallFormat.get(),
             textMutedColor(), TextAlignment::Center);
  const CivilTime& set = settings.time;
  for (int cell = 0; cell < kCalendarDayCells; ++cell) {
    const std::optional<int> day = calendarCellDate(year, month, cell);
    // A cell without a day of this month stays blank, with neither number nor highlight.
    if (!day) continue;
    const CanvasRect rect = canvasRect(calendar.dayCells[static_cast<std::size_t>(cell)]);
    // All three parts must match, so the same day number on another month's page is not lit. The
    // fill goes down before the number so that the number stays readable.
    if (set.year == year && set.month == month && set.day == *day)
      if (const auto soft = solidBrush(accentBackgroundColor()))
        fillRoundedRect(roundedRect(rect, 4.0f), *soft);
    drawText(std::to_string(*day), rect, smallFormat.get(), textColor(), TextAlignment::Center);
  }
  drawText("Close / Esc", canvasRect(calendar.closeBar), smallFormat.get(), textMutedColor(),
           TextAlignment::Center);
}

}  // namespace kv::ui
