// The drawing-set batch: adding drawings all or nothing, reordering, and the style tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kalvgit/drawing_set/drawing_set.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::drawing_binder {
namespace {

using kalvgit::test::writeFile;
using Paths = std::vector<std::filesystem::path>;

// Covers both halves of the rule: accepted paths are stored in canonical form, and one bad path in
// a call leaves the list as it was.
TEST(DrawingSetBatch, AddsEveryPathOrNone) {
  kv::test::TempDir dir;
  writeFile(dir / "plan.dxf", "x");
  writeFile(dir / "PART.DXF", "x");
  writeFile(dir / "site.dwg", "x");
  writeFile(dir / "model.kvbin", "x");
  writeFile(dir / "title.dwt", "x");
  // A directory with a drawing's extension, to show that the name alone is not enough.
  std::filesystem::create_directory(dir / "folder.dxf");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink(dir / "plan.dxf", dir / "link.dxf");

  Batch batch;
  EXPECT_EQ(batch.addFiles({}).message, "Select at least one CAD file");
  // The second path goes through "sub/..", which is why sub has to exist. It is stored as its
  // canonical form, so later duplicate checks compare real locations and not spellings.
  const Result added = batch.addFiles({dir / "plan.dxf", dir / "sub" / ".." / "PART.DXF"});
  ASSERT_TRUE(added.ok) << added.message;
  EXPECT_EQ(added.message, "Added 2 drawing(s)");
  EXPECT_EQ(added.sheetCount, 2u);
  EXPECT_TRUE(added.outputFolder.empty());
  const Paths expected{std::filesystem::canonical(dir / "plan.dxf"),
                       std::filesystem::canonical(dir / "PART.DXF")};
  EXPECT_EQ(batch.files, expected);

  // The mixed cases put a good drawing before the bad one, so an add that stored paths as it went
  // would leave site.dwg behind. The link resolves to plan.dxf, hence that name in the message,
  // and the last case repeats a path within a single call.
  struct Case {
    Paths paths;
    std::string message;
  } refused[] = {
      {{dir / "site.dwg", dir / "title.dwt"},
       "Only existing DWG, DXF or KVBIN drawings may be added"},
      {{dir / "site.dwg", dir / "gone.dxf"},
       "Only existing DWG, DXF or KVBIN drawings may be added"},
      {{dir / "folder.dxf"}, "Only existing DWG, DXF or KVBIN drawings may be added"},
      {{dir / "link.dxf"}, "Drawing already exists in Binder: plan.dxf"},
      {{dir / "site.dwg", dir / "model.kvbin", dir / "site.dwg"},
       "Drawing already exists in Binder: site.dwg"},
  };
  for (const Case& c : refused) {
    const Result result = batch.addFiles(c.paths);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    // A refusal reports 0 sheets even though the batch still holds its two drawings.
    EXPECT_EQ(result.sheetCount, 0u);
    EXPECT_EQ(batch.files, expected) << c.message;
  }
}

TEST(DrawingSetBatch, HoldsAtMost64Drawings) {
  kv::test::TempDir dir;
  Paths paths;
  for (int i = 0; i < 65; ++i) {
    paths.push_back(dir / ("d" + std::to_string(i) + ".dxf"));
    writeFile(paths.back(), "x");
  }
  Batch batch;
  // All 65 are turned away together; the first 64 are not kept.
  EXPECT_EQ(batch.addFiles(paths).message, "Binder maximum is 64 sheets");
  EXPECT_TRUE(batch.files.empty());
  ASSERT_TRUE(batch.addFiles(Paths(paths.begin(), paths.end() - 1)).ok);
  // The limit counts drawings already held, so 64 plus one more fails just as 65 at once does.
  EXPECT_EQ(batch.addFiles({paths.back()}).message, "Binder maximum is 64 sheets");
  EXPECT_EQ(batch.files.size(), 64u);
}

TEST(DrawingSetBatch, MoveTakesOutThenInsertsInTheShortenedList) {
  // Moving 0 to 2 takes out A, leaving B C, then inserts at index 2 to give B C A. Both indices
  // must lie within the original three, so 3 is refused for either and the order stays untouched.
  struct Case {
    std::size_t from, to;
    bool ok;
    Paths after;
  } cases[] = {
      {0, 2, true, {"B", "C", "A"}},  {2, 0, true, {"C", "A", "B"}},  {1, 1, true, {"A", "B", "C"}},
      {3, 0, false, {"A", "B", "C"}}, {0, 3, false, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    Batch batch;
    batch.files = {"A", "B", "C"};
    EXPECT_EQ(batch.move(c.from, c.to), c.ok);
    EXPECT_EQ(batch.files, c.after) << c.from << " -> " << c.to;
  }
}

TEST(DrawingSetStyles, WordsAndTablesOfTheFourStyles) {
  EXPECT_EQ(styleName(Style::Color), "Color");
  EXPECT_EQ(styleName(Style::Monochrome), "Monochrome");
  EXPECT_EQ(styleName(Style::Technical), "Technical");
  EXPECT_EQ(styleName(Style::Charcoal), "Charcoal");
  // A value outside the enumeration falls back to Color and does not fail.
  EXPECT_EQ(styleName(static_cast<Style>(9)), "Color");
  EXPECT_EQ(Batch{}.style, Style::Technical);

  // Technical and Charcoal share the lineweight column; the last column applies to Charcoal alone.
  // Rows 8 and 255 check indices beyond the first seven.
  struct Row {
    std::size_t aci;
    double technicalMm;
    std::uint32_t charcoal;
  } rows[] = {{1, 0.50, 0x24384F}, {2, 0.18, 0x9F8061}, {3, 0.25, 0x437E91},
              {4, 0.13, 0x437E91}, {5, 0.35, 0x566579}, {6, 0.70, 0x566579},
              {7, 0.25, 0x24384F}, {8, 0.25, 0x566579}, {255, 0.25, 0x566579}};
  const PlotStyleEntry defaults;
  for (const Style style : {Style::Color, Style::Monochrome, Style::Technical, Style::Charcoal}) {
    PlotStyleTable table;
    // Dirties the table first, including entry 200 that no row below covers, to prove that
    // buildStyleTable resets the whole table with its name and enabled flag, and does not merely
    // overwrite some entries.
    table.entries[0].lineweightMm = 9.0;
    table.entries[200].screening = 10;
    table.name = "old.ctb";
    table.enabled = true;
    buildStyleTable(table, style);
    // Entry 0 keeps the default in every style; the styles apply from index 1 upwards.
    EXPECT_EQ(table.entries[0], defaults);
    EXPECT_EQ(table.entries[200].screening, 100);
    EXPECT_TRUE(table.name.empty());
    EXPECT_FALSE(table.enabled);
    for (const Row& row : rows) {
      const PlotStyleEntry& entry = table.entries[row.aci];
      SCOPED_TRACE(std::string(styleName(style)) + " ACI " + std::to_string(row.aci));
      // Only Color lets the object's own colour through; the other three replace it with the
      // entry's rgb.
      EXPECT_EQ(entry.useObjectColor, style == Style::Color);
      switch (style) {
        case Style::Color:
          EXPECT_EQ(entry.rgb, defaults.rgb);
          EXPECT_EQ(entry.lineweightMm, 0.25);
          break;
        case Style::Monochrome:
          EXPECT_EQ(entry.rgb, 0u);
          EXPECT_EQ(entry.lineweightMm, 0.25);
          break;
        case Style::Technical:
          EXPECT_EQ(entry.rgb, 0u);
          EXPECT_EQ(entry.lineweightMm, row.technicalMm);
          break;
        case Style::Charcoal:
          EXPECT_EQ(entry.rgb, row.charcoal);
          EXPECT_EQ(entry.lineweightMm, row.technicalMm);
          break;
      }
    }
  }
}

}  // namespace
}  // namespace kv::drawing_binder
