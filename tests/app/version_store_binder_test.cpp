// The Drawing Binder page's actions in the window: ordering with the selection kept visible,
// removing, the style cycle, adding the active drawing or a dialog's files, and the export.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/created_window.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;
namespace msg = platform::ui;

// The binder page open in a window tall enough for twelve sheet rows.
struct BinderWindow : CreatedWindow {
  // The panel's view is worked out during layout, so the switches are set first and the window is
  // laid out afterwards; otherwise the tests would read an empty view.
  BinderWindow() {
    window.versionProject.versionStore.shown = true;
    window.versionProject.versionStore.mode = VersionStorePanel::kBinder;
    relayout();
  }
  // Puts the paths straight into the batch, past the check for existing files that the add actions
  // make, so ordering can be tested with names alone. The layout is run again because row and
  // button states are computed there.
  void addSheets(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      window.versionProject.versionStore.binder.files.push_back("/d/s" + std::to_string(i) +
                                                                ".dwg");
    relayout();
  }
  // Goes through the size message, as a real resize would, with the same size each time, so only
  // the panel's state can change the result.
  void relayout() { send(msg::kWmSize, 0, msg::packSize(1600, 1300)); }
  // A native drawing saved in the private folder.
  fs::path drawing(const std::string& name) {
    const fs::path path = dir / name;
    std::string reason;
    // The reason is printed only on failure. ASSERT cannot be used, as the function returns a
    // path.
    EXPECT_TRUE(Document{}.saveNativeFile(path, &reason)) << reason;
    return path;
  }
  const drawing_binder::Batch& batch() const { return window.versionProject.versionStore.binder; }
  // A reference into the window's layout, so each call shows the state after the latest action
  // without copying it.
  const VersionStorePanelView& view() const { return window.layout.versionStorePanel; }

  kv::test::TempDir dir;
};

TEST(BinderPanel, OneSheetCannotMoveAndRemovingItLeavesTheEmptyHint) {
  BinderWindow w;
  w.addSheets(1);
  w.window.statusText = "before";
  // Key 2 moves the selected sheet up and key 3 moves it down. A single sheet is first and last at
  // once, so both do nothing and the status set above must survive.
  w.window.handleBinderPanelKey(2);
  w.window.handleBinderPanelKey(3);
  EXPECT_EQ(w.window.statusText, "before");
  EXPECT_FALSE(w.view().buttonEnabled[1]);
  EXPECT_FALSE(w.view().buttonEnabled[2]);
  w.window.handleBinderPanelKey(4);
  EXPECT_EQ(w.window.statusText, "Binder: sheet removed");
  EXPECT_TRUE(w.batch().files.empty());
  // With the list empty the selection rests at 0, which is then not a valid row; code that uses it
  // must check the list first.
  EXPECT_EQ(w.window.versionProject.versionStore.selectedSheet, 0u);
  EXPECT_EQ(w.view().hint, "Add DWG/DXF/KVBIN drawings. No repository or Commit required.");
}

TEST(BinderPanel, MovingDownPastTheLastVisibleRowScrollsAndNextKeepsTheSelectionShown) {
  BinderWindow w;
  // The scroll numbers below depend on this count, so the test stops here if the layout gives
  // another one.
  ASSERT_EQ(binderVisibleRows(toPixelRect(w.window.layout.canvas)), 12);
  w.addSheets(20);
  // Index 11 is the last of the visible rows 0 to 11. Moving it down makes it 12, and the scroll
  // must become 1 so that rows 1 to 12 are shown.
  w.window.versionProject.versionStore.selectedSheet = 11;
  // A copy, because the move swaps entries in the list and a reference would then name the
  // neighbouring sheet.
  const fs::path moved = w.batch().files[11];
  w.window.handleBinderPanelKey(3);
  EXPECT_EQ(w.window.statusText, "Binder: moved sheet down");
  EXPECT_EQ(w.window.versionProject.versionStore.selectedSheet, 12u);
  EXPECT_EQ(w.batch().files[12], moved);
  EXPECT_EQ(w.window.versionProject.versionStore.binderScroll, 1u);
  // Moving back up to 11 needs no scrolling, since row 11 is still inside rows 1 to 12.
  w.window.handleBinderPanelKey(2);
  EXPECT_EQ(w.window.versionProject.versionStore.selectedSheet, 11u);
  EXPECT_EQ(w.batch().files[11], moved);

  w.window.versionProject.versionStore.selectedSheet = 0;
  w.window.versionProject.versionStore.binderScroll = 0;
  // Key 11 scrolls down by one row, but not when that would hide the selection: with row 0
  // selected the scroll stays 0, and with row 5 it goes to 1. Key 10 scrolls back.
  w.window.handleBinderPanelKey(11);
  EXPECT_EQ(w.window.versionProject.versionStore.binderScroll, 0u);
  w.window.versionProject.versionStore.selectedSheet = 5;
  w.window.handleBinderPanelKey(11);
  EXPECT_EQ(w.window.versionProject.versionStore.binderScroll, 1u);
  w.window.handleBinderPanelKey(10);
  EXPECT_EQ(w.window.versionProject.versionStore.binderScroll, 0u);

  // Removing the last of the rows selects the new last one.
  w.window.versionProject.versionStore.selectedSheet = 19;
  // Index 19 was the last of 20 sheets. After the removal 19 remain, so the selection must drop to
  // 18 to stay inside the list.
  w.window.handleBinderPanelKey(4);
  EXPECT_EQ(w.window.versionProject.versionStore.selectedSheet, 18u);
  EXPECT_EQ(
      w.view().hint,
      "19 sheets ready. Reorder \xE2\x86\x92 choose style \xE2\x86\x92 export to NEW folder.");
  // Key 7 empties only the list; the sheets' files are not touched, as the message says.
  w.window.handleBinderPanelKey(7);
  EXPECT_EQ(w.window.statusText, "Binder: list cleared (source files untouched)");
  EXPECT_TRUE(w.batch().files.empty());
}

TEST(BinderPanel, FourStyleChangesComeBackToTechnical) {
  BinderWindow w;
  EXPECT_EQ(w.view().plotStyleLabel, "Technical");
  // The cycle starts at Technical, so the list begins with the next style and ends with the fourth
  // press coming back round.
  for (const char* style : {"Charcoal", "Color", "Monochrome", "Technical"}) {
    w.window.handleBinderPanelKey(14);
    EXPECT_EQ(w.window.statusText, std::string("Binder plot style: ") + style);
    EXPECT_EQ(w.view().plotStyleLabel, style);
  }
}

TEST(BinderPanel, AddActiveTakesOnlyASavedDrawingAndTheDialogAddsItsFilesInOrder) {
  BinderWindow w;
  // The window's first drawing has never been saved and has no file to add, so the action is
  // refused and its button, index 8, is off.
  w.window.handleBinderPanelKey(17);
  EXPECT_EQ(w.window.statusText, "Binder: Only existing DWG, DXF or KVBIN drawings may be added");
  EXPECT_FALSE(w.view().buttonEnabled[8]);

  const fs::path active = w.drawing("active.kvbin");
  w.window.openInNewTab(active);
  // The panel is switched on again for the newly opened tab and laid out, so the button state is
  // computed for the saved drawing.
  w.window.versionProject.versionStore.shown = true;
  w.window.versionProject.versionStore.mode = VersionStorePanel::kBinder;
  w.relayout();
  EXPECT_TRUE(w.view().buttonEnabled[8]);
  w.window.handleBinderPanelKey(17);
  EXPECT_EQ(w.window.statusText, "Binder: Added 1 drawing(s)");

  // An empty answer is a cancelled dialog; the request is still recorded, so its filter and its
  // multiple choice can be checked.
  w.host.fileAnswers.push_back(std::nullopt);
  w.window.statusText = "before";
  w.window.handleBinderPanelKey(13);
  EXPECT_EQ(w.window.statusText, "before");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_TRUE(w.host.fileDialogs[0].multiple);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].pattern, "*.dwg;*.dxf;*.kvbin");

  // Chosen in the order c, a, b, which is not alphabetical, so a batch that sorted its files would
  // fail below.
  const std::vector<std::string> chosen = {
      w.drawing("c.kvbin").string(), w.drawing("a.kvbin").string(), w.drawing("b.kvbin").string()};
  w.host.fileAnswers.push_back(msg::FileChoice{chosen[0], 1, chosen});
  w.window.handleBinderPanelKey(13);
  EXPECT_EQ(w.window.statusText, "Binder: Added 3 drawing(s)");
  ASSERT_EQ(w.batch().files.size(), 4u);
  EXPECT_EQ(w.batch().files[1].filename(), "c.kvbin");
  EXPECT_EQ(w.batch().files[3].filename(), "b.kvbin");
  // The active drawing is entry 0 and the three new ones are 1 to 3; the selection moves to the
  // last one added.
  EXPECT_EQ(w.window.versionProject.versionStore.selectedSheet, 3u);
}

TEST(BinderPanel, ExportCadSetWritesANewFolderBesideTheFirstDrawing) {
  BinderWindow w;
  // With no sheets there is no first drawing to place the folder beside, so the export is refused.
  w.window.handleBinderPanelKey(16);
  EXPECT_EQ(w.window.statusText, "Binder: add drawings first");
  // The list of several files is left empty here, so the single path of the answer must be the one
  // added.
  w.host.fileAnswers.push_back(msg::FileChoice{w.drawing("a.kvbin").string(), 1, {}});
  w.window.handleBinderPanelKey(13);
  ASSERT_EQ(w.batch().files.size(), 1u);
  w.window.handleBinderPanelKey(16);
  const std::string prefix = "Binder: Exported CAD copies and CTB \xC2\xB7 ";
  ASSERT_TRUE(w.window.statusText.starts_with(prefix)) << w.window.statusText;
  // The status line is the only place the test learns the folder's name, so the path is cut out of
  // it after the fixed prefix, whose two escaped bytes are a middle dot in UTF-8.
  const fs::path folder = w.window.statusText.substr(prefix.size());
  EXPECT_EQ(folder.parent_path(), w.batch().files[0].parent_path());
  const std::string name = folder.filename().string();
  ASSERT_EQ(name.size(), std::string("KalvBinder-").size() + 12);
  EXPECT_TRUE(name.starts_with("KalvBinder-"));
  // "KalvBinder-" is 11 characters long, so the search starts at the first of the 12 characters
  // after it and accepts only lower-case hexadecimal digits.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 11), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace kv::ui
