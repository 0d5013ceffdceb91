// The window's drafting aids: bound to its drawing, bound again when a command is cancelled,
// invalidated by F5 and by replies that change the drawing, and the kept snap marker.
#include <gtest/gtest.h>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

// The tests resolve points against this one fixed frame, so a change in the resolution comes from
// the window and not from a different view. Most of them resolve a point first, since only an
// existing resolution can show that a later call dropped it. Binding again and invalidating leave
// different traces: the first removes the resolution, the second keeps one but resets it to the
// default value.
const SnapViewFrame kFrame{1.0, 1500, 920, {}};

TEST(DraftingAidsWindow, BoundToTheWindowsDrawing) {
  CreatedWindow w;
  EXPECT_EQ(w.window.draftingAids.document(), &w.window.document);
  EXPECT_TRUE(w.window.draftingAids.toggleOrtho());
  // The toggle writes through to the bound document, so the setting lives in the drawing.
  EXPECT_EQ(w.window.document.drafting.ortho, 1);
}

TEST(DraftingAidsWindow, CancellingACommandBindsTheAidsAgain) {
  CreatedWindow w;
  w.window.draftingAids.resolvePoint({5, 5}, std::nullopt, kFrame);
  ASSERT_TRUE(w.window.draftingAids.hasCursorResolution());
  w.window.cancelActiveCommand();
  EXPECT_FALSE(w.window.draftingAids.hasCursorResolution());
  EXPECT_EQ(w.window.draftingAids.document(), &w.window.document);
}

TEST(DraftingAidsWindow, RefreshAndChangingRepliesInvalidateTheResolution) {
  CreatedWindow w;
  // With grid snap at 0 the point resolves to itself, which gives the ASSERT a known value other
  // than the default to be reset.
  w.window.document.drafting.gridSnap = 0;
  w.window.draftingAids.resolvePoint({5, 5}, std::nullopt, kFrame);
  ASSERT_EQ(w.window.draftingAids.resolvedCursorPoint(), (Vec2{5, 5}));
  w.window.refreshDerivedState();  // F5
  EXPECT_EQ(w.window.draftingAids.cursorResolution(), ResolvedPoint{});
  EXPECT_TRUE(w.window.draftingAids.hasCursorResolution());

  // Resolved once more because F5 has just left the default, and the check after the replies would
  // otherwise pass without them. The change is the segment from 0,0 to 10,0.
  w.window.draftingAids.resolvePoint({5, 5}, std::nullopt, kFrame);
  for (const char* line : {"LINE", "0,0", "10,0", ""})
    w.submit(line);
  EXPECT_EQ(w.window.draftingAids.cursorResolution(), ResolvedPoint{});
}

TEST(DraftingAidsWindow, ClearSnapMarkerDropsTheKeptPoint) {
  CreatedWindow w;
  w.window.snapMarker = w.window.draftingAids.resolvePoint({5, 5}, std::nullopt, kFrame);
  w.window.clearSnapMarker();
  EXPECT_FALSE(w.window.snapMarker.has_value());
}

TEST(DraftingAidsWindow, TelemetryResetZeroesTheCounters) {
  CreatedWindow w;
  w.window.draftingAids.resolvePoint({5, 5}, std::nullopt, kFrame);
  // The move from x 5 to x 500 costs a second rebuild, hence the count of 2 before the reset.
  w.window.draftingAids.resolvePoint({500, 5}, std::nullopt, kFrame);
  EXPECT_EQ(w.window.draftingAids.snapTelemetry().rebuilds, 2u);
  w.window.draftingAids.resetSnapTelemetry();
  EXPECT_EQ(w.window.draftingAids.snapTelemetry().rebuilds, 0u);
}

}  // namespace
}  // namespace kv::ui
