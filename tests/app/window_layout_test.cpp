// The window's layout as the window keeps it: the chrome rebuilt on creation, every resize and
// every DPI change, with the command-line entry moved to its field in pixels.
#include <gtest/gtest.h>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
using Place = test::RecordingWindowHost::Place;

TEST(WindowLayout, CreationLaysOutTheChromeAndPlacesTheEntryInItsField) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  EXPECT_EQ(w.window.layout.canvas, (platform::CanvasRect{67, 90, 1199, 804}));
  EXPECT_EQ(w.window.layout.searchBox, (platform::CanvasRect{130, 844, 1470, 872}));
  EXPECT_EQ(w.host.commandLinePlace, (Place{130, 844, 1340, 28}));
}

// The entry and the canvas move together; both follow the size and the DPI, and a SUCH result
// moves the entry's left edge past its marker.
TEST(WindowLayout, ResizeAndDpiMoveTheCanvasAndTheEntryTogether) {
  const struct {
    const char* name;
    unsigned dpi;
    std::uint32_t width, height;  // pixels
    bool such;
    platform::CanvasRect canvas;  // layout units
    Place entry;                  // pixels
  } cases[] = {
      {"smaller window", 96, 1200, 700, false, {67, 90, 899, 584}, {130, 624, 1040, 28}},
      {"144 DPI", 144, 2250, 1380, false, {67, 90, 1199, 804}, {195, 1266, 2010, 42}},
      {"SUCH at 96 DPI", 96, 1500, 920, true, {67, 90, 1199, 804}, {158, 844, 1312, 28}},
      {"SUCH at 144 DPI", 144, 2250, 1380, true, {67, 90, 1199, 804}, {237, 1266, 1968, 42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreatedWindow w;
    w.window.document.suchResults.active = c.such ? 1 : 0;
    if (c.dpi != 96) w.send(msg::kWmDpiChanged, std::uint64_t{c.dpi} << 16 | c.dpi);
    const int before = w.host.invalidations;
    w.send(msg::kWmSize, 0, msg::packSize(c.width, c.height));
    EXPECT_GT(w.host.invalidations, before);
    EXPECT_EQ(w.window.layout.canvas, c.canvas);
    EXPECT_EQ(w.host.commandLinePlace, c.entry);
  }
}

TEST(WindowLayout, TheSuchShiftNeverPassesTenPixelsBeforeTheRightEdge) {
  CreatedWindow w;
  w.window.document.suchResults.active = 1;
  // The field runs from 130 to 146 in a window this narrow: the shift stops at 136.
  w.send(msg::kWmSize, 0, msg::packSize(176, 920));
  EXPECT_EQ(w.host.commandLinePlace, (Place{136, 844, 10, 28}));
}

TEST(WindowLayout, AWindowShrunkToAlmostNothingLeavesTheEntryTenByTen) {
  for (const bool such : {false, true}) {
    CreatedWindow w;
    w.window.document.suchResults.active = such ? 1 : 0;
    w.send(msg::kWmSize, 0, msg::packSize(3, 2));
    EXPECT_GE(w.host.commandLinePlace.width, 10) << such;
    EXPECT_GE(w.host.commandLinePlace.height, 10) << such;
  }
}

}  // namespace
}  // namespace kv::ui
