// The window's view geometry: the pane rectangles and the divider band of a split canvas, which
// pane a point falls in, window points to drawing coordinates and back, the resolved cursor,
// and switching and activating the split panes.
#include <gtest/gtest.h>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

using platform::CanvasRect;

// A 1000 x 600 canvas at the origin, split by a vertical divider in the middle.
struct SplitWindow : CreatedWindow {
  // The split is written straight into the fields. Going through setSplitView would also copy pane
  // A's view into pane B and change the status text, which the tests here set up or check for
  // themselves.
  SplitWindow() {
    window.layout.canvas = {0, 0, 1000, 600};
    window.splitView.mode = SplitViewState::kVertical;
    window.splitView.ratio = 0.5;
  }
};

void expectView(const AppWindow& window, Vec2 centre, double scale) {
  EXPECT_EQ(window.viewCentre, centre);
  EXPECT_EQ(window.viewScale, scale);
}

TEST(ViewPanes, VerticalSplitLeavesAGapBetweenThePanesUnderTheGrabBand) {
  SplitWindow w;
  // The divider is at 1000 × 0.5 = 500, and each pane stops 1.5 short of it, at 498.5 and 501.5.
  EXPECT_EQ(w.window.paneRect(0), (CanvasRect{0, 0, 498.5f, 600}));
  EXPECT_EQ(w.window.paneRect(1), (CanvasRect{501.5f, 0, 1000, 600}));
  // An index past the last pane gives the second pane and not an empty rectangle.
  EXPECT_EQ(w.window.paneRect(7), w.window.paneRect(1));
  // The grab band reaches 5 to each side of the divider, so it is wider than the gap of 3 and
  // covers 3.5 of each pane.
  EXPECT_EQ(w.window.splitterRect(), (CanvasRect{495, 0, 505, 600}));
  w.window.splitView.activePane = 1;
  EXPECT_EQ(w.window.activePaneRect(), w.window.paneRect(1));
}

TEST(ViewPanes, HorizontalSplitStacksThePanes) {
  SplitWindow w;
  w.window.layout.canvas = {0, 100, 1000, 500};
  w.window.splitView.mode = SplitViewState::kHorizontal;
  w.window.splitView.ratio = 0.25;
  // The ratio is taken within the canvas and then moved by its top: 100 + 0.25 × 400 = 200. The
  // panes end 1.5 from there and the band 5 from there.
  EXPECT_EQ(w.window.paneRect(0), (CanvasRect{0, 100, 1000, 198.5f}));
  EXPECT_EQ(w.window.paneRect(1), (CanvasRect{0, 201.5f, 1000, 500}));
  EXPECT_EQ(w.window.splitterRect(), (CanvasRect{0, 195, 1000, 205}));
}

TEST(ViewPanes, WithoutASplitEveryPaneIsTheCanvasAndThereIsNoBand) {
  SplitWindow w;
  w.window.splitView.mode = SplitViewState::kOff;
  EXPECT_EQ(w.window.paneRect(0), w.window.layout.canvas);
  EXPECT_EQ(w.window.paneRect(1), w.window.layout.canvas);
  EXPECT_EQ(w.window.splitterRect(), CanvasRect{});
  // This point would be on the band if the canvas were split.
  EXPECT_EQ(w.window.paneAt(500, 300), 0);
  // The right and bottom edges still belong to the pane, and half a pixel further there is none.
  EXPECT_EQ(w.window.paneAt(1000, 600), 0);
  EXPECT_EQ(w.window.paneAt(1000.5f, 600), -1);
}

TEST(ViewPanes, PaneAtNamesThePaneUnderAPointAndNoneOnTheBand) {
  SplitWindow w;
  // The band wins over the panes: x 495 lies inside pane A's rectangle but gives -1. Both edges of
  // the band belong to it, so the panes answer again from 494 and 506.
  const struct {
    float x, y;
    int pane;
  } cases[] = {{500, 300, -1}, {499, 300, -1}, {495, 300, -1}, {505, 300, -1},
               {300, 300, 0},  {700, 300, 1},  {494, 300, 0},  {506, 300, 1},
               {0, 0, 0},      {1000, 600, 1}, {-1, 300, -1},  {700, 601, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(w.window.paneAt(c.x, c.y), c.pane);
  }
}

TEST(ViewTransforms, MapThroughTheActivePanesCentreWithYUp) {
  SplitWindow w;
  w.window.viewCentre = {10, 20};
  w.window.viewScale = 2;
  // The panes' middles are x 249.25 and 750.75, at y 300. At scale 2, the second case is 10 pixels
  // right and 10 up from the middle, which adds 5 to each coordinate: (15, 25). The corner case
  // gives 10 - 249.25 / 2 = -114.625 and 20 + 300 / 2 = 170.
  const struct {
    int pane;
    float x, y;
    Vec2 world;
  } cases[] = {{0, 249.25f, 300, {10, 20}},
               {0, 259.25f, 290, {15, 25}},
               {0, 0, 0, {-114.625, 170}},
               {1, 750.75f, 300, {10, 20}},
               {1, 740.75f, 310, {5, 15}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pane << ": " << c.x << ", " << c.y);
    // Setting the index directly does not swap views, so both panes are tested with the same
    // centre and scale and differ only in their rectangle.
    w.window.splitView.activePane = c.pane;
    EXPECT_EQ(w.window.screenToWorld(c.x, c.y), c.world);
    const DipPoint back = w.window.worldToScreen(c.world);
    EXPECT_FLOAT_EQ(back.x, c.x);
    EXPECT_FLOAT_EQ(back.y, c.y);
  }
}

TEST(ViewTransforms, ResolvedCursorIsKeptAsSnapMarkerAndLastCursorPoint) {
  CreatedWindow w;
  w.window.layout.canvas = {0, 0, 800, 600};
  w.window.document.drafting.gridSnap = 0;
  const ResolvedPoint free = w.window.resolveCursorPoint(410, 290);
  // A new window looks at the origin at scale 1. The canvas middle is (400, 300), so 10 pixels
  // right and 10 up give (10, 10).
  EXPECT_EQ(free.cursor, (Vec2{10, 10}));
  EXPECT_EQ(free.point, (Vec2{10, 10}));
  ASSERT_TRUE(w.window.snapMarker.has_value());
  EXPECT_EQ(*w.window.snapMarker, free);
  ASSERT_TRUE(w.window.snapMarkerCursor.has_value());
  EXPECT_EQ(w.window.snapMarkerCursor->x, 410.0f);
  EXPECT_EQ(w.window.snapMarkerCursor->y, 290.0f);
  EXPECT_EQ(w.window.cursorDrawingPoint, (Vec2{10, 10}));

  // The running command's base point reaches the aids: ortho holds the point level with it.
  for (const char* line : {"LINE", "0,0"})
    w.submit(line);
  w.window.document.drafting.ortho = 1;
  // The cursor itself is at (10, 3). The move along x is the longer one, so ortho keeps x and
  // takes y from the base point.
  const ResolvedPoint constrained = w.window.resolveCursorPoint(410, 297);
  EXPECT_EQ(constrained.point, (Vec2{10, 0}));
  // The window keeps the constrained point and not the raw cursor position.
  EXPECT_EQ(w.window.cursorDrawingPoint, (Vec2{10, 0}));
}

TEST(SplitPanes, ActivatingTheActivePaneChangesNothingAndSaysNothing) {
  SplitWindow w;
  w.window.viewCentre = {1, 2};
  w.window.viewScale = 4;
  w.window.boundsOverlay.on = true;
  const std::string status = w.window.statusText;
  const int invalidations = w.host.invalidations;
  // The result says whether the point lies in a pane and not whether anything changed, so it is
  // true for the pane that is already active.
  EXPECT_TRUE(w.window.activatePaneAt(300, 300));
  EXPECT_FALSE(w.window.activatePaneAt(500, 300));  // on the divider
  EXPECT_FALSE(w.window.activatePaneAt(1200, 300));
  expectView(w.window, {1, 2}, 4);
  EXPECT_EQ(w.window.splitView.activePane, 0);
  EXPECT_TRUE(w.window.boundsOverlay.on);
  EXPECT_EQ(w.window.statusText, status);
  EXPECT_EQ(w.host.invalidations, invalidations);
}

TEST(SplitPanes, ActivatingTheOtherPaneSwapsViewsAndDropsTheCursorAndBounds) {
  SplitWindow w;
  // The active pane's view lives in the window's viewCentre and viewScale, and the other pane's
  // view waits in this array.
  w.window.splitView.panes[1] = {{7, 8}, 3};
  w.window.viewCentre = {1, 2};
  w.window.viewScale = 4;
  w.window.document.drafting.gridSnap = 0;
  w.window.resolveCursorPoint(300, 300);
  w.window.boundsOverlay.on = true;
  const int invalidations = w.host.invalidations;

  EXPECT_TRUE(w.window.activatePaneAt(700, 300));
  EXPECT_EQ(w.window.splitView.activePane, 1);
  expectView(w.window, {7, 8}, 3);
  // The view that was in use is stored under its own pane before the new one is loaded. Otherwise
  // pane A would come back with pane B's view.
  EXPECT_EQ(w.window.splitView.panes[0].centre, (Vec2{1, 2}));
  EXPECT_EQ(w.window.splitView.panes[0].scale, 4);
  EXPECT_EQ(w.window.statusText, "MVIEW active pane B");
  EXPECT_FALSE(w.window.snapMarker.has_value());
  EXPECT_FALSE(w.window.snapMarkerCursor.has_value());
  // The resolved cursor belongs to the view that was left, so the drafting aids forget it along
  // with the marker.
  EXPECT_EQ(w.window.draftingAids.cursorResolution(), ResolvedPoint{});
  EXPECT_FALSE(w.window.boundsOverlay.on);
  EXPECT_GT(w.host.invalidations, invalidations);

  EXPECT_TRUE(w.window.activatePaneAt(300, 300));
  EXPECT_EQ(w.window.statusText, "MVIEW active pane A");
  // Going back restores pane A exactly, which shows that the swap works in both directions.
  expectView(w.window, {1, 2}, 4);
}

TEST(SplitPanes, SwitchingOnCopiesPaneAIntoPaneB) {
  CreatedWindow w;
  w.window.viewCentre = {5, 6};
  w.window.viewScale = 2;
  // This is an old view from an earlier split. It must not come back when the split is switched
  // on.
  w.window.splitView.panes[1] = {{-1, -1}, 9};
  w.window.boundsOverlay.on = true;
  w.window.setSplitView(SplitViewState::kVertical);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kVertical);
  EXPECT_EQ(w.window.splitView.activePane, 0);
  EXPECT_EQ(w.window.splitView.panes[1].centre, (Vec2{5, 6}));
  EXPECT_EQ(w.window.splitView.panes[1].scale, 2);
  expectView(w.window, {5, 6}, 2);
  EXPECT_FALSE(w.window.boundsOverlay.on);
}

TEST(SplitPanes, SwitchingOffWithPaneBActiveKeepsPaneBsView) {
  SplitWindow w;
  w.window.splitView.panes[1] = {{7, 8}, 3};
  w.window.activatePaneAt(700, 300);
  // The pan changes the window's live view only, so pane B's entry in the array is out of date
  // when the split is switched off. The live values have to be kept.
  w.window.viewCentre = {70, 80};  // panned in pane B
  w.window.setSplitView(SplitViewState::kOff);
  EXPECT_EQ(w.window.splitView.activePane, 0);
  expectView(w.window, {70, 80}, 3);
  // Pane A's stored entry takes over the kept view as well, so a later split starts from what the
  // user sees.
  EXPECT_EQ(w.window.splitView.panes[0].centre, (Vec2{70, 80}));
}

TEST(SplitPanes, StatusNamesTheNewMode) {
  // A mode beyond the known ones is reported as horizontal, as 9 shows. Mode 0 on a window that
  // has no split still sets the text and asks for a repaint.
  const struct {
    std::uint8_t mode;
    const char* status;
  } cases[] = {{0, "Split View OFF"},
               {1, "Split View ON · Vertical"},
               {2, "Split View ON · Horizontal"},
               {9, "Split View ON · Horizontal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Each case gets a new window, so no mode is influenced by the one before it.
    CreatedWindow w;
    const int invalidations = w.host.invalidations;
    w.window.setSplitView(c.mode);
    EXPECT_EQ(w.window.statusText, c.status);
    EXPECT_GT(w.host.invalidations, invalidations);
  }
}

}  // namespace
}  // namespace kv::ui
