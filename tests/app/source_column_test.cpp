// The rail's reference-source column in a window: the host drawing and its linked drawings as
// rows, the selected source second, and the drawing a selected row stands for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/created_window.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

// Builds a real window with CreatedWindow, hangs linked drawings on its document and reads back
// the rows from tabStripItems and the drawing from selectedXrefSourceDocument. The host row has id
// 0, and a linked row carries the id its registry gave it, so previewedXrefSource holds 0 for the
// host and a source id otherwise. Both reads depend on that one field, which the tests set
// directly. Links come either from an XrefRegistry or, with none set, from a LegacyLinkRegistry.
// The window is sized before the rows are read.
std::shared_ptr<Document> drawingWithALine() {
  auto drawing = std::make_shared<Document>();
  Vec2 from{0, 0};
  Vec2 to{1, 1};
  drawing->store.addLine(from, to, drawing->defaultEntityStyle());
  return drawing;
}

// Keeps the rows' order, so one comparison checks both which rows exist and where they stand.
std::vector<std::string> titles(const std::vector<DocumentTabItem>& items) {
  std::vector<std::string> out;
  for (const DocumentTabItem& item : items)
    out.push_back(item.title);
  return out;
}

TEST(SourceColumn, TheHostAloneIsOneActiveRowNamedDrawingOrByItsTab) {
  CreatedWindow w;
  w.window.onResize(1600, 1000);
  std::vector<DocumentTabItem> items = w.window.tabStripItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, 0u);
  EXPECT_EQ(items[0].title, "Untitled");
  EXPECT_TRUE(items[0].active);
  EXPECT_EQ(w.window.selectedXrefSourceDocument(), nullptr);

  // Two names are given, and the row takes the path's: the file name is cut to ten characters and
  // three dots are added, so "ground-floor-east-wing" becomes "ground-flo..." and the short
  // "ground" is not shown.
  ASSERT_TRUE(w.window.sessions.renameActiveTab("/plans/ground-floor-east-wing.kvbin", "ground"));
  items = w.window.tabStripItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "ground-flo...");
}

TEST(SourceColumn, LinkedDrawingsFollowTheHostAndTheSelectedOneComesSecond) {
  CreatedWindow w;
  w.window.onResize(1600, 1000);
  auto registry = std::make_shared<XrefRegistry>();
  w.window.document.xrefRegistry = registry;
  // Both registry fields get the same object, so a reader of either one finds the same sources.
  w.window.document.xrefRegistryWeak = registry;
  const auto site = drawingWithALine();
  const auto grid = drawingWithALine();
  // The path does not exist on disk; the loaded drawing is handed over with it, and the path
  // serves for the row title "site".
  const std::uint64_t siteId = registry->registerLoadedSource("/nonexistent/site.dwg", site, 1);
  const std::uint64_t gridId = registry->registerLoadedSource("/nonexistent/grid.dxf", grid, 1);
  ASSERT_NE(siteId, 0u);
  ASSERT_NE(gridId, 0u);

  EXPECT_EQ(titles(w.window.tabStripItems()),
            (std::vector<std::string>{"Untitled", "site", "grid"}));
  // Grid was registered last and stood third; selecting it must lift it to index 1, directly after
  // the host.
  w.window.tabState.previewedXrefSource = gridId;
  const std::vector<DocumentTabItem> items = w.window.tabStripItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].id, gridId);
  EXPECT_TRUE(items[1].active);
  EXPECT_FALSE(items[0].active);
  EXPECT_GT(items[1].rect.right, items[0].rect.right);
  EXPECT_EQ(w.window.selectedXrefSourceDocument(), grid);

  // Activating a view shows the host again.
  w.window.activateDocumentView(kDefaultTabView);
  EXPECT_EQ(w.window.tabState.previewedXrefSource, 0u);
  EXPECT_EQ(w.window.selectedXrefSourceDocument(), nullptr);
}

TEST(SourceColumn, WithoutARegistryTheLegacyLinksAnswer) {
  CreatedWindow w;
  w.window.onResize(1600, 1000);
  auto links = std::make_shared<LegacyLinkRegistry>();
  const auto linked = drawingWithALine();
  // The id is chosen by hand here, and the selection below must use the same 4 to reach this
  // entry.
  links->entries.push_back({.id = 4,
                            .path = "/nonexistent/old-site.kvbin",
                            .pathKey = "/nonexistent/old-site.kvbin",
                            .document = linked,
                            .value = 0});
  w.window.document.legacyLinks = links;

  EXPECT_EQ(titles(w.window.tabStripItems()), (std::vector<std::string>{"Untitled", "old-site"}));
  w.window.tabState.previewedXrefSource = 4;
  EXPECT_EQ(w.window.selectedXrefSourceDocument(), linked);
  // A source no registry knows any more stands for no drawing.
  w.window.tabState.previewedXrefSource = 5;
  EXPECT_EQ(w.window.selectedXrefSourceDocument(), nullptr);
}

}  // namespace
}  // namespace kv::ui
