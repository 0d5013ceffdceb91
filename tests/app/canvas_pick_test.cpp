// Clicks on the canvas for the running command, through the recording host: points for the
// drawing commands, the object each picking command takes and the status when it finds none,
// and the LISP point request served before the command.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "tests/app/canvas_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Nothing of the drawings below lies within the pick aperture of this point.
constexpr Vec2 kEmpty{-200, 150};

// Turns a client pixel back into the drawing point it stands for. pixelOf rounds to whole pixels,
// so the point really clicked can differ slightly from the one asked for. The pixel goes in
// unscaled, which holds at the default 96 dpi, where pixelOf's scale is 1.
Vec2 clickedPoint(const CanvasWindow& w, msg::PixelPoint pixel) {
  return w.window.screenToWorld(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
}

// The expected ends are read back from the rounded pixels through clickedPoint, not taken from
// (10,20) and (60,-15), so the tolerance can stay at 1e-6.
TEST(CanvasPick, TwoClicksForLineDrawASegmentBetweenThem) {
  CanvasWindow w;
  w.submit("LINE");
  const msg::PixelPoint from = w.pixelOf({10, 20});
  const msg::PixelPoint to = w.pixelOf({60, -15});
  w.dragPixels(from, from);
  w.dragPixels(to, to);
  // The empty input ends LINE, which would otherwise go on asking for points; the store must then
  // hold exactly one line.
  w.submit("");
  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
  const std::span<const std::uint64_t> ids = w.window.document.store.entityIds();
  ASSERT_EQ(ids.size(), 1u);
  const std::optional<LineRecord> line = w.window.document.store.findLine(ids.front());
  ASSERT_TRUE(line.has_value());
  const Vec2 a = clickedPoint(w, from);
  const Vec2 b = clickedPoint(w, to);
  EXPECT_NEAR(line->a.x, a.x, 1e-6);
  EXPECT_NEAR(line->a.y, a.y, 1e-6);
  EXPECT_NEAR(line->b.x, b.x, 1e-6);
  EXPECT_NEAR(line->b.y, b.y, 1e-6);
  // The presses were taken as points by the command, so they must not have left a box selection
  // running.
  EXPECT_FALSE(w.window.pointerInput.boxSelection.active);
}

// Each command gets a fresh window holding one line, so the miss comes from the distance to kEmpty
// and not from an empty drawing. The command must stay active after the miss, so that the user can
// click again.
TEST(CanvasPick, AClickOnNothingTellsWhatTheCommandWanted) {
  struct Case {
    const char* command;
    std::string status;
  };
  const Case cases[] = {
      {"XCLIP", "Select an XREF block"},
      {"BLOCKEDIT", "Select a BLOCK/INSERT"},
      {"OFFSET", "No selectable entity at cursor"},
      {"DELETE", "No object at cursor"},
      {"SELCOLOR", "No reference object at cursor"},
      {"LEAKSIM", "LEAKSIM: select wall geometry or press Enter for all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CanvasWindow w;
    w.line({0, 0}, {10, 0});
    w.submit(c.command);
    ASSERT_EQ(w.window.runtime.activeCommandName(), c.command) << w.window.statusText;
    w.click(kEmpty);
    EXPECT_EQ(w.window.statusText, c.status);
    EXPECT_EQ(w.window.runtime.activeCommandName(), c.command);
  }
}

// The refused click leaves BLOCKEDIT running: the second click, on the instance, is taken without
// submitting the command again.
TEST(CanvasPick, ABlockOnlyCommandRefusesAnEntityAndTakesAnInstance) {
  CanvasWindow w;
  w.line({0, 0}, {10, 0});
  const std::uint64_t instance = addBlockInstance(w.window.document);
  w.submit("BLOCKEDIT");
  w.click({5, 0});
  EXPECT_EQ(w.window.statusText, "Select a BLOCK/INSERT");
  w.click({105, 2.5});
  EXPECT_EQ(w.window.document.activeBlockEditInstance(), instance);
}

TEST(CanvasPick, AreaTakesThePointWhereNoEntityIs) {
  CanvasWindow w;
  w.submit("AREA");
  // Read after the submit, so a later difference shows that the click reached the command.
  const std::string prompt = w.window.statusText;
  w.click(kEmpty);
  // The command answers the point itself, whatever it makes of it.
  EXPECT_NE(w.window.statusText, prompt);
  EXPECT_NE(w.window.statusText, "No selectable entity at cursor");
}

TEST(CanvasPick, TheCommandGetsTheSnappedPoint) {
  CanvasWindow w;
  DraftingSettings settings = w.window.document.draftingSettings();
  // CanvasWindow starts with the snap master off, so it has to go on again besides grid snap.
  // Object snap stays off, leaving the grid alone to move the points.
  settings.snapMaster = 1;
  settings.gridSnap = 1;
  settings.objectSnap = 0;
  settings.gridSnapSpacing = 100.0;
  w.window.document.setDraftingSettings(settings);
  w.window.draftingAids.invalidate();
  w.submit("LINE");
  // With a spacing of 100, (10,20) rounds to (0,0) and (130,-60) to (100,-100).
  w.click({10, 20});
  w.click({130, -60});
  w.submit("");
  const std::span<const std::uint64_t> ids = w.window.document.store.entityIds();
  ASSERT_EQ(ids.size(), 1u);
  const std::optional<LineRecord> line = w.window.document.store.findLine(ids.front());
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->a, (Vec2{0, 0}));
  EXPECT_EQ(line->b, (Vec2{100, -100}));
  EXPECT_EQ(w.window.pointerInput.lastPickPoint, (Vec2{100, -100}));
}

// The click lies one unit off the line, which is one pixel at scale 1, and still picks it.
TEST(CanvasPick, AnEntityPickGoesToTheCommandWithTheClickPoint) {
  CanvasWindow w;
  const std::uint64_t line = w.line({0, 0}, {10, 0});
  w.submit("OFFSET");
  const std::string prompt = w.window.statusText;
  w.click({5, 1});
  EXPECT_NE(w.window.statusText, prompt);
  EXPECT_EQ(w.window.runtime.selectedEntityIds, std::vector<std::uint64_t>{line});
}

}  // namespace
}  // namespace kv::ui
