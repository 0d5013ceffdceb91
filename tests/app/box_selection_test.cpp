// Box and click selection on the canvas through the recording host: the click threshold, window
// and crossing by drag direction, the apply mode from Shift and Ctrl, the status lines, what a
// click picks first, the box a waiting command takes, the capture lost mid-drag and the edge
// auto-pan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "tests/app/canvas_window.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
constexpr std::uint32_t kShift = msg::kModifierShift;
constexpr std::uint32_t kCtrl = msg::kModifierControl;

std::string id(std::uint64_t value) {
  return std::to_string(value);
}

// The expected values follow 1.6 % of the pane's shorter side, held between 12 and 24 pixels and
// divided by the view scale. A 500 by 300 pane gives 4.8, raised to 12, which at scale 4 is 3
// drawing units.
TEST(CanvasPickTolerance, IsTheActivePanesApertureInDrawingUnits) {
  struct Case {
    float width;
    float height;
    double scale;
    double tolerance;
  };
  const Case cases[] = {
      {500, 300, 1.0, 12.0},    // 4.8 raised to 12 pixels
      {2000, 1600, 1.0, 24.0},  // 25.6 lowered to 24 pixels
      {1000, 1000, 1.0, 16.0},
      {500, 300, 4.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
    CanvasWindow w;
    // The canvas starts away from the window's origin, so a size taken from its right or bottom
    // coordinate alone would give a wrong tolerance.
    w.window.layout.canvas = {100, 50, 100 + c.width, 50 + c.height};
    w.window.viewScale = c.scale;
    EXPECT_DOUBLE_EQ(w.window.canvasPickTolerance(), c.tolerance);
  }
}

// The distance is measured along the diagonal: 2,2 is about 2.8 pixels and a click, 3,3 is about
// 4.2 and a box. The 192 dpi cases show that the threshold stays at four device pixels and does
// not grow with the resolution.
TEST(BoxSelection, ADragShorterThanFourPixelsIsAClick) {
  struct Case {
    unsigned dpi;
    int dx;
    int dy;
    bool crossing;  // expected when a box
    bool click;
  };
  const Case cases[] = {
      {96, 3, 0, false, true},   {96, 0, -3, false, true}, {96, 2, 2, false, true},
      {96, 4, 0, false, false},  {96, 3, 3, false, false}, {96, -3, 0, false, true},
      {96, -4, 0, true, false},  {192, 3, 0, false, true}, {192, 4, 0, false, false},
      {192, -4, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.dx << "," << c.dy);
    CanvasWindow w(c.dpi);
    ASSERT_TRUE(w.created);
    const std::uint64_t line = w.line({0, 0}, {100, 0});
    const msg::PixelPoint on = w.pixelOf({50, 0});
    w.dragPixels(on, {on.x + c.dx, on.y + c.dy});
    if (c.click) {
      EXPECT_EQ(w.window.statusText, "Selected #" + id(line));
      EXPECT_EQ(w.window.document.selectedEntities, std::vector<std::uint64_t>{line});
    } else if (c.crossing) {
      EXPECT_EQ(w.window.statusText, "Crossing replace: 1 hit(s), selection 1");
    } else {
      EXPECT_EQ(w.window.statusText, "Window replace: 0 hit(s), selection 0");
    }
    // Click or box, the release must leave neither an active box nor a captured mouse behind.
    EXPECT_FALSE(w.window.pointerInput.boxSelection.active);
    EXPECT_FALSE(w.host.mouseCaptured);
  }
}

// Dragging to the right makes a window, which takes what lies wholly inside; dragging to the left
// makes a crossing, which also takes what it touches. The vertical direction has no say. Ctrl
// adds, Shift removes, and with both held Shift decides.
TEST(BoxSelection, DirectionChoosesWindowOrCrossingAndTheKeysChooseTheMode) {
  struct Case {
    const char* name;
    Vec2 from;
    Vec2 to;
    std::uint32_t modifiers;
    std::string status;
    std::size_t selected;
  };
  // Lines at y = 0 and 20 inside both boxes' reach; the one at y = 40 is selected beforehand.
  // The crossing box reaches only halfway along the lines, the window box wholly around them.
  const Case cases[] = {
      {"window upwards", {-5, -5}, {15, 25}, 0, "Window replace: 2 hit(s), selection 2", 2},
      {"window downwards", {-5, 25}, {15, -5}, 0, "Window replace: 2 hit(s), selection 2", 2},
      {"crossing downwards", {5, 25}, {-5, -5}, 0, "Crossing replace: 2 hit(s), selection 2", 2},
      {"crossing upwards", {5, -5}, {-5, 25}, 0, "Crossing replace: 2 hit(s), selection 2", 2},
      {"partly inside window", {5, -5}, {15, 25}, 0, "Window replace: 0 hit(s), selection 0", 0},
      {"ctrl adds", {5, 25}, {-5, -5}, kCtrl, "Crossing add: 2 hit(s), selection 3", 3},
      {"shift removes", {-5, -5}, {15, 45}, kShift, "Window remove: 3 hit(s), selection 0", 0},
      {"shift wins over ctrl",
       {5, 45},
       {-5, 35},
       kShift | kCtrl,
       "Crossing remove: 1 hit(s), selection 0",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasWindow w;
    w.line({0, 0}, {10, 0});
    w.line({0, 20}, {10, 20});
    const std::uint64_t held = w.line({0, 40}, {10, 40});
    // Having a line selected beforehand tells the modes apart. Replace drops it, so two hits leave
    // 2; add keeps it, so two hits leave 3. Remove over all three lines reports 3 hits although
    // one was selected, and leaves 0.
    w.window.document.setEntitySelection({held});
    w.drag(c.from, c.to, c.modifiers);
    EXPECT_EQ(w.window.statusText, c.status);
    EXPECT_EQ(w.window.document.selectedEntities.size(), c.selected);
  }
}

// The box spans y from -5 to 25 and so touches the lines at 0, 10 and 20 but not the four held
// ones from 100 upwards. The hits are therefore 3 and the selection 4 + 3 = 7.
TEST(BoxSelection, TheStatusCountsThisBoxsHitsAndEverythingSelected) {
  CanvasWindow w;
  std::vector<std::uint64_t> held;
  for (int i = 0; i < 4; ++i)
    held.push_back(w.line({0, 100.0 + 10 * i}, {10, 100.0 + 10 * i}));
  for (int i = 0; i < 3; ++i)
    w.line({0, 10.0 * i}, {10, 10.0 * i});
  w.window.document.setEntitySelection(held);
  w.drag({5, 25}, {-5, -5}, kCtrl);
  EXPECT_EQ(w.window.statusText, "Crossing add: 3 hit(s), selection 7");
}

TEST(BoxSelection, TheDrawnBoxFollowsThePointerAndKnowsItsKind) {
  CanvasWindow w;
  const msg::PixelPoint start = w.pixelOf({50, 0});
  // Drawing y grows upwards and pixel y downwards, so the end at y = -20 lies lower on the screen
  // and gives the rectangle's bottom. The drag goes left, so the end also gives the left side and
  // the box is a crossing.
  const msg::PixelPoint end = w.pixelOf({10, -20});
  w.press(start);
  w.moveTo(end);
  const InteractionOverlay overlay = w.window.buildInteractionOverlay();
  ASSERT_TRUE(overlay.selectionWindow);
  EXPECT_TRUE(overlay.selectionCrossing);
  EXPECT_FLOAT_EQ(overlay.selectionRect.left, static_cast<float>(end.x));
  EXPECT_FLOAT_EQ(overlay.selectionRect.right, static_cast<float>(start.x));
  EXPECT_FLOAT_EQ(overlay.selectionRect.top, static_cast<float>(start.y));
  EXPECT_FLOAT_EQ(overlay.selectionRect.bottom, static_cast<float>(end.y));
  EXPECT_EQ(w.window.cursorDrawingPoint,
            w.window.screenToWorld(static_cast<float>(end.x), static_cast<float>(end.y)));
  w.release(end);
  EXPECT_FALSE(w.window.buildInteractionOverlay().selectionWindow);
}

// Whether the frame shows the selection colour on the rows about the drawing point.
bool showsSelected(CanvasWindow& w, Vec2 at) {
  test::RecordingPaintContext paint;
  msg::WindowMessage message{msg::kWmPaint};
  message.paint = &paint;
  w.window.handleMessage(message);
  if (paint.shown == nullptr) {
    ADD_FAILURE() << "no frame shown";
    return false;
  }
  const DipPoint p = w.window.worldToScreen(at);
  const int x = static_cast<int>(p.x);
  const int y = static_cast<int>(p.y);
  // The position is cut to whole pixels, so the line may be drawn one row above or below it. The
  // mask leaves the top byte out of the comparison.
  for (int row = y - 1; row <= y + 1; ++row)
    if ((paint.shown->pixel(x, row) & 0xFFFFFFu) == 0xFF00FFu) return true;
  return false;
}

// The selecting click lands at x = 20 while the pixels are read at x = 50, so the whole line has
// to change colour and not just the part near the pointer. The click at y = 200 hits nothing and
// clears the selection.
TEST(BoxSelection, TheNextFrameShowsWhatTheBoxAndTheClickSelected) {
  CanvasWindow w;
  w.line({-100, 0}, {100, 0});
  EXPECT_FALSE(showsSelected(w, {50, 0}));
  w.drag({60, 10}, {40, -10});
  EXPECT_TRUE(showsSelected(w, {50, 0}));
  w.click({0, 200});
  EXPECT_FALSE(showsSelected(w, {50, 0}));
  w.click({20, 0});
  EXPECT_TRUE(showsSelected(w, {50, 0}));
}

// A native line, a block instance over an imported leaf, and an imported leaf over a native
// line: the click takes the instance, then the leaf, then the entity.
class ClickSelectionTest : public ::testing::Test {
 protected:
  // Stacks the candidates in pairs: the instance with a staged leaf at (100, 0), and a native line
  // exactly on the leaf at y = 30. The line at y = -30 has nothing over it. If the store cannot be
  // made, the assertion keeps the test body from running.
  void SetUp() override {
    DwgStagingDocument staged = test::stagingDocument();
    staged.entities.push_back(test::stagedLine({100, 0}, {110, 5}));  // under the instance
    staged.entities.push_back(test::stagedLine({0, 30}, {10, 30}));   // over the entity
    w.window.document.semanticStore = test::makeSemanticStore(std::move(staged));
    ASSERT_NE(w.window.document.semanticStore, nullptr);
    instance = addBlockInstance(w.window.document);
    underLeaf = w.line({0, 30}, {10, 30});
    alone = w.line({0, -30}, {10, -30});
  }

  CanvasWindow w;
  std::uint64_t instance = 0;
  std::uint64_t underLeaf = 0;
  std::uint64_t alone = 0;
};

// The first point is the middle of the staged line under the instance, so both are in reach. The
// second click uses no key and therefore replaces, which is why the instance is no longer selected
// after it.
TEST_F(ClickSelectionTest, AnInstanceWinsOverALeafAndALeafOverAnEntity) {
  w.click({105, 2.5});
  EXPECT_EQ(w.window.statusText, "Selected block #" + id(instance));
  EXPECT_EQ(w.window.document.selectedInstances, std::vector<std::uint64_t>{instance});
  w.click({5, 30});
  EXPECT_EQ(w.window.statusText, "Selected imported DWG object");
  EXPECT_EQ(w.window.document.selectedSemantic.size(), 1u);
  EXPECT_TRUE(w.window.document.selectedEntities.empty());
  EXPECT_TRUE(w.window.document.selectedInstances.empty());
}

// The steps share one window and build on each other, so their order matters. The count goes 1, 2,
// 3 while adding, then 2 and 1 while removing. A click on empty space leaves that 1 alone while a
// key is held and drops it to 0 without one.
TEST_F(ClickSelectionTest, TheModeWordAndTheMissedClick) {
  struct Step {
    Vec2 at;
    std::uint32_t modifiers;
    std::string status;
    std::size_t selected;  // entities + instances + leaves afterwards
  };
  const std::vector<Step> steps = {
      {{5, -30}, 0, "Selected #" + id(alone), 1},
      {{105, 2.5}, kCtrl, "Added block #" + id(instance), 2},
      {{5, 30}, kCtrl, "Added imported DWG object", 3},
      {{5, 30}, kShift, "Removed imported DWG object", 2},
      {{5, -30}, kShift | kCtrl, "Removed #" + id(alone), 1},
      {{-200, 150}, kCtrl, "Selection unchanged", 1},
      {{-200, 150}, kShift, "Selection unchanged", 1},
      {{-200, 150}, 0, "Selection cleared", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.status);
    w.click(step.at, step.modifiers);
    EXPECT_EQ(w.window.statusText, step.status);
    const Document& d = w.window.document;
    EXPECT_EQ(d.selectedEntities.size() + d.selectedInstances.size() + d.selectedSemantic.size(),
              step.selected);
  }
}

// The waiting command takes the box as its object selection: the line at y = 0 is handed over, the
// one at y = 100 is outside. The status line then shows the command's next prompt instead of a hit
// count.
TEST(BoxSelection, ACommandWaitingForObjectsTakesTheBoxInsteadOfTheDrawing) {
  CanvasWindow w;
  const std::uint64_t first = w.line({0, 0}, {10, 0});
  w.line({0, 100}, {10, 100});
  w.submit("MOVE");
  ASSERT_TRUE(w.window.runtime.wantsSelection());
  w.drag({-5, -5}, {15, 5});
  EXPECT_FALSE(w.window.statusText.starts_with("Window"));
  EXPECT_EQ(w.window.statusText, "Specify base point:");
  EXPECT_EQ(w.window.document.selectedEntities, std::vector<std::uint64_t>{first});
  EXPECT_FALSE(w.window.runtime.wantsSelection());
}

TEST(BoxSelection, LosingTheCaptureDropsTheBoxWithoutApplyingIt) {
  CanvasWindow w;
  const std::uint64_t held = w.line({0, 40}, {10, 40});
  w.line({0, 0}, {10, 0});
  w.window.document.setEntitySelection({held});
  // Kept before the drag starts, so the comparison at the end shows that neither the box nor its
  // loss wrote a status.
  const std::string status = w.window.statusText;
  w.press(w.pixelOf({-5, -5}));
  ASSERT_TRUE(w.host.mouseCaptured);
  // Out past the pane's right edge, so the auto-pan runs too.
  w.moveTo({static_cast<int>(w.window.layout.canvas.right) + 50, w.pixelOf({0, 5}).y});
  ASSERT_TRUE(w.host.timers.contains(kTimerEdgeAutoPan));

  w.host.breakCapture();

  EXPECT_FALSE(w.window.pointerInput.boxSelection.active);
  EXPECT_FALSE(w.host.timers.contains(kTimerEdgeAutoPan));
  // The release arrives after the capture is gone. The box up to this point would have enclosed
  // the line at y = 0, so applying it now would replace the held selection.
  w.release(w.pixelOf({15, 5}));
  EXPECT_EQ(w.window.statusText, status);
  EXPECT_EQ(w.window.document.selectedEntities, std::vector<std::uint64_t>{held});
}

// The expected movement per tick is 0.18 of the overshoot in pixels, divided by the scale. 60
// pixels give 10.8; 120 give 21.6, and 500 give the same because of the cap. At scale 2 that
// becomes 10.8. Leaving by the bottom edge moves the centre towards negative y.
TEST(EdgeAutoPan, PansByAShareOfTheOvershootCappedAt120PixelsAndStopsInsideThePane) {
  struct Case {
    const char* name;
    float dx;  // beyond the pane's right edge (negative: inside)
    float dy;  // beyond its bottom edge
    double scale;
    Vec2 movePerTick;
  };
  const Case cases[] = {
      {"500 right", 500, -100, 1.0, {21.6, 0}}, {"120 right", 120, -100, 1.0, {21.6, 0}},
      {"60 right", 60, -100, 1.0, {10.8, 0}},   {"60 below", -100, 60, 1.0, {0, -10.8}},
      {"scaled", 500, -100, 2.0, {10.8, 0}},    {"both", 30, 30, 1.0, {5.4, -5.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasWindow w;
    // Whole pixels, so that the overshoot is exactly the distance moved out.
    w.window.layout.canvas = {200, 100, 1000, 700};
    w.window.viewScale = c.scale;
    const platform::CanvasRect pane = w.window.activePaneRect();
    w.press(w.pixelOf({0, 0}));
    const msg::PixelPoint out{static_cast<int>(pane.right + c.dx),
                              static_cast<int>(pane.bottom + c.dy)};
    w.moveTo(out);
    ASSERT_EQ(w.host.timers[kTimerEdgeAutoPan], 16u);
    const Vec2 before = w.window.viewCentre;
    // The pointer rests between the ticks and is not sent again, so the movement has to come from
    // the timer and the last known position, by the same amount both times.
    for (int tick = 1; tick <= 2; ++tick) {
      w.send(msg::kWmTimer, kTimerEdgeAutoPan);
      EXPECT_NEAR(w.window.viewCentre.x, before.x + tick * c.movePerTick.x, 1e-9);
      EXPECT_NEAR(w.window.viewCentre.y, before.y + tick * c.movePerTick.y, 1e-9);
    }
    // The box's far corner stays under the resting pointer while the drawing moves.
    EXPECT_EQ(w.window.cursorDrawingPoint,
              w.window.screenToWorld(static_cast<float>(out.x), static_cast<float>(out.y)));
    // Back inside the pane the timer stops and the view rests.
    w.moveTo(w.pixelOf(w.window.viewCentre));
    EXPECT_FALSE(w.host.timers.contains(kTimerEdgeAutoPan));
    const Vec2 rested = w.window.viewCentre;
    // A tick that still arrives after the timer was stopped must not move the view.
    w.send(msg::kWmTimer, kTimerEdgeAutoPan);
    EXPECT_EQ(w.window.viewCentre, rested);
  }
}

TEST(EdgeAutoPan, StopsWhenTheDragEnds) {
  CanvasWindow w;
  w.press(w.pixelOf({0, 0}));
  const msg::PixelPoint out{static_cast<int>(w.window.activePaneRect().right) + 80, 300};
  w.moveTo(out);
  ASSERT_TRUE(w.host.timers.contains(kTimerEdgeAutoPan));
  // The button is released outside the pane, so it is the end of the drag that stops the timer
  // here and not a return of the pointer.
  w.release(out);
  EXPECT_FALSE(w.host.timers.contains(kTimerEdgeAutoPan));
  const Vec2 centre = w.window.viewCentre;
  w.send(msg::kWmTimer, kTimerEdgeAutoPan);
  EXPECT_EQ(w.window.viewCentre, centre);
}

}  // namespace
}  // namespace kv::ui
