// The Solar / Sun Position card: its placement and scale, the readouts and rows, the day bar,
// the sun path and its cache, the calendar, and the theme's text on GENERATE SHADOW.
#include <cmath>

#include "app/shell/layout/solar_panel_placement.h"
#include "compute/solar/sun_position.h"
#include "tests/render/chrome/panels/chrome_fixture.h"
#include "tests/render/chrome/theme_scope.h"

namespace kv::ui::testing {
namespace {

// Draws the solar card from settings, a sun sample and a status text, then checks the trace for
// its readouts, lines and calendar. The settings drive the date, the site, the day bar and the sun
// path, while the sample drives the angle readout and the marker, so tests can vary the two
// independently. Placement is recomputed from the current layout at each call, which lets a test
// resize the panel and compare at once. One test asks the renderer for the cached path directly,
// without painting.
class SolarPanelTest : public ChromeTest {
 protected:
  void paintPanel(bool calendarOpen = false, int calendarYear = 2024, int calendarMonth = 2) {
    paintWith([&] {
      renderer.drawSolarPanel(layout, settings, sun, status, false, calendarOpen, calendarYear,
                              calendarMonth);
    });
  }
  // The card's design point in window pixels.
  platform::CanvasPoint onScreen(float dx, float dy) const {
    const SolarPanelPlacement p = placement();
    return {p.x + dx * p.scale, p.y + dy * p.scale};
  }
  SolarPanelPlacement placement() const {
    return fitSolarPanel(layout.canvas.left, layout.canvas.right, layout.sidePanel.left,
                         layout.sidePanel.top, layout.sidePanel.bottom);
  }
  std::size_t linesOfWidth(float width) const {
    // Stroke width tells the card's lines apart: 1.75 for the sun path, and 2.7 for the elapsed
    // part of the day bar.
    std::size_t count = 0;
    for (const DrawRecord* line : trace.ofKind(DrawKind::Line))
      if (std::abs(line->stroke - width) < 0.01f) ++count;
    return count;
  }

  SolarSettings settings;
  // The sample is set by hand and not computed from the settings. Its last two values are the
  // azimuth and elevation that the readout shows.
  SunSample sun{0, 0, 0, 180.0, 45.0};
  std::string status;
};

TEST_F(SolarPanelTest, ShownOnlyWithRoomAndScaledDownToFit) {
  // 250 below the 53 at the top is too little even for a scaled card, so nothing is drawn. 283 is
  // enough, at scale 0.5.
  layout.sidePanel.bottom = layout.sidePanel.top + 53.0f + 250.0f;
  paintPanel();
  EXPECT_EQ(trace.findText("Solar / Sun Position"), nullptr);

  layout.sidePanel.bottom = layout.sidePanel.top + 53.0f + 283.0f;
  paintPanel();
  ASSERT_NE(trace.findText("Solar / Sun Position"), nullptr);
  const SolarPanelPlacement p = placement();
  EXPECT_FLOAT_EQ(p.scale, 0.5f);
  // At scale 0.5 the card's full size of 438 by 566 becomes 219 by 283, which uses all the height
  // available.
  EXPECT_FLOAT_EQ(p.width, 219.0f);
  EXPECT_FLOAT_EQ(p.height, 283.0f);
  const auto transforms = trace.ofKind(DrawKind::Transform);
  ASSERT_FALSE(transforms.empty());
  EXPECT_DOUBLE_EQ(transforms.front()->transform.xx, 0.5);
}

TEST_F(SolarPanelTest, ReadoutsRowsAndTheDayBar) {
  // Single digits are chosen so that the date and time have to be padded with zeros.
  settings.time.month = 3;
  settings.time.day = 9;
  settings.time.hour = 7;
  settings.time.minute = 5;
  paintPanel();
  for (const char* text : {"Az 180.00\u00B0   El 45.00\u00B0", "03 / 09", "07:05", "37.5665",
                           "126.9780", "9.00", "CAL", "SOLARHEIGHT", "GENERATE SHADOW", "CLOSE"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(trace.findText(text), nullptr);
  }
  const struct {
    int hour, minute;
    float length;
  } bars[] = {{23, 59, 214.0f}, {0, 0, 0.0f}, {12, 0, 214.0f * 720.0f / 1439.0f}};
  for (const auto& b : bars) {
    SCOPED_TRACE(b.hour * 60 + b.minute);
    settings.time.hour = b.hour;
    settings.time.minute = b.minute;
    paintPanel();
    const DrawRecord* elapsed = nullptr;
    for (const DrawRecord* line : trace.ofKind(DrawKind::Line))
      if (std::abs(line->stroke - 2.7f) < 0.01f) elapsed = line;
    ASSERT_NE(elapsed, nullptr);
    EXPECT_NEAR(elapsed->rect.right - elapsed->rect.left, b.length, 0.01f);
  }
}

TEST_F(SolarPanelTest, PolarNightDrawsTheDomeWithoutPathOrMarker) {
  // At latitude 85 the December sun stays below the horizon all day, so no part of the path is
  // visible. The negative elevation of the sample removes the marker.
  settings.latitude = 85.0;
  settings.time.month = 12;
  settings.time.day = 21;
  sun.elevation = -20.0;
  paintPanel();
  EXPECT_NE(trace.findText("N"), nullptr);
  EXPECT_NE(trace.findText("Az 180.00\u00B0   El -20.00\u00B0"), nullptr);
  EXPECT_EQ(linesOfWidth(1.75f), 0u);
  EXPECT_TRUE(trace.ofKind(DrawKind::FillEllipse).empty());

  // A summer day at the same site draws a path, gold while the current sun is down.
  settings.time.month = 6;
  paintPanel();
  // Only the month has changed. The sample is still at -20, so the path depends on the day and
  // site, not on the current sun.
  EXPECT_GT(linesOfWidth(1.75f), 100u);
  for (const DrawRecord* line : trace.ofKind(DrawKind::Line))
    if (std::abs(line->stroke - 1.75f) < 0.01f) {
      EXPECT_EQ(rgbOf(line->color), livePalette().highlight);
      break;
    }
}

TEST_F(SolarPanelTest, TheSunPathIsRebuiltOnlyForANewDayOrSite) {
  // rebuilds is a running count, so the test compares against its first value and not against a
  // fixed number.
  const std::uint64_t first = renderer.cachedSunPath(settings).rebuilds;
  // The path covers a whole day, so the time within the day must not cause a rebuild.
  settings.time.hour = 15;
  settings.time.minute = 42;
  EXPECT_EQ(renderer.cachedSunPath(settings).rebuilds, first);
  std::uint64_t expected = first;
  // The unary plus turns each lambda into a plain function pointer. Without it the five would have
  // different types and could not share one list.
  const auto changes = {+[](SolarSettings& s) { s.time.utcOffsetHours = 8.0; },
                        +[](SolarSettings& s) { s.time.day = 2; },
                        +[](SolarSettings& s) { s.latitude = 10.0; },
                        +[](SolarSettings& s) { s.longitude = 10.0; },
                        +[](SolarSettings& s) { s.northOffset = 12.0; }};
  for (const auto change : changes) {
    change(settings);
    // The changes add up, and each must cause exactly one rebuild; a setting ignored by the cache
    // would leave the count behind.
    EXPECT_EQ(renderer.cachedSunPath(settings).rebuilds, ++expected);
  }
  // At noon in Seoul the path passes near the south: its lowest point on the dome.
  settings = SolarSettings{};
  const SunPathCache& path = renderer.cachedSunPath(settings);
  // Points are ten minutes apart, so index 72 is minute 720, noon, and index 0 is midnight, when
  // the sun is down.
  const SunPathPoint& noon = path.points[72];
  ASSERT_TRUE(noon.visible);
  EXPECT_GT(noon.y, 0.3);
  EXPECT_FALSE(path.points[0].visible);
}

TEST_F(SolarPanelTest, CalendarShowsTheMonthsDaysAndMarksTheSetDate) {
  settings.time.year = 2024;
  settings.time.month = 2;
  settings.time.day = 14;
  paintPanel(true, 2024, 2);
  EXPECT_NE(trace.findText("February 2024"), nullptr);
  EXPECT_NE(trace.findText("29"), nullptr);
  EXPECT_EQ(trace.findText("30"), nullptr);
  EXPECT_NE(trace.findText("Close / Esc"), nullptr);
  const DrawRecord* marked = trace.findText("14");
  ASSERT_NE(marked, nullptr);
  const platform::CanvasPoint centre =
      onScreen((marked->rect.left + marked->rect.right) / 2 - placement().x,
               marked->rect.top + 3 - placement().y);
  // 12 pixels left of the centre is beside the digits, so the pixel shows the cell's fill, the
  // light theme's soft accent.
  EXPECT_EQ(pixel(static_cast<int>(centre.x) - 12, static_cast<int>(centre.y)), 0xD9E9E2u);

  // 2024 is a leap year and 2023 is not, so the 29th must vanish.
  paintPanel(true, 2023, 2);
  EXPECT_NE(trace.findText("28"), nullptr);
  EXPECT_EQ(trace.findText("29"), nullptr);

  // A month above 12 is titled as December, but no day cells are drawn.
  paintPanel(true, 2024, 13);
  EXPECT_NE(trace.findText("December 2024"), nullptr);
  EXPECT_EQ(trace.findText("1"), nullptr);
}

TEST_F(SolarPanelTest, GenerateShadowTextIsWhiteOnlyInLavender) {
  for (const UiTheme theme : {UiTheme::Light, UiTheme::Lavender, UiTheme::Dark}) {
    SCOPED_TRACE(static_cast<int>(theme));
    // The scope lasts for one pass of the loop, so each theme is painted on its own.
    ThemeScope scope(theme);
    paintPanel();
    const DrawRecord* text = trace.findText("GENERATE SHADOW");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(rgbOf(text->color), theme == UiTheme::Lavender ? 0xFFFFFFu : 0x121212u);
  }
}

}  // namespace
}  // namespace kv::ui::testing
