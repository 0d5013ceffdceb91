/*
 * Checks what happens to DXF runs that the import cannot turn into drawing geometry: they are
 * listed in a recovery tree and then counted and worded in the validation report. Records are
 * first decoded, then the tree is built, which can itself turn a decoded run into a quarantined
 * one by changing its status in place. The outcome step comes last, because it counts from those
 * final statuses. Some tests drive the whole path through a session, others fill the branch of a
 * single container from runs made by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/dxf_test_files.h"

namespace kv {
namespace {

using test::dxfRecord;

using Node = ImportRecoveryTree::Node;
using Row = ImportRecoveryTree::Row;

// Fills parsed.decodedEntities, which the tree builder reads, so this has to come before
// buildImportRecoveryTree.
void decodeSerially(ParsedDxf& parsed) {
  DwgImportOptions options;
  options.parallelDecode = false;
  DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr);
}

// The run starts out as kGeometry, so a test that later finds it quarantined knows that filling
// the tree did it and not the decoder.
DecodedDxfEntity decodedText(std::string text, double height) {
  DecodedDxfEntity entity;
  entity.status = DecodedDxfStatus::kGeometry;
  entity.typeName = "TEXT";
  DxfTextGeometry& geometry = entity.geometry.emplace<DxfTextGeometry>();
  geometry.text = std::move(text);
  geometry.height = height;
  return entity;
}

// One run of each fate: the LINE is kept, the 3DSOLID is refused by the decoder, and the TEXT
// decodes but is quarantined for its empty group 1 while the tree is built.
TEST(ImportRecoveryTree, ModelSpaceListsRefusedRunsAndQuarantinesEmptyText) {
  ParsedDxf parsed;
  test::fillModelSpace(parsed, {dxfRecord("LINE", {{5, "1A"}, {10, "0"}, {11, "1"}}),
                                dxfRecord("3DSOLID", {{5, "1B"}, {10, "2"}}),
                                dxfRecord("TEXT", {{5, "1C"}, {1, ""}, {40, "2.5"}})});
  decodeSerially(parsed);
  DwgValidationReport report;
  DxfImportSession session;
  session.report = &report;
  buildImportRecoveryTree(session, parsed, "C:\\Jobs\\site.dxf");

  ASSERT_NE(session.document.importRecoveryTree, nullptr);
  const ImportRecoveryTree& tree = *session.document.importRecoveryTree;
  // Backslashes in the source path are turned into forward slashes, both here and in the name of
  // the root node.
  EXPECT_EQ(tree.sourcePath, "C:/Jobs/site.dxf");
  // The four nodes are the source, the model branch and the two refused runs. The LINE gets no
  // node and shows only as the branch's retained count of 1.
  ASSERT_EQ(tree.nodes.size(), 4u);
  EXPECT_EQ(tree.nodes[0].kind, "source");
  EXPECT_EQ(tree.nodes[0].name, "C:/Jobs/site.dxf");
  EXPECT_EQ(tree.nodes[1].kind, "model");
  EXPECT_EQ(tree.nodes[1].name, "ModelSpace");
  EXPECT_EQ(tree.nodes[1].handle, "");
  EXPECT_EQ(tree.nodes[1].retained, 1u);

  const Node& solid = tree.nodes[2];
  EXPECT_EQ(solid.parent, 1u);
  EXPECT_EQ(solid.kind, "3DSOLID");
  // A refused run is named by its index among the runs of its container, counted from 0 with the
  // kept ones included: LINE is 0, 3DSOLID is 1, TEXT is 2.
  EXPECT_EQ(solid.name, "1");
  EXPECT_EQ(solid.handle, "1B");
  EXPECT_FALSE(solid.detail.empty());
  // The rows give back the record as it was read: the type as group 0, then its groups in file
  // order with their values still as text.
  EXPECT_EQ(solid.rows, (std::vector<Row>{{0, "3DSOLID"}, {5, "1B"}, {10, "2"}}));

  const Node& text = tree.nodes[3];
  EXPECT_EQ(text.parent, 1u);
  EXPECT_EQ(text.kind, "TEXT");
  EXPECT_EQ(text.name, "2");
  EXPECT_EQ(text.detail, "Empty text retained in recovery tree");
  // The quarantine is written back into the parsed entity, not just into the tree. The outcome
  // loop below depends on that.
  EXPECT_EQ(parsed.decodedEntities[2].status, DecodedDxfStatus::kQuarantined);

  for (std::uint64_t i = 0; i < parsed.decodedEntities.size(); ++i)
    recordImportRecoveryOutcome(session, parsed.decodedEntities[i], i);
  EXPECT_EQ(report.quarantinedEntities, 1u);
  // The text's class, annotations, is not geometric.
  EXPECT_FALSE(parsed.decodedEntities[2].geometric);
  // A quarantined run counts twice, once as quarantined and once as unsupported, so the TEXT and
  // the 3DSOLID together make 2.
  EXPECT_EQ(report.unsupportedEntities, 2u);
  EXPECT_EQ(report.unsupportedGeometricEntities, 0u);
  ASSERT_EQ(report.warnings.size(), 2u);
  // The LINE gives no warning and the 3DSOLID gives the first, which leaves the TEXT at index 1.
  EXPECT_EQ(report.warnings[1], "Quarantined TEXT row 2: Empty text retained in recovery tree");
}

TEST(ImportRecoveryTree, TextWithoutUsableHeightIsQuarantined) {
  // NaN needs its own case because it compares false with everything: a check for height <= 0
  // alone would let it through.
  const double heights[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (double height : heights) {
    // The good text beside the bad one shows that a quarantine touches only its own run.
    std::vector<DecodedDxfEntity> runs{decodedText("Hi", height), decodedText("Ok", 2.0)};
    ImportRecoveryTree tree;
    // Filling a container directly makes no source node, so the branch itself is node 0 and its
    // first refused run is node 1.
    fillImportRecoveryTree(tree, "model", "ModelSpace", "", {}, {}, runs);
    ASSERT_EQ(tree.nodes.size(), 2u) << height;
    EXPECT_EQ(tree.nodes[1].detail, "Invalid text height retained in recovery tree") << height;
    EXPECT_EQ(tree.nodes[1].name, "0");
    EXPECT_TRUE(tree.nodes[1].rows.empty());  // no property columns: no rows
    EXPECT_EQ(tree.nodes[0].retained, 1u);
    EXPECT_EQ(runs[0].status, DecodedDxfStatus::kQuarantined);
    EXPECT_EQ(runs[1].status, DecodedDxfStatus::kGeometry);
  }
}

// A text no output can draw would make every export refuse the whole drawing by its extents.
TEST(ImportRecoveryTree, TextTooLargeToDrawIsQuarantined) {
  struct Case {
    const char* name;
    double height;
    double width;
    double widthFactor;
    const char* detail;
  };
  // Each refused case pushes one field past the limit with 1e308, which is still finite, so a
  // check for infinity would not catch it. The last case sits exactly on 1e12 in height and width
  // and must stay geometry, so the limit itself is allowed.
  const Case cases[] = {
      {"height", 1e308, 0.0, 1.0,
       "Text height too large to draw (over 1e12 drawing units) retained in recovery tree"},
      {"box width", 2.5, 1e308, 1.0,
       "Text width too large to draw (over 1e12 drawing units) retained in recovery tree"},
      {"width factor", 2.5, 0.0, 1e308,
       "Text width factor too large to draw (over 1e12 drawing units) retained in recovery tree"},
      {"largest that draws", 1e12, 1e12, 1.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DecodedDxfEntity> runs{decodedText("Hi", c.height)};
    auto& text = std::get<DxfTextGeometry>(runs[0].geometry);
    text.width = c.width;
    text.slant.widthFactor = c.widthFactor;
    ImportRecoveryTree tree;
    fillImportRecoveryTree(tree, "model", "ModelSpace", "", {}, {}, runs);
    // A null detail marks the case that must be left alone.
    if (c.detail == nullptr) {
      EXPECT_EQ(runs[0].status, DecodedDxfStatus::kGeometry);
      continue;
    }
    ASSERT_EQ(tree.nodes.size(), 2u);
    EXPECT_EQ(tree.nodes[1].detail, c.detail);
    EXPECT_EQ(runs[0].status, DecodedDxfStatus::kQuarantined);
  }
}

// Block names are upper-cased and then sorted by their bytes, so the file order b, a2, A becomes
// A, A2, B. The block with 4 in group 70 and a path in group 1 is listed as "xref" instead of
// "block".
TEST(ImportRecoveryTree, BlocksFollowInByteOrderWithReferenceBlocksAsXref) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "import_recovery_blocks";
  std::filesystem::create_directories(dir);
  const auto path = test::writeFile(
      dir / "blocks.dxf",
      test::dxfText({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"},   {2, "b"},      {5, "B1"},
                     {70, "0"},      {10, "0"},     {0, "3DSOLID"}, {10, "1"},     {0, "LINE"},
                     {10, "0"},      {11, "1"},     {0, "ENDBLK"},  {0, "BLOCK"},  {2, "a2"},
                     {5, "B2"},      {70, "4"},     {1, "x.dxf"},   {0, "ENDBLK"}, {0, "BLOCK"},
                     {2, "A"},       {5, "B3"},     {0, "ENDBLK"},  {0, "ENDSEC"}, {0, "EOF"}}));
  ParsedDxf parsed;
  std::string error;
  ASSERT_TRUE(parseDxfSections(path, parsed, &error)) << error;
  decodeSerially(parsed);
  DxfImportSession session;
  buildImportRecoveryTree(session, parsed, path);

  const ImportRecoveryTree& tree = *session.document.importRecoveryTree;
  // Source, model space, three blocks and the one refused 3DSOLID make six. Empty blocks get a
  // branch too, and so does the empty model space.
  ASSERT_EQ(tree.nodes.size(), 6u);
  const std::vector<std::vector<std::string>> expected{{"model", "ModelSpace", ""},
                                                       {"block", "A", "B3"},
                                                       {"xref", "A2", "B2"},
                                                       {"block", "B", "B1"}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // Node 0 is the source, so the branches start at 1.
    const Node& branch = tree.nodes[k + 1];
    EXPECT_EQ(branch.parent, 0u);
    EXPECT_EQ(branch.kind, expected[k][0]);
    EXPECT_EQ(branch.name, expected[k][1]);
    EXPECT_EQ(branch.handle, expected[k][2]);
  }
  EXPECT_EQ(tree.nodes[4].retained, 1u);  // the LINE of "B"
  // Run numbers start again in each container: the 3DSOLID is the first run of its block and is
  // named "0".
  EXPECT_EQ(tree.nodes[5].parent, 4u);
  EXPECT_EQ(tree.nodes[5].kind, "3DSOLID");
  EXPECT_EQ(tree.nodes[5].name, "0");
}

TEST(ImportRecoveryTree, QuarantinedPolylineListsEveryRecordOfItsRun) {
  ParsedDxf parsed;
  test::fillModelSpace(
      parsed,
      {dxfRecord("POLYLINE", {{5, "2F"}, {70, "1"}}), dxfRecord("VERTEX", {{10, "0"}, {20, "0"}}),
       dxfRecord("VERTEX", {{10, "1"}, {42, "0.5"}}), dxfRecord("SEQEND", {})});
  // Set up by hand as already quarantined, so its own message has to come through as the node's
  // detail.
  DecodedDxfEntity run;
  run.status = DecodedDxfStatus::kQuarantined;
  run.typeName = "POLYLINE";
  run.properties.handle = "2F";
  run.message = "bad vertex";
  std::vector<DecodedDxfEntity> runs{run, run};  // the second run has no property columns
  ImportRecoveryTree tree;
  fillImportRecoveryTree(tree, "model", "ModelSpace", "", parsed.records, parsed.propertyDb, runs);

  ASSERT_EQ(tree.nodes.size(), 3u);
  EXPECT_EQ(tree.nodes[1].detail, "bad vertex");
  // The four records of the run are joined into one list, and each one opens with its own group 0
  // row, which keeps the borders between records visible: 3 + 3 + 3 + 1 = 10 rows.
  EXPECT_EQ(tree.nodes[1].rows, (std::vector<Row>{{0, "POLYLINE"},
                                                  {5, "2F"},
                                                  {70, "1"},
                                                  {0, "VERTEX"},
                                                  {10, "0"},
                                                  {20, "0"},
                                                  {0, "VERTEX"},
                                                  {10, "1"},
                                                  {42, "0.5"},
                                                  {0, "SEQEND"}}));
  // A run without property columns has no record range to read from, yet it still gets its node.
  EXPECT_TRUE(tree.nodes[2].rows.empty());
  EXPECT_EQ(tree.nodes[0].retained, 0u);
}

TEST(ImportRecoveryTree, RowsStopAtTheEndOfTheContainer) {
  ParsedDxf parsed;
  test::fillModelSpace(parsed, {dxfRecord("POLYLINE", {}), dxfRecord("VERTEX", {{10, "1"}}),
                                dxfRecord("SEQEND", {})});
  // The property columns were built for three records and say the run ends at 3, but only two
  // records are handed over. Reading has to stop at the shorter of the two, or it would run past
  // the end of the vector.
  std::vector<DxfRecord> shortened(parsed.records.begin(), parsed.records.begin() + 2);
  DecodedDxfEntity run;
  run.status = DecodedDxfStatus::kUnsupported;
  run.typeName = "POLYLINE";
  std::vector<DecodedDxfEntity> runs{run};
  ImportRecoveryTree tree;
  fillImportRecoveryTree(tree, "model", "ModelSpace", "", shortened, parsed.propertyDb, runs);
  EXPECT_EQ(tree.nodes.at(1).rows, (std::vector<Row>{{0, "POLYLINE"}, {0, "VERTEX"}, {10, "1"}}));
}

// The geometric flag chooses which unsupported counter a refused run goes to, and a quarantined
// run adds to that counter as well as to its own. Decoded geometry counts only when it is
// approximated, and then as unsupported geometry.
TEST(ImportRecoveryOutcome, CountsEachStatusAndWordsItsWarning) {
  struct Case {
    DecodedDxfStatus status;
    bool geometric;
    bool approximated;
    std::uint64_t quarantined, unsupported, unsupportedGeometric;
    std::string warning;
  };
  const Case cases[] = {
      {DecodedDxfStatus::kQuarantined, true, false, 1, 0, 1, "Quarantined SPLINE row 7: why"},
      {DecodedDxfStatus::kQuarantined, false, false, 1, 1, 0, "Quarantined SPLINE row 7: why"},
      {DecodedDxfStatus::kUnsupported, true, false, 0, 0, 1, "Unsupported SPLINE row 7: why"},
      {DecodedDxfStatus::kUnsupported, false, true, 0, 1, 0, "Unsupported SPLINE row 7: why"},
      {DecodedDxfStatus::kGeometry, true, true, 0, 0, 1, "Approximate SPLINE row 7: why"},
      {DecodedDxfStatus::kGeometry, true, false, 0, 0, 0, "Approximate SPLINE row 7: why"},
      {DecodedDxfStatus::kInsert, false, false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    DecodedDxfEntity entity;
    entity.status = c.status;
    entity.typeName = "SPLINE";
    entity.geometric = c.geometric;
    entity.approximated = c.approximated;
    // The warning hangs on the message and not on the counters: plain geometry with a message is
    // worded as "Approximate" while it counts nothing, and the insert without a message gives no
    // warning.
    if (!c.warning.empty()) entity.message = "why";
    DwgValidationReport report;
    DxfImportSession session;
    session.report = &report;
    recordImportRecoveryOutcome(session, entity, 7);
    const auto label = static_cast<int>(c.status);
    EXPECT_EQ(report.quarantinedEntities, c.quarantined) << label;
    EXPECT_EQ(report.unsupportedEntities, c.unsupported) << label;
    EXPECT_EQ(report.unsupportedGeometricEntities, c.unsupportedGeometric) << label;
    EXPECT_EQ(report.warnings,
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
        << label;
  }
}

// Rows 0 to 127 fill the 128 warnings; rows 128 and 129 are only counted. The counters therefore
// stay exact when the list of warnings is cut short.
TEST(ImportRecoveryOutcome, WarningsStopAt128WhileCountersGoOn) {
  DecodedDxfEntity entity;
  entity.status = DecodedDxfStatus::kUnsupported;
  entity.typeName = "3DFACE";
  entity.geometric = true;
  entity.message = "not supported";
  DwgValidationReport report;
  DxfImportSession session;
  session.report = &report;
  for (std::uint64_t i = 0; i < 130; ++i)
    recordImportRecoveryOutcome(session, entity, i);
  EXPECT_EQ(report.unsupportedGeometricEntities, 130u);
  ASSERT_EQ(report.warnings.size(), 128u);
  EXPECT_EQ(report.warnings.back(), "Unsupported 3DFACE row 127: not supported");
}

}  // namespace
}  // namespace kv
