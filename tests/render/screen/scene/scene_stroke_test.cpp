// The screen's stroke and fill operations: linetypes and their dots, wide polylines and loop
// fills under planes, grip markers, and batched polylines with their closing edge.
#include "render/screen/scene/scene_stroke.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/store/entity_records.h"
#include "tests/render/screen/scene/recording_surface.h"

namespace kv::ui {
namespace {

using testing::RecordingSurface;

// Checks what strokes, fills, grip markers and polyline helpers send to a canvas, mostly by
// reading back the calls stored in a RecordingSurface and once by reading pixels of an
// ImageCanvas. A typical test takes a stroke from the fixture, sets its linetype, placement, clip
// stack or planes by name, runs one operation and compares screen coordinates. The stroke draws on
// the fixture's own surface, so loops that draw repeatedly reset it between runs. World y points
// up and screen y down: under the fixture's mapping, world (x, y) lands on (32 + x, 32 - y).
constexpr std::array<double, 2> kDashGap = {0.5, -0.5};
// In these patterns a positive entry is a dash, a negative one a gap and zero a dot. This one is a
// dot followed by a gap of 1, so it repeats every 1 unit.
constexpr std::array<double, 2> kDotGap = {0.0, -1.0};
constexpr std::array<double, 2> kFineDash = {0.001, -0.001};
const LinetypeDefinition kDashed{"DASHED", "", kDashGap};
const LinetypeDefinition kDotted{"DOT", "", kDotGap};
const LinetypeDefinition kFine{"FINE", "", kFineDash};
const LinetypeDefinition kContinuous{"CONTINUOUS", "", {}};

// A 64 x 64 canvas with the drawing origin at its centre, one unit a pixel.
class StrokeTest : public ::testing::Test {
 protected:
  // Leaves the linetype, placement, clip stack and planes null; a test assigns the ones it needs
  // afterwards. The arguments are positional, so a change in the member order of SceneStroke has
  // to be repeated here.
  SceneStroke stroke(StrokeVariant variant = StrokeVariant::TopLevel, float width = 1.0f) {
    return SceneStroke{surface, mapping, brush,   width,   nullptr, 1.0,
                       nullptr, nullptr, nullptr, scratch, variant};
  }

  RecordingSurface surface;
  SceneViewMapping mapping{{0, 0, 64, 64}, {0, 0}, 1.0};
  platform::SolidBrush brush{{1.0, 0.0, 0.0, 1.0}};
  SceneStrokeScratch scratch;
};

// Keeps x <= 0.
ClippingPlaneStack leftHalf() {
  // The normal (-1, 0) points to the side that is kept, and the plane passes through the origin,
  // hence x <= 0.
  const ClippingPlaneStackEntry entry{{0, 0}, {-1, 0}, AffineFunction2D{}};
  return buildClippingPlaneStack({&entry, 1});
}

TEST_F(StrokeTest, ContinuousLinetypesDrawOneLinePerSegment) {
  // A null linetype and one with an empty pattern must both come out solid. The cast gives both
  // list elements the same pointer type, without which the list's type could not be deduced.
  for (const LinetypeDefinition* linetype :
       {static_cast<const LinetypeDefinition*>(nullptr), &kContinuous}) {
    surface = {};
    SceneStroke s = stroke();
    s.linetype = linetype;
    // The start distance of 3.7 has no pattern to shift here, so the line still runs over the full
    // segment, from 32 - 10 = 22 to 32 + 10 = 42.
    s.drawLinetypeSegment({-10, 0}, {10, 0}, 3.7);
    ASSERT_EQ(surface.lines.size(), 1u);
    EXPECT_FLOAT_EQ(surface.lines[0].from.x, 22.0f);
    EXPECT_FLOAT_EQ(surface.lines[0].to.x, 42.0f);
    EXPECT_EQ(surface.lines[0].rgb, 0xFF0000u);
  }
}

TEST_F(StrokeTest, DashesRunOnFromTheStartDistance) {
  SceneStroke s = stroke();
  s.linetype = &kDashed;
  // The pattern is 1 unit long, and a start distance of 0.5 is exactly where its dash ends. The
  // first half unit of the segment is therefore blank.
  s.drawLinetypeSegment({0, 0}, {2, 0}, 0.5);
  // The pattern starts in its gap: dashes at 0.5-1.0 and 1.5-2.0.
  ASSERT_EQ(surface.lines.size(), 2u);
  // The first dash starts at 32 + 0.5 and the second ends with the segment at 32 + 2.
  EXPECT_FLOAT_EQ(surface.lines[0].from.x, 32.5f);
  EXPECT_FLOAT_EQ(surface.lines[1].to.x, 34.0f);
}

TEST_F(StrokeTest, PatternsOpeningWithADotPutOneAtWholePatternLengths) {
  // With a pattern length of 1, all three distances fall on phase 0, where the dot sits. The
  // segment is only 0.5 long, so it ends before the next dot, and a second one would mean the
  // phase was lost.
  for (double start : {0.0, 1.0, 5.0}) {
    surface = {};
    SceneStroke s = stroke();
    s.linetype = &kDotted;
    s.drawLinetypeSegment({0, 0}, {0.5, 0}, start);
    ASSERT_EQ(surface.dots.size(), 1u) << start;
    EXPECT_FLOAT_EQ(surface.dots[0].ellipse.center.x, 32.0f);
    EXPECT_TRUE(surface.lines.empty());
  }
}

// The top-level radius grows with the width but has a lower bound: width 3 gives 2.16, which is
// 0.72 x 3, while width 1 gives 1.2 instead of 0.72. Placed strokes match the top-level result at
// width 3, and reference strokes use 1.35 at both widths tested.
TEST_F(StrokeTest, DotRadiusFollowsTheStrokeAndVariant) {
  struct Case {
    StrokeVariant variant;
    float width;
    float radius;
  };
  for (const Case& c :
       {Case{StrokeVariant::TopLevel, 3.0f, 2.16f}, Case{StrokeVariant::TopLevel, 1.0f, 1.2f},
        Case{StrokeVariant::Placed, 3.0f, 2.16f}, Case{StrokeVariant::Reference, 3.0f, 1.35f},
        Case{StrokeVariant::Reference, 1.0f, 1.35f}}) {
    surface = {};
    SceneStroke s = stroke(c.variant, c.width);
    s.linetype = &kDotted;
    s.drawLinetypeSegment({0, 0}, {0.5, 0}, 0.0);
    ASSERT_EQ(surface.dots.size(), 1u);
    EXPECT_NEAR(surface.dots[0].ellipse.radiusX, c.radius, 1e-6);
    EXPECT_NEAR(surface.dots[0].ellipse.radiusY, c.radius, 1e-6);
  }
}

TEST_F(StrokeTest, DotsBeyondAPlaneAreNotDrawn) {
  const ClippingPlaneStack planes = leftHalf();
  // The values close to zero pin the tolerance of the plane test: a dot only 1e-11 past the plane
  // is already dropped. Expected counts are unsigned to match the container size they are compared
  // with.
  for (const auto& [x, drawn] :
       {std::pair{-1e-13, 1u}, std::pair{-1.0, 1u}, std::pair{1e-11, 0u}, std::pair{1.0, 0u}}) {
    surface = {};
    SceneStroke s = stroke();
    s.linetype = &kDotted;
    s.planes = &planes;
    // The segment runs from x - 0 to the left, so its first dot sits at x.
    s.drawLinetypeSegment({x, 0}, {x - 0.5, 0}, 0.0);
    EXPECT_EQ(surface.dots.size(), drawn) << x;
  }
}

// The pattern repeats every 0.002 units, so 100 units would need 50,000 dashes without the limit.
// Lines and dots are added up because the limit applies to pieces however they are drawn.
TEST_F(StrokeTest, DashPiecesStopAt2048) {
  SceneStroke s = stroke();
  s.linetype = &kFine;
  s.drawLinetypeSegment({0, 0}, {100, 0}, 0.0);
  EXPECT_EQ(surface.lines.size() + surface.dots.size(), render::kMaxDashPieces);
}

TEST_F(StrokeTest, PlacedSegmentsAreMappedAndCutByTheClipStack) {
  // Placement comes before clipping. The segment from -20 to 0 moves to -10 to 10, and the square
  // starting at x = 0 leaves 0 to 10, or 32 to 42 on screen. Clipping the unplaced segment would
  // leave at most its end point.
  const AffineFunction2D placement = AffineFunction2D::translation({10, 0});
  const XclipBoundary square =
      makeClipStackEntry(true, false, std::vector<Vec2>{{0, -5}, {20, -5}, {20, 5}, {0, 5}}, 1);
  // The entry points at the square instead of holding it, so the square has to outlive the entry.
  const ClipStackEntry entry{&square, AffineFunction2D{}, 1};
  const ClipStack clip = buildClipStack({&entry, 1});
  SceneStroke s = stroke(StrokeVariant::Placed);
  s.placement = &placement;
  s.clipStack = &clip;
  s.drawSegment({-20, 0}, {0, 0});
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_FLOAT_EQ(surface.lines[0].from.x, 32.0f);
  EXPECT_FLOAT_EQ(surface.lines[0].to.x, 42.0f);
}

TEST_F(StrokeTest, WidePolylineBeyondThePlaneSucceedsWithNothingShown) {
  const ClippingPlaneStack planes = leftHalf();
  PathRecord path;
  // The band is 2 wide and starts at x = 5, so all of it lies on the side the plane removes.
  path.vertices = {{{5, 0}, 0.0, 2.0, 2.0}, {{20, 0}, 0.0, 2.0, 2.0}, {{20, 10}, 0.0, 2.0, 2.0}};
  SceneStroke s = stroke();
  s.planes = &planes;
  // The result reports that the path was handled, not that anything became visible: it is true
  // even when the planes remove the whole band.
  EXPECT_TRUE(s.fillWidePolyline(path));
  EXPECT_EQ(surface.drawCalls(), 0u);
  // The same path without planes is the control: it shows that the plane, not the path, caused the
  // empty result. The band arrives as one winding fill, in which parts overlapping in the same
  // direction stay filled.
  s.planes = nullptr;
  EXPECT_TRUE(s.fillWidePolyline(path));
  ASSERT_EQ(surface.fills.size(), 1u);
  EXPECT_EQ(surface.fills[0].rule, platform::FillRule::Winding);
}

// Loops go to one even-odd fill: a donut keeps its hole and two overlapping outer loops leave
// their overlap empty.
TEST(StrokeFillPixels, LoopFillsAreOneEvenOddShape) {
  platform::ImageCanvas canvas(64, 64);
  canvas.clear({0, 0, 0, 1});
  CanvasScreenSurface surface(canvas);
  const SceneViewMapping mapping({0, 0, 64, 64}, {0, 0}, 1.0);
  const platform::SolidBrush brush({1.0, 1.0, 1.0, 1.0});
  SceneStrokeScratch scratch;
  SceneStroke s{surface,
                mapping,
                brush,
                1.0f,
                nullptr,
                1.0,
                nullptr,
                nullptr,
                nullptr,
                scratch,
                StrokeVariant::TopLevel};
  const std::vector<Vec2> outer{{-30, 0}, {-10, 0}, {-10, 20}, {-30, 20}};
  const std::vector<Vec2> hole{{-25, 5}, {-15, 5}, {-15, 15}, {-25, 15}};
  const std::vector<Vec2> a{{0, -30}, {20, -30}, {20, -10}, {0, -10}};
  const std::vector<Vec2> b{{10, -20}, {30, -20}, {30, 0}, {10, 0}};
  // The hole is listed before the outer loop because the even-odd rule counts crossings and does
  // not depend on loop order.
  const std::array<std::span<const Vec2>, 2> donut{hole, outer};
  const std::array<std::span<const Vec2>, 2> overlapping{a, b};
  // The two calls are separate fills. The shapes share no area, since the donut lies above y = 0
  // and the overlapping squares below it, so neither result disturbs the other.
  s.fillLoops(donut);
  s.fillLoops(overlapping);
  // Drawing has to be flushed before the pixels are read.
  canvas.flush();
  // The mask drops the top byte, so only the colour is compared.
  const auto white = [&](int x, int y) { return (canvas.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
  // Pixel (4, 30) is about world (-28, 2): inside the outer loop, whose left edge is at -30, but
  // left of the hole, which starts at -25.
  EXPECT_TRUE(white(32 - 28, 32 - 2));    // ring
  EXPECT_FALSE(white(32 - 20, 32 - 10));  // hole
  EXPECT_TRUE(white(32 + 5, 32 + 25));    // a only
  EXPECT_TRUE(white(32 + 25, 32 + 5));    // b only
  // Pixel (47, 47) is about world (15, -15), which lies in both squares. Two crossings are an even
  // number, so it stays black.
  EXPECT_FALSE(white(32 + 15, 32 + 15));  // both
}

// Every loop is placed, cut by the clip stack and joins the one even-odd fill.
TEST_F(StrokeTest, PlacedLoopFillsAreCutByTheClipStack) {
  const XclipBoundary window = makeClipStackEntry(
      true, false, std::vector<Vec2>{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, 1);
  const ClipStackEntry entry{&window, AffineFunction2D{}, 1};
  const ClipStack clip = buildClipStack({&entry, 1});
  const AffineFunction2D placement = AffineFunction2D::translation({5, 0});
  // Moved by 5, this triangle spans x from -5 to 5 and stays whole inside the window.
  const std::vector<Vec2> inside{{-10, -10}, {0, -10}, {0, 0}};
  // Moved by 5, this rectangle spans x from 5 to 45, so the window cuts it at 20.
  const std::vector<Vec2> crossing{{0, 5}, {40, 5}, {40, 15}, {0, 15}};
  const std::array<std::span<const Vec2>, 2> loops{inside, crossing};
  SceneStroke s = stroke(StrokeVariant::Placed);
  s.placement = &placement;
  s.clipStack = &clip;
  s.fillLoops(loops);
  ASSERT_EQ(surface.fills.size(), 1u);
  EXPECT_EQ(surface.fills[0].rule, platform::FillRule::EvenOdd);
  int figures = 0;
  double left = 1e9, right = -1e9;
  for (const platform::PathElement& e : surface.fills[0].path.elements()) {
    if (e.verb == platform::PathVerb::MoveTo) ++figures;
    // A close element adds no new point, so its coordinates must not take part in the extents.
    if (e.verb == platform::PathVerb::Close) continue;
    left = std::min(left, e.x1);
    right = std::max(right, e.x1);
  }
  EXPECT_GE(figures, 2);                 // the clip stack hands back triangulated pieces
  EXPECT_DOUBLE_EQ(left, 32.0 - 5.0);    // the placed triangle
  EXPECT_DOUBLE_EQ(right, 32.0 + 20.0);  // the window's edge
}

TEST_F(StrokeTest, GripMarkersHotAndCold) {
  const platform::SolidBrush magenta({1.0, 0.0, 1.0, 1.0});
  // Dividing each byte by 255 lets the recorded colour come back as exactly 0x212825.
  const platform::SolidBrush background({0x21 / 255.0, 0x28 / 255.0, 0x25 / 255.0, 1.0});
  // A hot marker is filled with the first brush and is larger, 10 pixels with a 2 pixel outline. A
  // cold one is filled with the background brush and outlined in the first, 7.6 pixels with a 1.5
  // pixel outline.
  drawGripMarker(surface, nullptr, mapping, magenta, background, {0, 0}, true);
  drawGripMarker(surface, nullptr, mapping, magenta, background, {10, 0}, false);
  ASSERT_EQ(surface.rects.size(), 2u);
  ASSERT_EQ(surface.strokes.size(), 2u);
  EXPECT_FLOAT_EQ(surface.rects[0].rect.right - surface.rects[0].rect.left, 10.0f);
  EXPECT_EQ(surface.rects[0].rgb, 0xFF00FFu);
  EXPECT_FLOAT_EQ(surface.strokes[0].width, 2.0f);
  EXPECT_NEAR(surface.rects[1].rect.right - surface.rects[1].rect.left, 7.6f, 1e-5);
  EXPECT_EQ(surface.rects[1].rgb, 0x212825u);
  EXPECT_FLOAT_EQ(surface.strokes[1].width, 1.5f);
  EXPECT_EQ(surface.strokes[1].rgb, 0xFF00FFu);
  const ClippingPlaneStack planes = leftHalf();
  // The surface is not reset, so a count that stays at 2 shows that the marker at x = 10, beyond
  // the plane, added nothing.
  drawGripMarker(surface, &planes, mapping, magenta, background, {10, 0}, false);
  EXPECT_EQ(surface.rects.size(), 2u);
}

// An open run of n points gives n - 1 lines, and a closed one gives n from three points up.
// Closing two points would only retrace their single line.
struct PolylineCase {
  std::size_t points;
  bool closed;
  std::size_t lines;
};

TEST_F(StrokeTest, BatchedPolylinesCloseOnlyFromThreePoints) {
  for (const PolylineCase& c :
       {PolylineCase{0, true, 0}, PolylineCase{1, true, 0}, PolylineCase{2, true, 1},
        PolylineCase{3, true, 3}, PolylineCase{3, false, 2}, PolylineCase{300, true, 300}}) {
    std::vector<Vec2> points;
    // Steps of 0.02 radians on radius 40 are about 0.8 pixels, above the half pixel under which
    // points are joined, so no point is merged. Parts of the circle lie outside the 64 pixel
    // canvas and still count as recorded lines.
    for (std::size_t i = 0; i < c.points; ++i)
      points.push_back({std::cos(i * 0.02) * 40, std::sin(i * 0.02) * 40});
    surface = {};
    forEachTransformedSegment(AffineFunction2D{}, points, c.closed, surface, nullptr, mapping,
                              brush, 1.0f);
    EXPECT_EQ(surface.lines.size(), c.lines) << c.points;
    surface = {};
    SceneStroke s = stroke(StrokeVariant::Placed);
    // The clipped route has to give the same number of lines as the direct one above.
    drawClippedPolyline(AffineFunction2D{}, points, c.closed, s);
    EXPECT_EQ(surface.lines.size(), c.lines) << c.points;
  }
}

// Points within half a pixel of the last one drawn to are joined into one segment, and the figure
// still reaches its last point and closes at its first; at a closer view every point is drawn.
TEST_F(StrokeTest, SubPixelRunsOfPointsAreJoined) {
  struct Case {
    const char* name;
    int points;
    bool closed;
    double scale;
    std::vector<std::pair<double, double>> xRuns;  // from and to of each line, in pixels from 0
  };
  // Distances are measured from the last point drawn to. At scale 1, points at 0.125, 0.25 and
  // 0.375 are skipped and the one at 0.5 is drawn, so exactly half a pixel is enough. Eighths are
  // exact in binary, so rounding cannot tip this limit. Eleven points end at 1.25, which is
  // reached although it is only 0.25 past the previous stop.
  const Case cases[] = {
      {"every fourth point of steps of 1/8 px", 13, false, 1.0, {{0, 0.5}, {0.5, 1}, {1, 1.5}}},
      {"the last point reached after a skip", 11, false, 1.0, {{0, 0.5}, {0.5, 1}, {1, 1.25}}},
      {"closed, back to the first", 3, true, 1.0, {{0, 0.25}, {0.25, 0}}},
      {"ten times closer, every point",
       5,
       false,
       10.0,
       {{0, 1.25}, {1.25, 2.5}, {2.5, 3.75}, {3.75, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec2> points;
    for (int i = 0; i < c.points; ++i)
      points.push_back({0.125 * i, 0.0});
    // The mapping is replaced before the stroke is made, because the helper passes the fixture's
    // current one.
    mapping = SceneViewMapping({0, 0, 64, 64}, {0, 0}, c.scale);
    const float origin = mapping.toScreen({0, 0}).x;
    for (const bool placed : {false, true}) {
      surface = {};
      if (placed) {
        SceneStroke s = stroke(StrokeVariant::Placed);
        drawClippedPolyline(AffineFunction2D{}, points, c.closed, s);
      } else {
        forEachTransformedSegment(AffineFunction2D{}, points, c.closed, surface, nullptr, mapping,
                                  brush, 1.0f);
      }
      ASSERT_EQ(surface.lines.size(), c.xRuns.size()) << placed;
      for (std::size_t i = 0; i < c.xRuns.size(); ++i) {
        EXPECT_FLOAT_EQ(surface.lines[i].from.x - origin, c.xRuns[i].first) << i;
        EXPECT_FLOAT_EQ(surface.lines[i].to.x - origin, c.xRuns[i].second) << i;
      }
    }
  }
}

// The closing edge joins the placed last and first points, placed once like every other pair.
TEST_F(StrokeTest, ClosedPolylineUnderAPlacementClosesAtThePlacedPoints) {
  const AffineFunction2D placement = AffineFunction2D::translation({100, 0});
  // The view is centred on the placed figure, which puts its centre at screen x 200. A second
  // translation would shift a point 100 pixels further right and fail the comparison.
  const SceneViewMapping wide({0, 0, 400, 64}, {100, 0}, 1.0);
  std::vector<Vec2> points;
  for (int i = 0; i < 8; ++i)
    points.push_back({std::cos(i * 0.7) * 10, std::sin(i * 0.7) * 10});
  // Built by hand because the fixture's helper would supply its own mapping instead of this wide
  // one.
  SceneStroke s{surface,
                wide,
                brush,
                1.0f,
                nullptr,
                1.0,
                &placement,
                nullptr,
                nullptr,
                scratch,
                StrokeVariant::Placed};
  // The placement is given both as an argument and inside the stroke, yet must act once. The
  // points are about 6.9 pixels apart, so none are joined and the eighth line is the closing edge.
  drawClippedPolyline(placement, points, true, s);
  ASSERT_EQ(surface.lines.size(), 8u);
  const platform::CanvasPoint last = wide.toScreen(placement.apply(points.back()));
  const platform::CanvasPoint first = wide.toScreen(placement.apply(points.front()));
  EXPECT_FLOAT_EQ(surface.lines.back().from.x, last.x);
  EXPECT_FLOAT_EQ(surface.lines.back().from.y, last.y);
  EXPECT_FLOAT_EQ(surface.lines.back().to.x, first.x);
  EXPECT_FLOAT_EQ(surface.lines.back().to.y, first.y);
}

}  // namespace
}  // namespace kv::ui
