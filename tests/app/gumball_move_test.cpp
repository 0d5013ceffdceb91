// The gumball as the user drags it: whole steps along U, V or both, the axes turned with the
// drawing, Esc and release, presses off the handles, selections that may not move, a block
// edited in place under a turned instance, and the drag through the mouse messages.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tests/app/canvas_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Drives the gumball on a window holding one selected line from (0, 0) to (10, 0). A test presses
// at an offset from the gumball's centre, which fixes the press point, and then drags by offsets
// measured from that point, so pressAt must come before dragBy. What happened is read from the
// stored line, the status text, the edit state and the number of journal entries.
struct GumballWindow : CanvasWindow {
  GumballWindow() {
    window.editState.gumballEnabled = true;
    line = CanvasWindow::line({0, 0}, {10, 0});
    window.document.setEntitySelection({line});
  }
  // The gumball's centre (the selection's bounds' centre) in layout units.
  DipPoint centre() { return window.gumballFrame()->centre; }
  // Presses at the centre offset by (dx, dy) layout units.
  bool pressAt(float dx, float dy) {
    // Read anew for each press, because a finished move shifts the selection and its centre with
    // it.
    const DipPoint c = centre();
    pressPoint = {c.x + dx, c.y + dy};
    return window.beginGumballDrag(pressPoint.x, pressPoint.y);
  }
  // Moves the pointer by a drawing offset from the press (drawing y up, window y down).
  void dragBy(double dx, double dy) {
    // The offset is the total from the press, so a later call replaces an earlier one instead of
    // adding to it. It is passed on unscaled: the expected numbers rest on a view where one layout
    // unit shows one millimetre of the drawing.
    window.updateGumballDrag(pressPoint.x + static_cast<float>(dx),
                             pressPoint.y - static_cast<float>(dy));
  }
  // The line's first end starts at (0, 0), so in these tests its position is also the offset moved
  // so far.
  Vec2 start() { return window.document.store.findLine(line)->a; }
  std::size_t entries() { return journal().entries().size(); }

  // This field hides the base's function of the same name, which is why the tests write
  // CanvasWindow::line to add a line.
  std::uint64_t line = 0;
  DipPoint pressPoint;
};

TEST(GumballMove, TheUHandleMovesInWholeStepsAlongUOnly) {
  GumballWindow w;
  w.window.editState.gumballStepMm = 10;
  ASSERT_TRUE(w.pressAt(30.0f, 0.0f));  // on the U handle
  EXPECT_EQ(w.window.statusText, "Gumball drag | integer step 10 mm");
  EXPECT_EQ(w.window.editState.gumballMode, 1);
  // 23.4 along U rounds to two steps of 10. The 8 across would round to a whole step as well, so V
  // 0 shows that the handle holds the other axis.
  w.dragBy(23.4, 8.0);
  EXPECT_EQ(w.window.statusText, "Gumball move: U 20 mm | V 0 mm | step 10");
  EXPECT_EQ(w.start(), (Vec2{20, 0}));
  // Measured from the press, 4.9 is less than half a step and rounds to 0, so the line goes back
  // to its origin. Were it added to the earlier 20, the line would stay where it was.
  w.dragBy(4.9, 0.0);
  EXPECT_EQ(w.start(), (Vec2{0, 0}));
  EXPECT_EQ(w.window.statusText, "Gumball move: U 0 mm | V 0 mm | step 10");
}

TEST(GumballMove, TheCentreMovesFreelyWithHalvesAwayFromZero) {
  GumballWindow w;
  ASSERT_TRUE(w.pressAt(0.0f, 0.0f));
  EXPECT_EQ(w.window.editState.gumballMode, 3);
  // The half cases tell the rounding rules apart: away from zero gives 3 and -3, to the nearest
  // even number 2 and -2, and always upward 3 and -2.
  w.dragBy(2.5, -2.5);
  EXPECT_EQ(w.window.statusText, "Gumball move: U 3 mm | V -3 mm | step 1");
  EXPECT_EQ(w.start(), (Vec2{3, -3}));
}

TEST(GumballMove, TheAxesTurnWithTheDrawing) {
  GumballWindow w;
  w.window.document.gridAngle = std::numbers::pi / 2.0;
  // U points up on the screen now.
  ASSERT_TRUE(w.pressAt(0.0f, -30.0f));
  EXPECT_EQ(w.window.editState.gumballMode, 1);
  // Five up the drawing counts as U 5 on the turned axes, while the stored point still changes in
  // the drawing's own axes, to (0, 5).
  w.dragBy(0.0, 5.0);
  EXPECT_EQ(w.window.statusText, "Gumball move: U 5 mm | V 0 mm | step 1");
  EXPECT_EQ(w.start(), (Vec2{0, 5}));
}

TEST(GumballMove, EscRestoresAndAnUnmovedReleaseJournalsNothing) {
  GumballWindow w;
  const std::size_t before = w.entries();
  ASSERT_TRUE(w.pressAt(0.0f, 0.0f));
  w.dragBy(40.0, 0.0);
  // The store already holds the moved line while the drag is under way, so Esc has to put the
  // geometry back and not just drop a preview.
  EXPECT_EQ(w.start(), (Vec2{40, 0}));
  w.CreatedWindow::press(msg::kVkEscape);
  EXPECT_EQ(w.window.statusText, "Gumball move cancelled");
  EXPECT_EQ(w.start(), (Vec2{0, 0}));
  EXPECT_FALSE(w.window.editState.gumballDragActive);
  EXPECT_FALSE(w.host.mouseCaptured);
  EXPECT_EQ(w.entries(), before);

  ASSERT_TRUE(w.pressAt(0.0f, 0.0f));
  // A release without movement still reports a commit, but it must not leave an empty undo step in
  // the journal.
  w.window.endGumballDrag(false);
  EXPECT_EQ(w.window.statusText, "Gumball move committed");
  EXPECT_EQ(w.entries(), before);
}

TEST(GumballMove, GumballOffDuringADragCancelsIt) {
  GumballWindow w;
  const std::size_t before = w.entries();
  ASSERT_TRUE(w.pressAt(0.0f, 0.0f));
  w.dragBy(40.0, 0.0);
  // The command runs in mid-drag. The line, already moved by 40, must return, and the last status
  // must be the command's own and not the cancel text.
  ASSERT_TRUE(w.window.runGuiCommand("GUMBALL OFF"));
  EXPECT_EQ(w.window.statusText, "GUMBALL OFF");
  EXPECT_FALSE(w.window.editState.gumballDragActive);
  EXPECT_EQ(w.start(), (Vec2{0, 0}));
  EXPECT_EQ(w.entries(), before);
}

TEST(GumballMove, ATabSwitchCommitsTheDragOnTheDrawingItBeganOn) {
  GumballWindow w;
  const std::uint64_t first = w.window.sessions.findTab()->id;
  const std::size_t before = w.entries();
  ASSERT_TRUE(w.pressAt(0.0f, 0.0f));
  w.dragBy(40.0, 0.0);
  w.window.newDrawingTab();
  EXPECT_FALSE(w.window.editState.gumballDragActive);
  // A like line is selected on the new tab, so a drag that carried over would move it by 40. The
  // late release below must find nothing to end.
  const std::uint64_t other = w.CanvasWindow::line({0, 0}, {10, 0});
  w.window.document.setEntitySelection({other});
  w.window.endGumballDrag(true);
  EXPECT_EQ(w.window.document.store.findLine(other)->a, (Vec2{0, 0}));

  // start() reads the window's current drawing, so the first tab has to be active again before its
  // line can be checked.
  ASSERT_TRUE(w.window.switchTab(first));
  EXPECT_EQ(w.start(), (Vec2{40, 0}));
  ASSERT_EQ(w.entries(), before + 1);
  EXPECT_EQ(w.journal().entries().back().label, "GUMBALL MOVE");
}

TEST(GumballMove, APressOffTheHandlesIsNotTaken) {
  GumballWindow w;
  EXPECT_FALSE(w.pressAt(-10.0f, 10.0f));
  EXPECT_FALSE(w.window.editState.gumballDragActive);
  // The centre takes a press while the gumball is on, so this refusal comes from the switch and
  // not from the place.
  w.window.editState.gumballEnabled = false;
  EXPECT_FALSE(w.pressAt(0.0f, 0.0f));
}

TEST(GumballMove, ASelectionWithALockedLayerObjectIsRefusedButThePressIsTaken) {
  GumballWindow w;
  Document& drawing = w.window.document;
  // This line may move, as may the fixture's own. One locked object among three is enough to
  // refuse the whole selection.
  w.CanvasWindow::line({0, 5}, {10, 5});
  const std::uint32_t layer = *drawing.layers.ensureLayer("LOCKED");
  for (LayerRecord& record : drawing.layers.mutableRecords())
    if (record.id == layer) record.isLocked = true;
  EntityStyle style = drawing.defaultEntityStyle();
  style.layerId = layer;
  Vec2 a{0, 9};
  Vec2 b{10, 9};
  drawing.store.addLine(a, b, style);
  w.window.selectAll();
  EXPECT_EQ(w.window.statusText, "Selected 3 logical object(s)");
  // True means that the press was used up, not that a drag began; gumballDragActive tells the
  // latter.
  EXPECT_TRUE(w.pressAt(0.0f, 0.0f));
  EXPECT_EQ(w.window.statusText,
            "Gumball blocked: selection contains locked/off/frozen layer objects");
  EXPECT_FALSE(w.window.editState.gumballDragActive);
}

TEST(GumballMove, AComponentUnderATurnedInstanceMovesByTheWorldOffset) {
  GumballWindow w;
  Document& drawing = w.window.document;
  const std::uint32_t definition = drawing.blocks.createDefinitionWithMembers("D", {w.line});
  // Turned a quarter counter-clockwise and placed at (100, 0).
  const std::uint64_t instance =
      drawing.blocks.addInstance(definition, {100.0, 0.0, 0.0, 1.0, -1.0, 0.0}, 0, 0, "");
  drawing.blocks.refreshDefinitionBounds(definition, drawing);
  // With the instance on the edit stack the line is handled through its placement, where a local
  // offset (x, y) appears in the world as (-y, x).
  drawing.blockEditStack.push_back(instance);
  drawing.setEntitySelection({w.line});
  w.window.editState.gumballStepMm = 10;
  ASSERT_TRUE(w.pressAt(30.0f, 0.0f));
  // A world offset of (20, 0) needs -y = 20 and x = 0, hence (0, -20) in the definition. Storing
  // the world offset as it is would move the line the wrong way.
  w.dragBy(20.0, 0.0);
  // (20, 0) in the world is (0, -20) in the definition.
  EXPECT_EQ(w.start(), (Vec2{0, -20}));
  // The second end shifts by the same amount as the first, so the line is moved and neither
  // stretched nor turned.
  EXPECT_EQ(drawing.store.findLine(w.line)->b, (Vec2{10, -20}));
}

TEST(GumballMove, AMouseDragCommitsOneJournalEntry) {
  GumballWindow w;
  w.window.editState.gumballStepMm = 10;
  const std::size_t before = w.entries();
  const DipPoint c = w.centre();
  const msg::PixelPoint from{static_cast<int>(std::lround(c.x)),
                             static_cast<int>(std::lround(c.y))};
  w.press(from);
  EXPECT_TRUE(w.window.editState.gumballDragActive);
  // The same press must not start a box selection alongside the drag.
  EXPECT_FALSE(w.window.pointerInput.boxSelection.active);
  w.moveTo({from.x + 57, from.y});
  w.release({from.x + 57, from.y});
  EXPECT_EQ(w.window.statusText, "Gumball move committed");
  // The result must be a whole number of millimetres, and then lie in a range: the press is
  // rounded to a pixel, so the test does not insist on one exact value for 57 pixels.
  EXPECT_EQ(w.start().x - std::round(w.start().x), 0.0);
  EXPECT_GE(w.start().x, 50.0);
  EXPECT_LE(w.start().x, 60.0);
  // The press, the move and the release together make a single undo step.
  ASSERT_EQ(w.entries(), before + 1);
  EXPECT_EQ(w.journal().entries().back().label, "GUMBALL MOVE");
  EXPECT_FALSE(w.window.editState.gumballDragActive);
}

}  // namespace
}  // namespace kv::ui
