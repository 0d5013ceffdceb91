// The window's layout as the window keeps it: the chrome rebuilt on creation, every resize and
// every DPI change, with the command-line entry moved to its field in pixels.
#include <gtest/gtest.h>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
using Place = test::RecordingWindowHost::Place;

// Sends size and DPI messages to a created window and compares two results: the layout the window
// keeps, in layout units, and the place its recording host was given for the command-line entry,
// in pixels. The tests set window state directly and then send a size message, which rebuilds the
// layout from that state; without the message the old layout would be read. The version-store
// tests use the same path to check the panel's rows, buttons, labels and hover marks.
TEST(WindowLayout, CreationLaysOutTheChromeAndPlacesTheEntryInItsField) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  // These are the numbers a 1500 by 920 window gets at 96 DPI: the canvas ends 301 units before
  // the right edge and 116 above the bottom.
  EXPECT_EQ(w.window.layout.canvas, (platform::CanvasRect{67, 90, 1199, 804}));
  EXPECT_EQ(w.window.layout.searchBox, (platform::CanvasRect{130, 844, 1470, 872}));
  // At 96 DPI a pixel equals a layout unit, so the entry is the search box itself, written as
  // position and size: 1470 - 130 = 1340 wide and 872 - 844 = 28 high.
  EXPECT_EQ(w.host.commandLinePlace, (Place{130, 844, 1340, 28}));
}

// The entry and the canvas move together; both follow the size and the DPI, and a SUCH result
// moves the entry's left edge past its marker.
TEST(WindowLayout, ResizeAndDpiMoveTheCanvasAndTheEntryTogether) {
  // At 144 DPI the scale is 1.5, so 2250 by 1380 pixels are again 1500 by 920 units and the canvas
  // is unchanged, while the entry's left edge becomes 130 x 1.5 = 195. An active SUCH result moves
  // that edge by 28 units and narrows the entry by as much: 158 and 1312, or 237 and 1968 pixels.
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
    // The message carries the DPI in both the low and the high word. It goes before the resize so
    // that the new pixel size is converted at the new scale.
    if (c.dpi != 96) w.send(msg::kWmDpiChanged, std::uint64_t{c.dpi} << 16 | c.dpi);
    const int before = w.host.invalidations;
    w.send(msg::kWmSize, 0, msg::packSize(c.width, c.height));
    // A resize must also ask for a repaint, or the old frame would stay on screen.
    EXPECT_GT(w.host.invalidations, before);
    EXPECT_EQ(w.window.layout.canvas, c.canvas);
    EXPECT_EQ(w.host.commandLinePlace, c.entry);
  }
}

TEST(WindowLayout, TheSuchShiftNeverPassesTenPixelsBeforeTheRightEdge) {
  CreatedWindow w;
  // The full shift of 28 would put the edge at 158, beyond the field's right end.
  w.window.document.suchResults.active = 1;
  // The field runs from 130 to 146 in a window this narrow: the shift stops at 136.
  w.send(msg::kWmSize, 0, msg::packSize(176, 920));
  EXPECT_EQ(w.host.commandLinePlace, (Place{136, 844, 10, 28}));
}

TEST(WindowLayout, AWindowShrunkToAlmostNothingLeavesTheEntryTenByTen) {
  // Three by two pixels leave no room for the field at all, so the minimum size applies, with the
  // SUCH shift or without it.
  for (const bool such : {false, true}) {
    CreatedWindow w;
    w.window.document.suchResults.active = such ? 1 : 0;
    w.send(msg::kWmSize, 0, msg::packSize(3, 2));
    EXPECT_GE(w.host.commandLinePlace.width, 10) << such;
    EXPECT_GE(w.host.commandLinePlace.height, 10) << such;
  }
}

// The version-store panel, its state set as its commands would leave it.
struct PanelWindow : CreatedWindow {
  void open(int kind, std::size_t sheets) {
    window.versionProject.versionStore.shown = true;
    window.versionProject.versionStore.mode = kind;
    for (std::size_t i = 0; i < sheets; ++i)
      window.versionProject.versionStore.binder.files.push_back("/drawings/sheet" +
                                                                std::to_string(i) + ".dwg");
  }
  // Lays out a window whose canvas is the given height in layout units.
  void sizeForCanvas(int canvasHeight) {
    // The chrome takes 90 units above the canvas and 116 below it, 206 together. A canvas of 388
    // thus needs a window 594 high. This holds at 96 DPI with the panel closed.
    send(msg::kWmSize, 0, msg::packSize(1500, static_cast<std::uint32_t>(canvasHeight + 206)));
  }
  const VersionStorePanelView& view() const { return window.layout.versionStorePanel; }
};

TEST(WindowLayoutVersionStore, TheBinderTakesTheCanvasBesideItsHistory) {
  PanelWindow w;
  w.open(VersionStorePanel::kBinder, 0);
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  // The history column takes its space from the canvas's left side, moving it from 67 to 234; the
  // other three edges stay.
  EXPECT_EQ(w.window.layout.canvas, (platform::CanvasRect{234, 90, 1199, 804}));
  EXPECT_EQ(w.window.layout.versionStoreNav, (platform::CanvasRect{25, 90, 221, 804}));
  // Hiding the panel gives the canvas its full width back and empties the column's rectangle, so
  // no stale area is left behind.
  w.window.versionProject.versionStore.shown = false;
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  EXPECT_EQ(w.window.layout.canvas, (platform::CanvasRect{67, 90, 1199, 804}));
  EXPECT_EQ(w.window.layout.versionStoreNav, (platform::CanvasRect{}));
}

TEST(WindowLayoutVersionStore, VisibleRowsFollowTheCanvasHeightAndPullTheScrollBack) {
  // The scroll stops where the last sheet fills the last visible row. At height 388 one row fits,
  // so 30 becomes 20 - 1 = 19; at 1000 twelve fit, so it becomes 20 - 12 = 8, while 3 is within
  // range and stays. At 350 the scroll returns to 0.
  const struct {
    int canvasHeight;
    std::size_t scrollBefore;
    std::uint64_t scroll;  // with 20 sheets
  } cases[] = {{350, 5, 0}, {388, 30, 19}, {1000, 30, 8}, {1000, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.canvasHeight);
    PanelWindow w;
    // The panel stays closed so that the canvas keeps its height.
    w.window.versionProject.versionStore.binder.files.assign(20, "/d/a.dxf");
    w.window.versionProject.versionStore.binderScroll = c.scrollBefore;
    w.sizeForCanvas(c.canvasHeight);
    ASSERT_EQ(w.window.layout.canvas.height(), static_cast<float>(c.canvasHeight));
    EXPECT_EQ(w.view().scroll, c.scroll);
    // The limited value is written back to the panel's state too, not just shown, so later
    // scrolling starts from a valid position.
    EXPECT_EQ(w.window.versionProject.versionStore.binderScroll, c.scroll);
  }
}

TEST(WindowLayoutVersionStore, ButtonsAreEnabledByTheSheetsAndTheSelection) {
  // Button order: actions 13, 2, 3, 4, 14, 15, 16, 7, 17.
  using Flags = std::array<bool, kBinderGridButtonCount>;
  // The second and third flags follow the selection: the first sheet disables one, the last sheet
  // the other. The last flag follows the tab's path instead: it is on for a .KVBIN drawing, even
  // with no sheets, and off for .txt or no path.
  const struct {
    const char* name;
    std::size_t sheets;
    int selected;
    const char* tabPath;
    Flags enabled;
  } cases[] = {
      {"empty", 0, 0, "", {true, false, false, false, false, false, false, false, false}},
      {"empty with a drawing",
       0,
       0,
       "/d/a.KVBIN",
       {true, false, false, false, false, false, false, false, true}},
      {"first of three",
       3,
       0,
       "/d/a.txt",
       {true, false, true, true, true, true, true, true, false}},
      {"last of three", 3, 2, "", {true, true, false, true, true, true, true, true, false}},
      {"selection past the end",
       3,
       7,
       "",
       {true, true, false, true, true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWindow w;
    // An empty path in the table means the tab keeps the name it was created with.
    if (*c.tabPath) {
      ASSERT_TRUE(w.window.sessions.renameActiveTab(c.tabPath, "sheet"));
    }
    w.open(VersionStorePanel::kBinder, c.sheets);
    w.window.versionProject.versionStore.selectedSheet = static_cast<std::size_t>(c.selected);
    w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
    EXPECT_EQ(w.view().buttonEnabled, c.enabled);
    // With no sheets the view reports -1 for no selection. Otherwise an index past the end falls
    // to the last of the three sheets, so 7 is shown as 2.
    EXPECT_EQ(w.view().selectedSheet, c.sheets == 0 ? -1 : std::min(c.selected, 2));
  }
}

TEST(WindowLayoutVersionStore, NamesHintStyleAndCompareLabels) {
  PanelWindow w;
  w.open(VersionStorePanel::kCompare, 0);
  // One path uses forward slashes and the other backslashes; the sheet name is what follows the
  // last separator of either kind.
  w.window.versionProject.versionStore.binder.files = {"/a/b/one.dwg", "C:\\plans\\two.dxf"};
  w.window.versionProject.versionStore.binder.style = drawing_binder::Style::Charcoal;
  // The first revision has 16 characters and its label keeps the first ten; the shorter one is
  // shown whole.
  w.window.versionProject.versionStore.compareRevisions = {{"0123456789abcdef", "short"}};
  w.window.versionProject.versionStore.compareLoaderBusy = true;
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  EXPECT_EQ(w.view().sheetNames, (std::vector<std::string>{"one.dwg", "two.dxf"}));
  EXPECT_EQ(w.view().hint,
            "2 sheets ready. Reorder \xE2\x86\x92 choose style \xE2\x86\x92 export to NEW folder.");
  EXPECT_EQ(w.view().plotStyleLabel, "Charcoal");
  EXPECT_TRUE(w.view().compareReady);
  EXPECT_TRUE(w.view().compareLoading);
  EXPECT_EQ(w.view().compareLabels, (std::array<std::string, 2>{"0123456789", "short"}));
  w.window.versionProject.versionStore.binder.files.clear();
  // A value outside the named styles must still give a label, and falls back to Color.
  w.window.versionProject.versionStore.binder.style = static_cast<drawing_binder::Style>(9);
  w.window.versionProject.versionStore.mode = VersionStorePanel::kBinder;
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  EXPECT_EQ(w.view().hint, "Add DWG/DXF/KVBIN drawings. No repository or Commit required.");
  EXPECT_EQ(w.view().plotStyleLabel, "Color");
  // The two revisions are still set, but the panel is now in binder mode with no files.
  EXPECT_FALSE(w.view().compareReady);
}

// The pointer over a binder button marks it; over the pager's buttons their own flags.
TEST(WindowLayoutVersionStore, TheButtonUnderThePointerIsHovered) {
  PanelWindow w;
  w.open(VersionStorePanel::kBinder, 30);
  // One row down in a list of 30 leaves sheets both above and below the view, so both pager
  // buttons are enabled.
  w.window.versionProject.versionStore.binderScroll = 1;
  // This first layout is needed to learn where the canvas lies: the button positions are computed
  // from its rectangle.
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  const platform::CanvasRect& canvas = w.window.layout.canvas;
  const PixelRect panel{static_cast<int>(canvas.left), static_cast<int>(canvas.top),
                        static_cast<int>(canvas.width()), static_cast<int>(canvas.height())};
  const auto centre = [](const PixelRect& r) {
    return msg::PixelPoint{r.x + r.width / 2, r.y + r.height / 2};
  };
  w.host.pointer = centre(binderGridButton(panel, 3));
  // The hover marks are worked out during layout from the host's pointer, so each move of the
  // pointer is followed by another size message.
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  EXPECT_EQ(w.view().hoveredButton, 3);
  EXPECT_FALSE(w.view().pageUpHovered);
  w.host.pointer = centre(binderFooterButton(panel, false));
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  // The pager's buttons lie outside the numbered grid, so hovering over one resets the grid's
  // index to -1.
  EXPECT_EQ(w.view().hoveredButton, -1);
  EXPECT_TRUE(w.view().pageUpHovered);
  EXPECT_TRUE(w.view().pageUpEnabled);
  EXPECT_TRUE(w.view().pageDownEnabled);
  // With no pointer position at all, the mark from the previous layout must be cleared.
  w.host.pointer.reset();
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  EXPECT_FALSE(w.view().pageUpHovered);
}

}  // namespace
}  // namespace kv::ui
