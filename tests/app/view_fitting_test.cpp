// Zoom to extents in the active pane with its drawing-bounds overlay, and the whole visible
// drawing placed on the window's paper.
#include <gtest/gtest.h>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

// A window whose canvas is an 800 x 600 pane.
struct FitWindow : CreatedWindow {
  // The canvas is set directly, so the expected scales follow from these numbers and not from the
  // window's own layout.
  FitWindow() { window.layout.canvas = {0, 0, 800, 600}; }
  void addLine(Vec2 a, Vec2 b, EntityStyle style) { window.document.store.addLine(a, b, style); }
  void addLine(Vec2 a, Vec2 b) { addLine(a, b, window.document.defaultEntityStyle()); }
};

TEST(ZoomExtents, AnEmptyDrawingLeavesTheViewAndSwitchesTheOverlayOff) {
  FitWindow w;
  w.window.viewCentre = {3, 4};
  w.window.viewScale = 2;
  w.window.boundsOverlay.on = true;
  // The count is taken before the call, because building the window may have asked for repaints
  // already. Even a fit with nothing to show must ask for one, since the overlay goes away.
  const int invalidations = w.host.invalidations;
  w.window.zoomExtents();
  EXPECT_EQ(w.window.viewCentre, (Vec2{3, 4}));
  EXPECT_EQ(w.window.viewScale, 2);
  EXPECT_FALSE(w.window.boundsOverlay.on);
  EXPECT_EQ(w.window.statusText, "No visible objects to fit");
  EXPECT_GT(w.host.invalidations, invalidations);
}

TEST(ZoomExtents, FramesTheDrawingInThePaneAndShowsItsBounds) {
  FitWindow w;
  w.addLine({0, 0}, {100, 50});
  // Grid snap is off so that it cannot move the point. The next line leaves a resolved cursor and
  // a marker, which zooming has to clear because the drawing moves under the pointer.
  w.window.document.drafting.gridSnap = 0;
  w.window.resolveCursorPoint(10, 10);
  const int invalidations = w.host.invalidations;
  w.window.zoomExtents();
  EXPECT_EQ(w.window.viewCentre, (Vec2{50, 25}));
  // The width decides: the height would allow 0.9 × 600 / 50 = 10.8, and the smaller scale is the
  // one that fits both.
  EXPECT_DOUBLE_EQ(w.window.viewScale, 7.2);  // 90 % of 800 pixels over 100 units
  EXPECT_TRUE(w.window.boundsOverlay.on);
  EXPECT_EQ(w.window.boundsOverlay.box.minX, 0);
  EXPECT_EQ(w.window.boundsOverlay.box.minY, 0);
  EXPECT_EQ(w.window.boundsOverlay.box.maxX, 100);
  EXPECT_EQ(w.window.boundsOverlay.box.maxY, 50);
  EXPECT_EQ(w.window.statusText, "Zoom extents + drawing bounds");
  EXPECT_EQ(w.window.draftingAids.cursorResolution(), ResolvedPoint{});
  EXPECT_FALSE(w.window.snapMarker.has_value());
  EXPECT_GT(w.host.invalidations, invalidations);
}

TEST(ZoomExtents, FitsTheActivePaneOfASplitCanvas) {
  FitWindow w;
  w.addLine({0, 0}, {100, 50});
  w.window.layout.canvas = {0, 0, 1000, 600};
  w.window.setSplitView(SplitViewState::kVertical);
  // The pane is chosen after the split is switched on, because setSplitView makes pane 0 active.
  // The divider lies at 500 and takes 1.5 from this pane. The width still decides, as 0.9 × 600 /
  // 50 is larger than 4.4865.
  w.window.splitView.activePane = 1;  // 498.5 pixels wide
  w.window.zoomExtents();
  EXPECT_DOUBLE_EQ(w.window.viewScale, 0.9 * 498.5 / 100);
}

// The values are compared exactly and field by field. Both placements should come from the same
// calculation on the same input, so no tolerance is needed, and a failure names the field.
void expectSamePlacement(const PrintPlacement& actual, const PrintPlacement& expected) {
  EXPECT_EQ(actual.paperWidthMm, expected.paperWidthMm);
  EXPECT_EQ(actual.paperHeightMm, expected.paperHeightMm);
  EXPECT_EQ(actual.printableWidthMm, expected.printableWidthMm);
  EXPECT_EQ(actual.printableHeightMm, expected.printableHeightMm);
  EXPECT_EQ(actual.fitDenominator, expected.fitDenominator);
  EXPECT_EQ(actual.effectiveDenominator, expected.effectiveDenominator);
  EXPECT_EQ(actual.millimetresPerUnit, expected.millimetresPerUnit);
}

TEST(DrawingPlotPlacement, PlacesTheBoundsZoomExtentsFramesOnTheWindowsPaper) {
  FitWindow w;
  w.window.printState.plotSetup.paper = 2;
  w.window.printState.plotSetup.marginMm = 5;
  w.addLine({0, 0}, {1000, 500});
  // A frozen layer that is on still counts, as it does for zoom extents; plotting would not.
  Document& drawing = w.window.document;
  // The layer's index is unsigned while a style holds a signed one, hence the cast below.
  const std::uint32_t frozen = *drawing.layers.ensureLayer("Frozen");
  drawing.layers.setLayerFrozen(frozen, true);
  EntityStyle onFrozen = drawing.defaultEntityStyle();
  onFrozen.layerId = static_cast<std::int32_t>(frozen);
  // The frozen line reaches x 3000 and the visible one y 500, so the joined bounds are 3000 by
  // 500. Without the frozen layer they would be 1000 by 500.
  w.addLine({0, 0}, {3000, 200}, onFrozen);
  const PrintPlacement placement = w.window.drawingPlotPlacement();
  expectSamePlacement(placement,
                      computePrintPlacement({0, 0, 3000, 500}, w.window.printState.plotSetup));
  // This keeps the comparison from passing on two empty placements: the drawing really has to be
  // reduced to fit the paper.
  EXPECT_GT(placement.fitDenominator, 1.0);
}

TEST(DrawingPlotPlacement, AnEmptyDrawingPlacesAnEmptyWindow) {
  FitWindow w;
  // With no objects the bounds are the empty box, and it goes through the same calculation without
  // being treated as an error.
  expectSamePlacement(w.window.drawingPlotPlacement(),
                      computePrintPlacement(Aabb2::empty(), w.window.printState.plotSetup));
}

}  // namespace
}  // namespace kv::ui
