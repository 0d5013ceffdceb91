// Renaming a layer in place from the layer page: where F2 starts it, what Enter accepts, what
// ends it, and the name click that selects a layer's objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/shell/layout/side_panel_geometry.h"
#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// A window on the layer page with layers 0, Walls and Doors, in that order.
struct RenameWindow : CreatedWindow {
  // The order of the two calls fixes the rows the tests point at: layer 0 is row 0, Walls row 1
  // and Doors row 2.
  RenameWindow() {
    window.chromeState.panelPage = kPanelPageLayers;
    walls = *window.document.layers.ensureLayer("Walls");
    doors = *window.document.layers.ensureLayer("Doors");
  }
  const platform::CanvasRect& panel() const { return window.layout.sidePanel; }
  // The middle of a row's height, at panel left + dx.
  msg::PixelPoint rowPoint(std::size_t row, float dx = 112.0f) const {
    // Rows are 32 high, so row 1 is hit 48 below the top of the list. The default dx of 112 is the
    // leftmost offset at which F2 still finds a name; 111 is tested as a miss.
    return {static_cast<std::int32_t>(panel().left + dx),
            static_cast<std::int32_t>(panel().top + kLayerListTop + 32.0f * row + 16.0f)};
  }
  // The pointer has to be set before the key goes out, because F2 chooses the layer by what lies
  // under the pointer.
  void pressF2At(msg::PixelPoint at) {
    host.pointer = at;
    toCommandLine(msg::kWmKeyDown, msg::kVkF2);
  }
  // A failed ASSERT leaves only this helper, so the calling test still runs on.
  void startOnWalls() {
    pressF2At(rowPoint(1));
    ASSERT_EQ(window.chromeState.renamingLayerId, walls);
  }
  // The lookup goes by id, so it still finds the layer after a rename has changed its name.
  std::string wallsName() const { return window.document.layers.findById(walls)->name; }

  // These are layer ids, not row numbers. In renamingLayerId, 0 stands for no rename.
  std::uint32_t walls = 0;
  std::uint32_t doors = 0;
};

TEST(LayerRenameStart, F2OverAlayerNameStartsTheRenameWithTheNameSelected) {
  RenameWindow w;
  // Suggestions start switched on so that an F2 that also kept its other meaning would be noticed:
  // it would switch them off.
  w.window.commandLineState.commandSuggestions = true;
  w.startOnWalls();
  EXPECT_EQ(w.host.commandLine, "Walls");
  EXPECT_TRUE(w.host.commandLineAllSelected);
  EXPECT_TRUE(w.host.commandLineFocused);
  EXPECT_EQ(w.window.statusText, "Rename layer · Enter to save / Esc to cancel");
  ASSERT_TRUE(w.host.commandLineColours.has_value());
  EXPECT_EQ(w.host.commandLineColours->background, 0xD9E9E2u);
  EXPECT_TRUE(w.window.commandLineState.commandSuggestions);  // F2 meant the rename only
  // A second F2 while it runs is dropped.
  w.pressF2At(w.rowPoint(2));
  // The pointer was on Doors for the second F2, so a restarted rename would show that layer's id
  // and name here.
  EXPECT_EQ(w.window.chromeState.renamingLayerId, w.walls);
  EXPECT_EQ(w.host.commandLine, "Walls");
  // The layer row the chrome paints shows what the command line holds.
  w.host.commandLine = "Walls-new";
  // The frame is taken after the text was changed, while the layer itself is still called Walls.
  // This tells the typed text apart from the stored name.
  const ChromeFrame frame = w.window.chromeFrame();
  EXPECT_EQ(frame.renamingLayer, w.walls);
  EXPECT_EQ(frame.renameText, "Walls-new");
}

TEST(LayerRenameStart, F2OverLayerZeroSaysItCannotBeRenamed) {
  RenameWindow w;
  // This is the top edge of row 0 and the left edge of the name column, so both edges count as
  // inside.
  w.pressF2At({static_cast<std::int32_t>(w.panel().left + 112.0f),
               static_cast<std::int32_t>(w.panel().top + kLayerListTop)});
  EXPECT_EQ(w.window.statusText, "Layer 0 cannot be renamed");
  EXPECT_EQ(w.window.chromeState.renamingLayerId, 0u);
  EXPECT_EQ(w.host.commandLine, "");
}

// Anywhere a rename cannot start, F2 keeps its other meaning.
TEST(LayerRenameStart, OutsideTheNameColumnOrWhileBusyF2SwitchesSuggestions) {
  // Each case places the pointer by row and dx first, then lets arrange change one thing. Row 3 is
  // below the list because the three layers fill rows 0 to 2.
  const struct {
    const char* name;
    float dx;
    std::size_t row;
    std::function<void(RenameWindow&)> arrange;
  } cases[] = {
      {"left of the column", 111.0f, 1, nullptr},
      {"at the column's right end", 0.0f, 1,
       [](RenameWindow& w) {
         // The name column ends just before right - 48, so this x is the first one outside it. It
         // replaces the x that came from dx.
         w.host.pointer->x = static_cast<std::int32_t>(w.panel().right - 48.0f);
       }},
      {"below the last row", 112.0f, 3, nullptr},
      {"a running command", 112.0f, 1, [](RenameWindow& w) { w.window.runtime.execute("LINE"); }},
      {"a non-empty line", 112.0f, 1, [](RenameWindow& w) { w.host.commandLine = "LI"; }},
      {"another page", 112.0f, 1,
       [](RenameWindow& w) { w.window.chromeState.panelPage = kPanelPageGrid; }},
      {"a row cut off at the panel's bottom", 112.0f, 0,
       [](RenameWindow& w) {
         w.window.document.layers.addLayers({"L3",  "L4",  "L5",  "L6",  "L7",  "L8",  "L9",
                                             "L10", "L11", "L12", "L13", "L14", "L15", "L16",
                                             "L17", "L18", "L19", "L20", "L21", "L22"});
         // This counts the rows that fit above the bottom margin of 8. With 500 pixels left, 500 /
         // 32 is 15.6: rows 0 to 14 fit whole, and the cast gives 15, the row that is cut off.
         const float rows = (w.panel().bottom - 8.0f - w.panel().top - kLayerListTop) / 32.0f;
         w.host.pointer = w.rowPoint(static_cast<std::size_t>(rows));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenameWindow w;
    w.window.commandLineState.commandSuggestions = true;
    w.host.pointer = w.rowPoint(c.row, c.dx);
    // Cases without a change hold an empty function, and calling one would throw.
    if (c.arrange) c.arrange(w);
    w.toCommandLine(msg::kWmKeyDown, msg::kVkF2);
    EXPECT_EQ(w.window.chromeState.renamingLayerId, 0u);
    EXPECT_FALSE(w.window.commandLineState.commandSuggestions);
    EXPECT_EQ(w.window.statusText, "Command suggestions OFF (F2)");
  }
}

TEST(LayerRenameCommit, EnterSavesAValidNewName) {
  RenameWindow w;
  w.startOnWalls();
  // Only the case differs from the old name. That is accepted for the layer itself, although DOORS
  // is refused below for clashing with Doors.
  w.host.commandLine = "walls";
  w.press(msg::kVkReturn, '\r');
  EXPECT_EQ(w.wallsName(), "walls");
  EXPECT_EQ(w.window.statusText, "Layer renamed: walls");
  EXPECT_EQ(w.journal().entries().back().label, "LAYER rename");
  EXPECT_EQ(w.window.chromeState.renamingLayerId, 0u);
  // A name left in the line would be run as a command by the next Enter.
  EXPECT_EQ(w.host.commandLine, "");
  // Renaming ends the emphasis.
  EXPECT_NE(w.host.commandLineColours->background, 0xD9E9E2u);
}

// Refused names keep the rename open with the typed text for correction.
TEST(LayerRenameCommit, RefusedNamesKeepTheRenameOpen) {
  // The unchanged name counts as in use too, so Enter straight after F2 does not end the rename.
  std::vector<std::pair<std::string, const char*>> cases = {
      {"Walls", "Layer name is already in use"},
      {"DOORS", "Layer name is already in use"},
      {"", "Invalid layer name"},
  };
  // Each of the eleven characters is put after "Wall", as in "Wall<", so that it alone makes the
  // name invalid. With the three names above that gives 14 cases.
  for (const char c : std::string("<>/\\\":;?*|="))
    cases.emplace_back(std::string("Wall") + c, "Invalid layer name");
  for (const auto& [name, status] : cases) {
    SCOPED_TRACE(name);
    RenameWindow w;
    w.startOnWalls();
    // The count is taken after the rename has started, so the comparison covers only what the
    // refused Enter does.
    const std::size_t entries = w.journal().entries().size();
    w.host.commandLine = name;
    w.press(msg::kVkReturn, '\r');
    EXPECT_EQ(w.window.statusText, status);
    EXPECT_EQ(w.window.chromeState.renamingLayerId, w.walls);
    EXPECT_EQ(w.host.commandLine, name);
    EXPECT_EQ(w.wallsName(), "Walls");
    EXPECT_EQ(w.journal().entries().size(), entries);
  }
}

// Submitting the line another way (the window's Enter path) commits the rename, never runs it.
TEST(LayerRenameCommit, ASubmittedLineIsTheNewNameNotACommand) {
  RenameWindow w;
  w.startOnWalls();
  w.host.commandLine = "LINE";
  w.window.submitCommandLine();
  EXPECT_EQ(w.wallsName(), "LINE");
  // Had the line been run as a command, LINE would now be active and waiting for points.
  EXPECT_TRUE(w.window.runtime.activeName.empty());
}

TEST(LayerRenameCancel, EscACanvasPressAndANewTabCancel) {
  const struct {
    const char* name;
    std::function<void(RenameWindow&)> act;
  } cases[] = {
      {"Esc", [](RenameWindow& w) { w.press(msg::kVkEscape, 0x1B); }},
      {"canvas press",
       [](RenameWindow& w) {
         const platform::CanvasRect& c = w.window.layout.canvas;
         w.host.mouse(msg::kWmLButtonDown, static_cast<std::int32_t>((c.left + c.right) / 2),
                      static_cast<std::int32_t>((c.top + c.bottom) / 2));
       }},
      {"new tab", [](RenameWindow& w) { w.window.newDrawingTab(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenameWindow w;
    w.startOnWalls();
    // Enter would accept this name, so a cancel that saved by mistake would show up in
    // wallsName().
    w.host.commandLine = "Partitions";
    const std::size_t selected = w.window.document.selectedEntities.size();
    c.act(w);
    EXPECT_EQ(w.window.chromeState.renamingLayerId, 0u);
    EXPECT_EQ(w.host.commandLine, "");
    // The id in walls belongs to the first drawing, so looking it up in the new one would prove
    // nothing.
    if (std::string(c.name) == "new tab") continue;  // the new drawing is active now
    EXPECT_EQ(w.wallsName(), "Walls");
    EXPECT_EQ(w.window.document.selectedEntities.size(), selected);  // the press did nothing else
    EXPECT_EQ(w.window.statusText, "Layer rename cancelled");
  }
}

TEST(LayerNameClick, SelectsTheLayersObjectsAndEndsARename) {
  RenameWindow w;
  Document& drawing = w.window.document;
  // New objects take the current layer through defaultEntityStyle(), so Walls has to be current
  // before the styles below are fetched.
  ASSERT_TRUE(drawing.layers.setCurrentLayer(w.walls));
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{10, 5};
  drawing.store.addLine(a, b, drawing.defaultEntityStyle());
  drawing.store.addLine(b, c, drawing.defaultEntityStyle());
  // A block whose one line, drawn on Walls, shows only through its instance.
  EntityStyle member = drawing.defaultEntityStyle();
  // The flag keeps the member line from counting as an object of its own; it is reached through
  // the block instance.
  member.flags |= kStyleNotShownAlone;
  const std::uint32_t block =
      drawing.blocks.createDefinitionWithMembers("D", {drawing.store.addLine(a, c, member)});
  drawing.blocks.addInstance(block, AffineFunction2D{}, 0, 0, "");
  // Going back to layer 0 lets the later check prove that the click itself made Walls current.
  ASSERT_TRUE(drawing.layers.setCurrentLayer(0));
  w.startOnWalls();

  const msg::PixelPoint name = w.rowPoint(1, 150.0f);
  w.window.handleChromeClick(static_cast<float>(name.x), static_cast<float>(name.y));
  EXPECT_EQ(w.window.chromeState.renamingLayerId, 0u);
  EXPECT_EQ(drawing.layers.currentLayerId(), w.walls);
  // The three objects are the two plain lines and the one block instance. Lines and instances are
  // kept in separate selections, hence the counts of 2 and 1 below.
  EXPECT_EQ(w.window.statusText, "Layer selected · 3 logical object(s)");
  EXPECT_EQ(drawing.selectedEntities.size(), 2u);
  EXPECT_EQ(drawing.selectedInstances.size(), 1u);
}

}  // namespace
}  // namespace kv::ui
