// The area CSV: its exact text, locale-free numbers, the refusals, and the publication that
// replaces the destination whole or leaves it alone, never leaving a staged file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/document.h"
#include "exchange/area_csv/area_csv_export.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Exports the closed regions of one layer to a CSV file in a temporary folder, then checks the
// bytes written, the error text and what else lies in the folder. WallsDrawing supplies a document
// whose shapes and export options both point at the Walls layer, readText fetches the result and
// onlyEntry shows that no staged file stays beside it. The number formatting is tested apart from
// any file, on a report built by hand.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Comparing with a list of one name makes the order of the directory listing irrelevant: an extra
// entry, a missing one or an empty folder all give false.
bool onlyEntry(const std::filesystem::path& folder, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names == std::vector<std::string>{name};
}

// The style and the options must name the same layer, or the export would find no region; the
// constructor sets both from one ensureLayer call.
struct WallsDrawing {
  WallsDrawing() {
    options.layerId = *document.layers.ensureLayer("Walls");
    style = document.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(options.layerId);
  }
  // The corner lies at the origin and the path is marked closed, so four points are enough and the
  // first is not repeated. The returned id is the one expected in the CSV row.
  std::uint64_t rectangle(double w, double h) {
    return document.store.addPath(std::vector<Vec2>{{0, 0}, {w, 0}, {w, h}, {0, h}}, true,
                                  EntityKind::kPolyline, style);
  }
  Document document;
  AreaCsvOptions options;
  EntityStyle style;
};

TEST(AreaCsvExport, WritesTheHeaderAndOneRowPerRegion) {
  test::TempDir folder;
  WallsDrawing drawing;
  const std::uint64_t id = drawing.rectangle(1000, 2000);
  const auto target = folder.path() / "areas.csv";
  AreaReport report;
  // Starting with old text shows that a successful export clears the error string.
  std::string error = "stale";
  ASSERT_TRUE(exportAreaCsv(drawing.document, target.string(), &report, &error, drawing.options));
  EXPECT_EQ(error, "");
  EXPECT_EQ(report.regions.size(), 1u);
  // 1000 by 2000 gives 2000000 square millimetres, and dividing by 1000000 gives 2 square metres.
  // Both print without a decimal point, and the last row also ends in a newline.
  EXPECT_EQ(readText(target),
            "entity_id,layer_id,entity_type,area_mm2,area_m2\n" + std::to_string(id) + "," +
                std::to_string(drawing.options.layerId) + ",POLYLINE,2000000,2\n");
  EXPECT_TRUE(onlyEntry(folder.path(), "areas.csv"));
}

TEST(AreaCsvExport, AreasPrintInGeneralNotationWithFifteenDigits) {
  struct Case {
    double area;
    const char* row;
  };
  // General notation turns to an exponent when it is below -4 or reaches the precision of 15. So
  // 2.5e15 prints as 2.5e+15 while its 2500000000 square metres stay plain, and 12.5 square
  // millimetres become 1.25e-05.
  for (const Case& test :
       {Case{12.5, "7,1,SURFACE,12.5,1.25e-05\n"}, Case{0.000012, "7,1,SURFACE,1.2e-05,1.2e-11\n"},
        Case{1.0 / 3.0, "7,1,SURFACE,0.333333333333333,3.33333333333333e-07\n"},
        Case{2.5e15, "7,1,SURFACE,2.5e+15,2500000000\n"}}) {
    AreaReport report;
    // Type code 5 prints as SURFACE. The list of source ids at the end does not appear in the row.
    report.regions.push_back({7, 1, 5, test.area, {7}});
    EXPECT_EQ(formatAreaCsv(report),
              std::string("entity_id,layer_id,entity_type,area_mm2,area_m2\n") + test.row);
  }
}

TEST(AreaCsvExport, RefusalsLeaveTheDestinationAndNoStage) {
  test::TempDir folder;
  WallsDrawing drawing;
  std::string error;
  EXPECT_FALSE(exportAreaCsv(drawing.document, "", nullptr, &error, drawing.options));
  EXPECT_EQ(error, "Destination is required");

  const auto target = folder.path() / "areas.csv";
  { std::ofstream(target) << "old"; }
  // Nothing has been drawn on Walls yet, so the export is refused for want of regions although the
  // destination is usable.
  EXPECT_FALSE(exportAreaCsv(drawing.document, target.string(), nullptr, &error, drawing.options));
  EXPECT_EQ(error, "No eligible closed regions on the selected layer");

  // From here there is a region to write, so the refusals below come from the destination and not
  // from the drawing.
  drawing.rectangle(10, 10);
  const auto folderTarget = folder.path() / "taken";
  std::filesystem::create_directory(folderTarget);
  // The old CSV goes first, so that the folder named taken is the one entry onlyEntry should find.
  std::filesystem::remove(target);
  EXPECT_FALSE(
      exportAreaCsv(drawing.document, folderTarget.string(), nullptr, &error, drawing.options));
  // A directory stands where the file should go, so the replacement fails. The two checks that
  // follow look for a leftover stage both beside that directory and inside it.
  EXPECT_EQ(error, "Could not replace CSV destination");
  EXPECT_TRUE(onlyEntry(folder.path(), "taken"));
  EXPECT_TRUE(std::filesystem::is_empty(folderTarget));

  // With the parent folder missing the export fails with a message of its own, different from the
  // failed replacement above.
  EXPECT_FALSE(exportAreaCsv(drawing.document, (folder.path() / "missing" / "a.csv").string(),
                             nullptr, &error, drawing.options));
  EXPECT_EQ(error, "Cannot create CSV destination");
}

TEST(AreaCsvExport, ReplacesAnExistingFileWhole) {
  test::TempDir folder;
  WallsDrawing drawing;
  drawing.rectangle(3, 4);
  const auto target = folder.path() / "areas.csv";
  { std::ofstream(target) << std::string(10000, 'x'); }
  std::string error;
  ASSERT_TRUE(exportAreaCsv(drawing.document, target.string(), nullptr, &error, drawing.options));
  const std::string text = readText(target);
  // The old file is far longer than the new text; writing over it in place without truncating
  // would leave a tail of x characters.
  EXPECT_EQ(text.find('x'), std::string::npos);
  // 3 by 4 gives 12 square millimetres, which is 1.2e-05 square metres.
  EXPECT_NE(text.find(",POLYLINE,12,1.2e-05\n"), std::string::npos) << text;
  EXPECT_TRUE(onlyEntry(folder.path(), "areas.csv"));
}

}  // namespace
}  // namespace kv
