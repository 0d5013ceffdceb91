// The ribbon rail, the flyout and the command button's states.
#include <cmath>
#include <limits>

#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

// Takes channels from 0 to 255 and scales them to the 0 to 1 range of CanvasColor; alpha is given
// in that range already.
constexpr platform::CanvasColor rgba(int r, int g, int b, double a) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}

TEST_F(ChromeTest, RailButtonsShowTheIconOfTheirGroup) {
  paintChrome();
  const auto icons = ofKind(step("ribbon"), DrawKind::Icon);
  std::vector<std::uint32_t> ids;
  for (const DrawRecord* icon : icons)
    ids.push_back(icon->icon);
  // The ids are compared in paint order, so this fixes the order of the groups as well as their
  // icons. The rail draws no captions, which makes the icon the one thing that tells the groups
  // apart.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1, 17, 7, 6, 19, 22, 23, 24}));
  EXPECT_TRUE(ofKind(step("ribbon"), DrawKind::Text).empty());
}

TEST_F(ChromeTest, ShortRailButtonKeepsHalfItsScale) {
  // The button is squeezed to a height of 10. At the lower limit of the scale the icon is inset by
  // 5 on each side, so 100 + 5 and 110 - 5 meet at 105 and its height is exactly zero, not
  // negative.
  layout.groupButtons[0].rect = {14, 100, 58, 110};
  paintWith([&] { renderer.drawRibbon(layout, "", "", ""); });
  const DrawRecord& fill = *trace.ofKind(DrawKind::FillRoundedRect).front();
  EXPECT_FLOAT_EQ(fill.radius, 4.0f);
  const DrawRecord& icon = *trace.ofKind(DrawKind::Icon).front();
  expectRect(icon.rect, 19, 105, 53, 105);
  EXPECT_FLOAT_EQ(icon.stroke, 0.725f);
}

// The fill, border and ink of one button state; no border when `border` is absent.
struct ButtonCase {
  const char* name;
  const char* command;
  bool active, hovered, pressed;
  platform::CanvasColor fill;
  std::optional<platform::CanvasColor> border;
  platform::CanvasColor ink;
};

TEST_F(ChromeTest, ButtonColoursFollowTheCommandAndState) {
  const ThemePalette& p = livePalette();
  const platform::CanvasColor text = colorWithAlpha(p.text, 1);
  const platform::CanvasColor muted = colorWithAlpha(p.textMuted, 1);
  const platform::CanvasColor border = colorWithAlpha(p.border, 0.45f);
  const platform::CanvasColor warningBorder = rgba(223, 135, 55, 0.64);
  const platform::CanvasColor warningInk = rgba(255, 240, 219, 1);
  // The command decides which set of colours applies, then the state picks within it. A
  // destructive button changes its fill but keeps its border and ink; the report button keeps its
  // fill and gains a border when pressed; a plain button has no border while idle.
  const ButtonCase cases[] = {
      {"destructive idle", "DELETE", false, false, false, rgba(169, 77, 10, 1), warningBorder,
       warningInk},
      {"destructive hovered", "DELETE", false, true, false, rgba(197, 101, 22, 1), warningBorder,
       warningInk},
      {"destructive pressed", "DELETE", false, false, true, rgba(133, 59, 8, 1), warningBorder,
       warningInk},
      {"report idle", "$REPORT", false, false, false, colorWithAlpha(p.highlight, 0.12f), {}, text},
      {"report pressed", "$REPORT", false, false, true, colorWithAlpha(p.highlight, 0.12f), border,
       text},
      {"plain idle",
       "LINE",
       false,
       false,
       false,
       colorWithAlpha(p.panelBackground, 0.88f),
       {},
       muted},
      {"plain active", "LINE", true, false, false, colorWithAlpha(p.accentBackground, 1),
       colorWithAlpha(p.accent, 0.6f), text},
      {"plain hovered", "LINE", false, true, false, colorWithAlpha(p.panelRaised, 0.96f), border,
       text},
      {"plain pressed", "LINE", false, false, true, colorWithAlpha(p.inputBackground, 0.98f),
       border, text},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RibbonItem item{"Caption", c.command, "Modify", kRibbonMedium, {100, 200, 200, 254}};
    // Painting one button by itself leaves exactly one rounded fill in the trace, so index 0 below
    // is the button's background.
    paintWith([&] { renderer.drawRibbonButton(item, c.active, c.hovered, c.pressed, false); });
    const auto fills = trace.ofKind(DrawKind::FillRoundedRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(sameColor(fills[0]->color, c.fill));
    EXPECT_FLOAT_EQ(fills[0]->radius, 7.0f);
    const auto strokes = trace.ofKind(DrawKind::StrokeRoundedRect);
    // The count is checked for both outcomes, so a border drawn where none belongs fails the case
    // too. It also guards the access to the first stroke.
    ASSERT_EQ(strokes.size(), c.border ? 1u : 0u);
    if (c.border) {
      EXPECT_TRUE(sameColor(strokes[0]->color, *c.border));
    }
    const DrawRecord* caption = trace.findText("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(sameColor(caption->color, c.ink));
    EXPECT_EQ(caption->format, TraceFormat::SmallBold);
  }
}

TEST_F(ChromeTest, CommandWithoutIconDrawsTheGenericOne) {
  const RibbonItem item{"Odd", "NOSUCHCOMMAND", "", kRibbonSmall, {10, 10, 98, 42}};
  paintWith([&] { renderer.drawRibbonButton(item, false, false, false, true); });
  ASSERT_EQ(trace.ofKind(DrawKind::Icon).size(), 1u);
  // An unknown command falls back to icon 24 rather than leaving the button without one.
  EXPECT_EQ(trace.ofKind(DrawKind::Icon)[0]->icon, 24u);
}

TEST_F(ChromeTest, ModifyFlyoutShowsDeleteInItsWarningColours) {
  // Group 3 is the one whose flyout carries the title "Modify"; the hovered command is matched to
  // its tile by name.
  buildLayout(3, false);
  frame.hoveredCommand = "DELETE";
  paintChrome();
  const auto ribbon = step("ribbon");
  ASSERT_NE(findText(ribbon, "Modify"), nullptr);
  ASSERT_NE(findText(ribbon, "DELETE"), nullptr);
  EXPECT_TRUE(sameColor(findText(ribbon, "DELETE")->color, rgba(255, 240, 219, 1)));
  bool hoveredFill = false;
  // A fill record is not tied to a command here, so the hovered tile is recognised by the
  // destructive hover colour, 197, 101, 22.
  for (const DrawRecord* fill : ofKind(ribbon, DrawKind::FillRoundedRect))
    hoveredFill = hoveredFill || sameColor(fill->color, rgba(197, 101, 22, 1));
  EXPECT_TRUE(hoveredFill);
  EXPECT_FALSE(ofKind(ribbon, DrawKind::FillPath).empty());
}

TEST_F(ChromeTest, TilesReachingPastTheViewportAreSkipped) {
  buildLayout(3, false);
  ASSERT_TRUE(layout.flyout.valid);
  // The label is copied out before painting, and the tile at index 0 belongs to the item at index
  // 0.
  const std::string label = layout.flyoutItems[0].label;
  // The two distances lie on either side of the tolerance: a tile 0.001 outside the viewport is
  // still painted, one 0.002 outside is skipped. The 0.0015 in the check merely separates the two
  // cases.
  for (const double past : {0.001, 0.002}) {
    SCOPED_TRACE(past);
    FlyoutRect& tile = layout.flyout.tiles[0];
    tile.left = layout.flyout.viewport.left - past;
    paintChrome();
    EXPECT_EQ(findText(step("ribbon"), label) != nullptr, past < 0.0015);
  }
}

TEST_F(ChromeTest, FlyoutOutlineIsRebuiltOnlyWhenItsNumbersChange) {
  buildLayout(3, false);
  paintChrome();
  paintChrome();
  // Two paints with the same numbers count as one build, so the second reused the stored outline.
  EXPECT_EQ(renderer.flyoutOutlineBuilds(), 1u);
  layout.flyout.panel.right += 1.0;
  paintChrome();
  EXPECT_EQ(renderer.flyoutOutlineBuilds(), 2u);
  // NaN never compares equal, not even to itself, so the stored numbers cannot match again and
  // both of the next paints rebuild: 2 + 2 = 4. The rebuilt outline is not drawn, as the missing
  // path shows.
  layout.flyout.connectorLower.points[0].y = std::numeric_limits<double>::quiet_NaN();
  paintChrome();
  paintChrome();
  EXPECT_EQ(renderer.flyoutOutlineBuilds(), 4u);
  // Nothing of the outline, but the title and tiles still.
  EXPECT_TRUE(ofKind(step("ribbon"), DrawKind::FillPath).empty());
  EXPECT_NE(findText(step("ribbon"), "Modify"), nullptr);
}

TEST_F(ChromeTest, HoveredButtonGrowsAtOnceWithReducedMotion) {
  // Save is the first button of the quick bar, so its scale is the horizontal factor of the step's
  // first record. If that record is not a transform the result is 0, which fails the check for
  // growth.
  const auto saveScale = [&] {
    const auto records = step("quick bar");
    return records.front()->kind == DrawKind::Transform ? records.front()->transform.xx : 0.0;
  };
  frame.hoveredCommand = "SAVE";
  paintChrome();
  EXPECT_GT(saveScale(), 1.0);
  // With motion on, the first paint after the hover lands strictly between rest and the full 1.02,
  // so the growth is spread over several paints.
  EXPECT_LT(saveScale(), 1.02 - 1e-4);

  // Moving the hover at the same time tests both directions: Share must reach full size and Save
  // must fall back to 1 within this one paint.
  renderer.reduceMotion = 1;
  frame.hoveredCommand = "$SHARE";
  paintChrome();
  const auto records = step("quick bar");
  // Share is the second button: its transform follows Save's restore.
  std::vector<double> scales;
  for (const DrawRecord* record : ofKind(records, DrawKind::Transform))
    scales.push_back(record->transform.xx);
  // Each button contributes a scaling transform and its restore, so index 0 is Save and index 2 is
  // Share. Two buttons make four transforms, the least needed for these indices to hold.
  ASSERT_GE(scales.size(), 4u);
  EXPECT_NEAR(scales[2], 1.02, 1e-9);
  EXPECT_NEAR(scales[0], 1.0, 1e-9);
}

}  // namespace
}  // namespace kv::ui::testing
