// The version-store page: the binder's rows and tiles, the page texts for every index, the
// compare placeholder and view, all placed by the window's geometry.
#include "app/shell/layout/drawing_set_geometry.h"
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

// Tests call openPage() first and then paintPage(), which runs the page painter alone, or
// paintChrome(), which has to choose the page by itself.
class VersionStorePageTest : public ChromeTest {
 protected:
  // The page over a content area of the given height, as the window lays it out at 1500 x 920.
  void openPage(int page, float contentHeight = 714.0f) {
    // Only the canvas follows contentHeight; the navigation column and the page frame stay put.
    // Sheet names, scroll, selection and button states are not reset, so in a loop they carry over
    // to the next pass unless the test sets them again.
    VersionStorePanelView& view = layout.versionStorePanel;
    view.open = true;
    view.kind = page;
    layout.versionStoreNav = {24, 90, 214, 804};
    layout.canvas = {226, 90, 226 + 960, 90 + contentHeight};
    layout.versionStorePage = {12, 82, 1196, 812};
    // paintChrome() goes by this flag to swap the drawing panels for the page; paintPage() calls
    // the page painter directly.
    frame.versionStorePageOpen = true;
  }
  void paintPage() {
    paintWith([&] { renderer.drawVersionStorePage(layout, document); });
  }
  // Picks out the sheet rows by their file extension, so captions and tile labels don't count. The
  // strings are copies in painting order.
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> rows;
    for (const DrawRecord* text : trace.ofKind(DrawKind::Text))
      if (text->text.find(".dwg") != std::string::npos) rows.push_back(text->text);
    return rows;
  }
  static std::vector<std::string> drawings(int count) {
    std::vector<std::string> names;
    // Names count from 1, so index 0 is sheet1.dwg and index 12 is sheet13.dwg.
    for (int i = 0; i < count; ++i)
      names.push_back("sheet" + std::to_string(i + 1) + ".dwg");
    return names;
  }
};

TEST_F(VersionStorePageTest, BinderShowsAsManyRowsAsTheContentHeightAllows) {
  const struct {
    float height;
    std::size_t rows;
  } cases[] = {{730, 10}, {1000, 12}, {380, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    openPage(4, c.height);
    layout.versionStorePanel.sheetNames = drawings(15);
    paintPage();
    EXPECT_EQ(rowTexts().size(), c.rows);
  }
}

TEST_F(VersionStorePageTest, BinderRowsFromTheFirstVisibleOneAreNumberedFromOne) {
  openPage(4, 730);
  VersionStorePanelView& view = layout.versionStorePanel;
  view.sheetNames = drawings(15);
  // The scroll is the index of the first visible sheet: from index 10, five of the fifteen names
  // are left, fewer than the ten rows this height allows. Labels show the index plus one, hence 11
  // to 15.
  view.scroll = 10;
  // The selection is an index into the whole list, not a visible row: sheet 12 is labelled 13 and
  // lands on row 12 - 10 = 2.
  view.selectedSheet = 12;
  paintPage();
  const std::vector<std::string> expected{"11   sheet11.dwg", "12   sheet12.dwg",
                                          "13   sheet13.dwg", "14   sheet14.dwg",
                                          "15   sheet15.dwg"};
  EXPECT_EQ(rowTexts(), expected);
  const PixelRect third = binderSheetRow(toPixelRect(layout.canvas), 2);
  const DrawRecord* selected = trace.findText("13   sheet13.dwg");
  ASSERT_NE(selected, nullptr);
  expectRect(selected->rect, third.x, third.y, third.right(), third.bottom());
  // The sample lies close to the row's left edge, where the selection fill shows beside the text.
  EXPECT_EQ(pixel(third.x + 4, third.y + third.height / 2), 0x365947u);
  EXPECT_EQ(trace.findText("Add drawings to build a sheet collection"), nullptr);
}

TEST_F(VersionStorePageTest, FirstTileStaysGreenWhenHoveredAndGainsTheOutline) {
  openPage(4);
  VersionStorePanelView& view = layout.versionStorePanel;
  // sheetNames stays empty in this test, which the last check depends on. Tile 3, labelled Remove,
  // is the one disabled tile.
  view.buttonEnabled.fill(true);
  view.buttonEnabled[3] = false;
  view.hoveredButton = 0;
  paintPage();
  const PixelRect tile = binderGridButton(toPixelRect(layout.canvas), 0);
  EXPECT_EQ(pixel(tile.x + 5, tile.y + tile.height / 2), 0x365947u);
  bool outlined = false;
  // Other rounded strokes are on the page as well, so the outline is recognised by the tile's
  // top-left corner together with its alpha of 0.38, and one match is enough.
  for (const DrawRecord* stroke : trace.ofKind(DrawKind::StrokeRoundedRect))
    outlined |= stroke->rect.left == tile.x && stroke->rect.top == tile.y &&
                std::abs(stroke->color.alpha - 0.38) < 0.01f;
  EXPECT_TRUE(outlined);
  // An enabled tile that is not hovered, and a disabled one.
  const PixelRect second = binderGridButton(toPixelRect(layout.canvas), 1);
  EXPECT_EQ(pixel(second.x + 5, second.y + second.height / 2), 0x6C7796u);
  ASSERT_NE(trace.findText("Remove"), nullptr);
  // A disabled tile is told by its faded label, so the alpha is tested rather than the colour.
  EXPECT_LT(trace.findText("Remove")->color.alpha, 0.7);
  // An empty list shows the illustration and its line.
  EXPECT_NE(trace.findText("Add drawings to build a sheet collection"), nullptr);
}

TEST_F(VersionStorePageTest, PageTextsFollowTheIndexAndAnUnknownOneReadsAsRestore) {
  const struct {
    int page;
    const char* subtitle;
    const char* action;
    const char* guide;
  } cases[] = {
      {0, "Versioned drawing-set snapshots", "Create / Open",
       "Local repository / CAD originals intact."},
      {3, "MVIEW Compare / two immutable Commit views", "Open MVIEW Compare",
       "Read-only MVIEW of two verified Commit drawings."},
      {7, "Verified restore to separate folder", "Restore HEAD (new folder)",
       "Restore verified Commit into NEW folder only."},
  };
  // Pages run from 0 to 5, so 7 stands for an index outside the range.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    openPage(c.page);
    paintPage();
    EXPECT_NE(trace.findText(c.subtitle), nullptr);
    const DrawRecord* action = trace.findText(c.action);
    ASSERT_NE(action, nullptr);
    // The expected place comes from the window's own geometry function at scale 1.0, so the
    // painted button and the clickable one can't drift apart unnoticed.
    const PixelRect button = historyFooterButton(toPixelRect(layout.versionStoreNav), 1.0);
    expectRect(action->rect, button.x, button.y, button.right(), button.bottom());
    EXPECT_NE(trace.findText(c.guide), nullptr);
    // Only a page 0 to 5 has its navigation row filled in the selection colour.
    const PixelRect row =
        historyPageTab(toPixelRect(layout.versionStoreNav), std::clamp(c.page, 0, 5), 1.0);
    // The comparison works both ways: pages 0 and 3 must show the fill, while 7 is clamped to row
    // 5 for sampling and that row must lack it. An unknown index borrows the Restore texts without
    // selecting a row.
    EXPECT_EQ(pixel(row.x + 3, row.y + row.height / 2) == 0x4F5682u, c.page <= 5);
  }
}

// The navigation column is navy whatever the theme: its title, page names and action button
// read light on it in the light theme too.
TEST_F(VersionStorePageTest, NavigationTextsAreLightOnTheNavyColumn) {
  // No theme is set here; the test relies on Light, which ThemeScope puts back after a test that
  // changed it.
  openPage(0);
  paintPage();
  // The first text of each name is the column's; the guide card repeats the page's name later.
  for (const char* text : {"KalvGit", "Repository", "Drawing Binder", "Restore", "Create / Open"}) {
    SCOPED_TRACE(text);
    const DrawRecord* drawn = trace.findText(text);
    ASSERT_NE(drawn, nullptr);
    EXPECT_GT(drawn->color.red, 0.9);
    EXPECT_GT(drawn->color.green, 0.9);
    EXPECT_GT(drawn->color.blue, 0.9);
  }
}

TEST_F(VersionStorePageTest, ComparePlaceholderWhileLoadingAndTheComparedLabels) {
  openPage(3);
  layout.versionStorePanel.compareLoading = true;
  paintPage();
  EXPECT_NE(
      trace.findText("Loading verified snapshots in the background. Command: GITCOMPARE CANCEL"),
      nullptr);

  // The same view moves from loading to ready, so the second paint also shows that nothing of the
  // placeholder stays behind.
  layout.versionStorePanel.compareLoading = false;
  layout.versionStorePanel.compareReady = true;
  layout.versionStorePanel.compareLabels = {"a1b2c3d4e5", "f6a7b8c9d0"};
  paintPage();
  EXPECT_EQ(trace.findText("MVIEW Compare  /  two committed drawing versions"), nullptr);
  const float L = layout.canvas.left, R = layout.canvas.right;
  // Two panes share the width with a gap of 10 between them: (960 - 10) / 2 = 475 each, and the
  // divider runs down the gap's middle at 226 + 475 + 5 = 706.
  const float h = (R - L - 10) / 2;
  const DrawRecord* before = trace.findText("BEFORE  a1b2c3d4e5");
  const DrawRecord* after = trace.findText("AFTER   f6a7b8c9d0");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_LT(before->rect.right, L + h + 5);
  EXPECT_GT(after->rect.left, L + h + 5);
  bool divider = false;
  // Exact comparison works because these sums are whole numbers that a float holds without
  // rounding. The line must span the full canvas height.
  for (const DrawRecord* line : trace.ofKind(DrawKind::Line))
    divider |= line->rect.left == L + h + 5 && line->rect.right == L + h + 5 &&
               line->rect.top == layout.canvas.top && line->rect.bottom == layout.canvas.bottom;
  EXPECT_TRUE(divider);
}

TEST_F(VersionStorePageTest, TheChromeDrawsThePageInPlaceOfTheDrawingPanels) {
  openPage(1);
  // The whole chrome is painted here instead of the page alone, since the choice between page and
  // side panel is what is tested.
  paintChrome();
  const std::vector<std::string> names = steps();
  EXPECT_NE(std::find(names.begin(), names.end(), "version store page"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "side panel"), names.end());
  EXPECT_NE(trace.findText("KalvGit / Guide"), nullptr);
}

}  // namespace
}  // namespace kv::ui::testing
