// Construction guides pulled out of the rulers: the ruler click that switches the unit, a drag
// cancelled over the ruler or by the cancel gesture, guides placed on the canvas (grid-snapped,
// or turned by the polar protractor), presses that start nothing, and the mouse capture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

// Rulers shown above a canvas of 944 x 570 and at its right edge; the view is centred on the
// drawing's origin at one pixel per unit, so the canvas centre (472, 315) shows (0, 0). A press
// on the top ruler at x = 472 has its base at (0, 285), on the right ruler at y = 315 at (472, 0).
struct RulerWindow : CreatedWindow {
  RulerWindow() {
    window.layout.canvas = {0, 30, 944, 600};
    window.layout.rulerTop = {0, 0, 944, 30};
    window.layout.rulerRight = {944, 30, 1000, 600};
    window.rulers.visible = true;
    window.document.drafting.gridSnap = 0;
  }
};

void expectNear(Vec2 actual, Vec2 expected, double tolerance = 1e-4) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(RulerGuides, AClickOnARulerSwitchesItsUnitAndPlacesNoGuide) {
  const struct {
    int before, after;
    const char* status;
  } cases[] = {{0, 3, "Ruler: IN (display only; drawing unchanged)"},
               {3, 0, "Ruler: MM (display only; drawing unchanged)"},
               {1, 3, "Ruler: IN (display only; drawing unchanged)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    RulerWindow w;
    w.window.rulers.unit = c.before;
    ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
    EXPECT_TRUE(w.host.mouseCaptured);
    w.window.endRulerGuideDrag(475, 15, false);  // 3 pixels away
    EXPECT_EQ(w.window.rulers.unit, c.after);
    EXPECT_EQ(w.window.renderer.rulerUnit, c.after);
    EXPECT_EQ(w.window.statusText, c.status);
    EXPECT_TRUE(w.window.rulers.guides().empty());
    EXPECT_FALSE(w.window.rulers.isGuideDragActive());
    EXPECT_FALSE(w.host.mouseCaptured);
  }
}

TEST(RulerGuides, ADragReleasedOffTheCanvasOrCancelledPlacesNothing) {
  const struct {
    const char* name;
    float x, y;
    bool cancel;
  } cases[] = {{"5 pixels away over the ruler", 477, 15, false},
               {"outside the window", 472, 700, false},
               {"cancelled on the canvas", 472, 200, true},
               {"cancelled where it started", 472, 15, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulerWindow w;
    ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
    w.window.endRulerGuideDrag(c.x, c.y, c.cancel);
    EXPECT_EQ(w.window.statusText, "Guide drag cancelled");
    EXPECT_TRUE(w.window.rulers.guides().empty());
    EXPECT_EQ(w.window.rulers.unit, kRulerUnitMillimetres);
    EXPECT_FALSE(w.window.rulers.isGuideDragActive());
    EXPECT_FALSE(w.host.mouseCaptured);
    EXPECT_EQ(w.host.mouseReleases, 1);
  }
}

TEST(RulerGuides, ReleasedOnTheCanvasAGuideRunsAcrossItsRuler) {
  RulerWindow w;
  ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
  EXPECT_EQ(w.window.statusText, "RULER guide drag");
  w.window.updateRulerGuideDrag(472, 100);
  EXPECT_EQ(w.window.cursorDrawingPoint, (Vec2{0, 215}));
  w.window.endRulerGuideDrag(472, 200, false);
  ASSERT_EQ(w.window.rulers.guides().size(), 1u);
  const RulerGuide vertical = w.window.rulers.guides()[0];
  EXPECT_EQ(vertical.id, 1u);
  EXPECT_EQ(vertical.point, (Vec2{0, 115}));  // on the vertical line through the base (0, 285)
  EXPECT_EQ(vertical.direction, (Vec2{0, 1}));
  EXPECT_EQ(vertical.fromRightRuler, 0);
  EXPECT_EQ(vertical.angleDegrees, 0.0);
  EXPECT_EQ(w.window.statusText, "Guide placed (1)");
  EXPECT_FALSE(w.host.mouseCaptured);

  ASSERT_TRUE(w.window.beginRulerGuideDrag(970, 315));
  w.window.endRulerGuideDrag(600, 315, false);
  ASSERT_EQ(w.window.rulers.guides().size(), 2u);
  const RulerGuide horizontal = w.window.rulers.guides()[1];
  EXPECT_EQ(horizontal.id, 2u);
  EXPECT_EQ(horizontal.point, (Vec2{128, 0}));
  EXPECT_EQ(horizontal.direction, (Vec2{-1, 0}));
  EXPECT_EQ(horizontal.fromRightRuler, 1);
  EXPECT_EQ(w.window.statusText, "Guide placed (2)");
}

TEST(RulerGuides, WithGridSnapTheGuideGoesThroughTheNearestGridNode) {
  RulerWindow w;
  w.window.document.drafting.gridSnap = 1;  // spacing 100
  ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
  w.window.endRulerGuideDrag(480, 210, false);  // (8, 105)
  ASSERT_EQ(w.window.rulers.guides().size(), 1u);
  EXPECT_EQ(w.window.rulers.guides()[0].point, (Vec2{0, 100}));
  EXPECT_EQ(w.window.rulers.guides()[0].direction, (Vec2{0, 1}));
}

TEST(RulerGuides, WithPolarOnTheGuideTurnsByWholeIncrements) {
  // From the base, the release lies 140 degrees counter-clockwise of the rest direction (0, 1).
  constexpr double kPi = 3.14159265358979323846;
  const double released = 140.0 * kPi / 180.0;
  const Vec2 base{0, 285};
  const Vec2 point = base + Vec2{-std::sin(released), std::cos(released)} * 100.0;
  const struct { double increment, angle; } cases[] = {{15, 135}, {50, 150}, {90, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.increment);
    RulerWindow w;
    w.window.document.drafting.polar = 1;
    w.window.document.drafting.gridSnap = 1;  // the grid does not move a polar drag
    w.window.document.drafting.polarIncrement = c.increment;
    ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
    EXPECT_EQ(w.window.statusText, "RULER guide drag / POLAR protractor");
    const DipPoint at = w.window.worldToScreen(point);
    w.window.endRulerGuideDrag(at.x, at.y, false);
    ASSERT_EQ(w.window.rulers.guides().size(), 1u);
    const RulerGuide guide = w.window.rulers.guides()[0];
    EXPECT_DOUBLE_EQ(guide.angleDegrees, c.angle);
    const double turned = c.angle * kPi / 180.0;
    expectNear(guide.direction, {-std::sin(turned), std::cos(turned)}, 1e-12);
    expectNear(guide.point, point);
    EXPECT_EQ(w.window.statusText, "Guide placed (1)");
  }
}

TEST(RulerGuides, PressesOffTheRulersOrWithoutAFiniteBaseStartNothing) {
  const struct {
    const char* name;
    bool rulersShown;
    float x, y;
    double viewScale;
  } cases[] = {{"rulers hidden", false, 472, 15, 1.0},
               {"on the canvas", true, 472, 200, 1.0},
               {"in the ruler corner", true, 970, 15, 1.0},
               {"view without a scale", true, 472, 15, 0.0},
               {"base beyond the doubles", true, 472, 15, 1e-320}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulerWindow w;
    w.window.rulers.visible = c.rulersShown;
    w.window.viewScale = c.viewScale;
    const std::string status = w.window.statusText;
    EXPECT_FALSE(w.window.beginRulerGuideDrag(c.x, c.y));
    EXPECT_FALSE(w.window.rulers.isGuideDragActive());
    EXPECT_EQ(w.host.mouseCaptures, 0);
    EXPECT_EQ(w.window.statusText, status);
    // A release without a drag does nothing either.
    w.window.endRulerGuideDrag(c.x, c.y, false);
    EXPECT_EQ(w.window.statusText, status);
    EXPECT_EQ(w.host.mouseReleases, 0);
  }
}

TEST(RulerGuides, ACaptureTheSystemRefusedIsNotReleased) {
  RulerWindow w;
  w.host.captureAvailable = false;
  ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
  EXPECT_EQ(w.host.mouseCaptures, 1);
  w.window.endRulerGuideDrag(472, 200, false);
  EXPECT_EQ(w.window.statusText, "Guide placed (1)");
  EXPECT_EQ(w.host.mouseReleases, 0);
}

}  // namespace
}  // namespace kv::ui
