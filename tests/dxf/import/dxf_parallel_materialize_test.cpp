// The import by run ranges on any number of workers gives the document, recovery tree and report
// that decoding every run first and then materialising the runs one by one gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"
#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dimension_style_check.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/drawing_units.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import/dxf_import_layers.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/import_recovery_tree.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::dxfText;

// A DIMSTYLE name beyond the store's limit: the store refuses the DIMENSION at materialisation.
const std::string kOverlongStyle(300, 'S');

// Runs of every kind that the import meets: carried over, refused by the decode, quarantined by
// the recovery tree or by the store, INSERTs of present, nested, arrayed and missing blocks,
// and DIMENSIONs with a known, a missing and an overlong style. Enough of them for many ranges,
// and enough warnings to pass the report's limits.
std::string entities(int runs) {
  std::string text;
  for (int i = 0; i < runs; ++i) {
    const std::string n = std::to_string(i);
    // The drawing's LAYER table spells these layers A and B, so two runs in three name theirs in a
    // different case from the table; the "iso" dimension style below does the same with ISO.
    const std::string layer = i % 3 == 0 ? "A" : "b";
    // The kind depends only on the index, so the text is the same on each call. With 1500 runs
    // there are 93 full rounds of 16 and 12 runs over: kinds 0 to 11 come 94 times, kinds 12 to 15
    // come 93 times.
    switch (i % 16) {
      case 0:
        text += dxfText({{0, "LINE"}, {8, layer}, {62, "3"}, {10, n}, {20, "0"}, {11, "1"}});
        break;
      case 1:
        text += dxfText({{0, "CIRCLE"}, {8, layer}, {10, n}, {20, "2"}, {40, "1.5"}});
        break;
      case 2:
        text += dxfText({{0, "ARC"}, {8, layer}, {10, n}, {40, "2"}, {50, "10"}, {51, "200"}});
        break;
      case 3:
        // The bulge of 0.5 stands after the first vertex and before the second, so it belongs to
        // the first; flag 1 closes the outline.
        text += dxfText({{0, "LWPOLYLINE"},
                         {8, layer},
                         {70, "1"},
                         {10, n},
                         {20, "0"},
                         {42, "0.5"},
                         {10, "3"},
                         {20, "1"},
                         {10, "4"},
                         {20, n}});
        break;
      case 4:
        // One entity spread over four records, with SEQEND closing its list of vertices.
        text += dxfText({{0, "POLYLINE"},
                         {8, layer},
                         {70, "0"},
                         {0, "VERTEX"},
                         {10, n},
                         {20, "1"},
                         {0, "VERTEX"},
                         {10, "2"},
                         {20, "5"},
                         {0, "SEQEND"}});
        break;
      case 5:
        // Every second TEXT is empty: i = 5 gives 5 % 32 == 5 and no text, while i = 21 gives
        // "Room 21".
        text += dxfText({{0, "TEXT"},
                         {8, layer},
                         {10, n},
                         {20, "1"},
                         {40, "2"},
                         {1, i % 32 == 5 ? "" : "Room " + n}});
        break;
      case 6:
        text += dxfText(
            {{0, "ELLIPSE"}, {8, layer}, {10, n}, {20, "0"}, {11, "4"}, {21, "1"}, {40, "0.5"}});
        break;
      case 7:
        // Eight knots serve four control points at degree 3, as 4 + 3 + 1 = 8. Adding or dropping
        // a control point means changing the knots too.
        text += dxfText({{0, "SPLINE"}, {8, layer}, {70, "8"},  {71, "3"}, {40, "0"},
                         {40, "0"},     {40, "0"},  {40, "0"},  {40, "1"}, {40, "1"},
                         {40, "1"},     {40, "1"},  {10, n},    {20, "0"}, {10, "1"},
                         {20, "3"},     {10, "2"},  {20, "-1"}, {10, "3"}, {20, "0"}});
        break;
      case 8:
        // Every third of these INSERTs names a block the drawing lacks: i = 8 and i = 56 do, i =
        // 24 and i = 40 use C. The index in the name makes each missing block a different one.
        text += test::insertRecord(i % 48 == 8 ? "MISSING" + n : "C", {{10, n}, {50, "30"}});
        break;
      case 9:
        // Two columns 5 apart and two rows 7 apart, so one record stands for four copies of B.
        text += test::insertRecord("B", {{70, "2"}, {71, "2"}, {44, "5"}, {45, "7"}});
        break;
      case 10:
        // The styles go round in fours: i = 10 is overlong, 26 is iso, 42 is NOPE42 and 58 is iso.
        // The % 64 test has to come first, because each index that passes it also passes the % 32
        // test and would otherwise get a NOPE name.
        text += dxfText({{0, "DIMENSION"},
                         {8, layer},
                         {70, "1"},
                         {10, n},
                         {20, "0"},
                         {13, "0"},
                         {23, "0"},
                         {14, "5"},
                         {24, "0"},
                         {3, i % 64 == 10   ? kOverlongStyle
                             : i % 32 == 10 ? "NOPE" + n
                                            : "iso"}});
        break;
      case 11:
        text += dxfText({{0, "3DSOLID"}, {5, "F" + n}, {8, layer}, {10, "0"}, {20, "0"}});
        break;
      case 12:
        // The true colour alternates between text that is no number (i = 12) and a valid 255 (i =
        // 28).
        text += dxfText({{0, "LINE"}, {8, layer}, {420, i % 32 == 12 ? "bad" : "255"}, {10, n}});
        break;
      case 13:
        // SOLID corners are stored in zigzag order: the outline goes through groups 10, 11, 13 and
        // then 12, so the last two pairs are not in drawing order.
        text += dxfText({{0, "SOLID"},
                         {8, layer},
                         {10, n},
                         {20, "0"},
                         {11, "1"},
                         {21, "0"},
                         {12, "0"},
                         {22, "1"},
                         {13, "1"},
                         {23, "1"}});
        break;
      case 14:
        // The text is split in two, with the group 3 part ahead of the closing group 1 part; \P is
        // a paragraph break within it.
        text += dxfText({{0, "MTEXT"},
                         {8, layer},
                         {10, n},
                         {20, "3"},
                         {40, "1"},
                         {3, "Long "},
                         {1, "note\\Pend"}});
        break;
      default:
        text += dxfText({{0, "POINT"}, {8, layer}, {10, n}, {20, "nan"}});
        break;
    }
  }
  return text;
}

std::string drawingText(int runs) {
  test::DxfDrawingText drawing;
  // Unit 1 is inches, so lengths must be scaled by 25.4. In a drawing already in millimetres, a
  // scale left out or applied twice would not show.
  drawing.header = dxfText({{9, "$INSUNITS"}, {70, "1"}});
  drawing.tables =
      test::dxfLayerTable(dxfText(
          {{0, "LAYER"}, {2, "A"}, {62, "1"}, {0, "LAYER"}, {2, "B"}, {62, "-5"}, {6, "DASHED"}})) +
      dxfText({{0, "TABLE"},
               {2, "DIMSTYLE"},
               {0, "DIMSTYLE"},
               {2, "ISO"},
               {271, "2"},
               {144, "2"},
               {0, "ENDTAB"}});
  const test::DxfPairs origin = {{70, "0"}, {10, "0"}, {20, "0"}};
  // The blocks nest three deep: D inserts C and C inserts B. D also holds a DIMENSION with the
  // overlong style, so a block's contents meet that refusal as well as model space. REF is flagged
  // as an external reference to a file the test does not create.
  drawing.blocks =
      test::dxfBlock("*Model_Space", origin,
                     test::lineRecord("0", "1") + dxfText({{0, "3DSOLID"}, {8, "0"}})) +
      test::dxfBlock("REF", {{70, "4"}, {1, "missing/ref.dxf"}, {10, "0"}, {20, "0"}},
                     test::lineRecord("0", "1")) +
      test::dxfBlock("B", origin,
                     test::lineRecord("0", "1") +
                         dxfText({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {1, ""}})) +
      test::dxfBlock("C", {{70, "0"}, {10, "1"}, {20, "1"}},
                     dxfText({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "2"}}) +
                         test::insertRecord("B", {{10, "3"}})) +
      test::dxfBlock("D", origin,
                     dxfText({{0, "DIMENSION"},
                              {8, "0"},
                              {70, "1"},
                              {13, "0"},
                              {23, "0"},
                              {14, "5"},
                              {24, "0"},
                              {3, kOverlongStyle}}) +
                         test::insertRecord("C"));
  drawing.entities = entities(runs);
  return drawing.text();
}

// Two documents count as equal when writeKvbin gives the same bytes for both, so a difference it
// does not write would not show here. The string keeps zero bytes, so the comparison covers the
// whole output.
std::string materializedBytes(const Document& document) {
  std::ostringstream out;
  writeKvbin(document, out);
  return out.str();
}

// Gives one line per node in the order the tree holds them, so the same nodes in another order
// compare as different. Only the number of a node's rows goes in, not what they say.
std::string treeSummary(const ImportRecoveryTree& tree) {
  std::string text;
  for (const ImportRecoveryTree::Node& node : tree.nodes) {
    text += std::to_string(node.parent) + "|" + node.kind + "|" + node.name + "|" + node.handle +
            "|" + node.detail + "|" + std::to_string(node.retained) + "|" +
            std::to_string(node.rows.size()) + "\n";
  }
  return text;
}

// Materialisation's progress events after its opening one, and whether any decode event came
// after the first of them.
struct MaterializeEvents {
  std::vector<std::string> steps;
  bool decodeAfterMaterialize = false;

  // Takes no lock while it appends to steps, so events have to arrive one at a time.
  void note(const DwgImportProgress& event) {
    if (event.phase == 4 && event.step != 0) {
      steps.push_back(std::to_string(event.step) + "/" + std::to_string(event.total) + " " +
                      std::to_string(event.fraction) + " " + event.message);
    }
    // Once set, the flag stays set. The opening event of phase 4 has step 0 and adds nothing to
    // steps, so a decode event that follows only that one does not count.
    decodeAfterMaterialize |= (event.phase == 2 || event.phase == 3) && !steps.empty();
  }
};

struct Outcome {
  std::string bytes;
  std::string tree;
  std::vector<std::string> blocks;
  std::vector<std::string> warnings;
  // Told apart by position alone: outcomeOf fills them in a fixed order, and the test reads
  // counts[0] as the quarantined entities.
  std::vector<std::uint64_t> counts;
  std::vector<std::string> materializeSteps;
};

// The document must already have its recovery tree, since the pointer is dereferenced without a
// check. Both imports pass through here, so their results are gathered in the same way.
Outcome outcomeOf(const Document& document, const DwgValidationReport& report,
                  const MaterializeEvents& events) {
  return {
      materializedBytes(document),
      treeSummary(*document.importRecoveryTree),
      document.blocks.report(),
      report.warnings,
      {report.quarantinedEntities, report.unsupportedEntities, report.unsupportedGeometricEntities,
       report.blockInstancesPreserved, report.blockLeavesMaterialized},
      events.steps};
}

// The import as it ran before ranges: every run decoded, DIMSTYLEs applied, the tree built,
// then blocks and model space materialised run by run on the calling thread.
Outcome runByRun(const std::filesystem::path& path) {
  ParsedDxf parsed;
  std::string error;
  EXPECT_TRUE(parseDxfSections(path, parsed, &error)) << error;
  DwgValidationReport report;
  DwgImportOptions serial;
  serial.parallelDecode = false;
  MaterializeEvents events;
  serial.progress = [&events](const DwgImportProgress& event) { events.note(event); };
  const double unitScale = insunitsToMillimetres(static_cast<std::uint32_t>(parsed.insunits));
  DxfGeometryDecoder::decodeParallel(parsed, unitScale, serial, &report);
  // The context takes the address of a pointer to the report, so that pointer needs a variable of
  // its own, which has to outlive the context, as unitScale does.
  DwgValidationReport* reportPointer = &report;
  const DimensionStyleCheckContext context{parsed, &unitScale, &reportPointer};
  // Model space is checked before the blocks. Warnings are compared as an ordered list, so
  // swapping the two passes could change the expected result.
  checkDimensionStyleReferences(context, parsed.decodedEntities);
  for (auto& [name, block] : parsed.blocks)
    checkDimensionStyleReferences(context, block.decodedEntities);

  DxfImportSession session;
  // The session holds plain pointers to these locals. They are declared before it and so are
  // destroyed after it.
  session.report = &report;
  session.parsed = &parsed;
  session.options = &serial;
  session.unitScale = unitScale;
  session.totalRuns = parsed.decodedEntities.size();
  for (const auto& [name, block] : parsed.blocks)
    session.totalRuns += block.decodedEntities.size();
  session.document.layers.reset();
  // Only the global linetype scale takes the unit scale. The current entity scale multiplies the
  // global one, so scaling both in an inch drawing would give 25.4 * 25.4 = 645.16 in place of
  // 25.4.
  session.document.ltScale = parsed.ltscale * unitScale;
  session.document.celtScale = parsed.celtscale;
  // Layer 0 is entered by hand because the drawing's LAYER records name only A and B, while the
  // entities in its blocks lie on 0.
  session.layerIds["0"] = 0;
  buildImportRecoveryTree(session, parsed, path);
  importDxfLayers(session);
  // Definitions are made ahead of the contents, as the blocks here insert one another and model
  // space inserts B and C.
  session.createBlockDefinitions();
  session.materializeBlocks();
  for (std::uint64_t i = 0; i < parsed.decodedEntities.size(); ++i)
    session.materializeModelSpaceRun(i);
  // This is a copy, so the three switches take effect only when it is set back on the document.
  DraftingSettings settings = session.document.draftingSettings();
  settings.snapMaster = 0;
  settings.gridSnap = 0;
  settings.objectSnap = 0;
  session.document.setDraftingSettings(settings);
  return outcomeOf(session.document, report, events);
}

TEST(DxfParallelMaterialize, AnyWorkerCountGivesTheRunByRunImport) {
  test::TempDir dir;
  const auto path = test::writeFile(dir / "mixed.dxf", drawingText(1500));
  // Worked out once and then held against all six imports below, one for each pairing of worker
  // count and shuffle.
  const Outcome expected = runByRun(path);
  // The drawing holds what the test means it to hold.
  EXPECT_EQ(expected.warnings.size(), 128u);
  EXPECT_GT(expected.counts[0], 10u);  // quarantined by the decode, the tree and the store
  EXPECT_NE(expected.tree.find("invalid DIMENSION metadata"), std::string::npos);
  EXPECT_NE(expected.tree.find("Empty text retained"), std::string::npos);
  // Guards the comparison of steps below, which two empty lists would also pass.
  EXPECT_GT(expected.materializeSteps.size(), 10u);

  for (const std::uint32_t workers : {1u, 3u, 8u}) {
    for (const bool shuffle : {false, true}) {
      SCOPED_TRACE(std::to_string(workers) + (shuffle ? " shuffled" : " in order"));
      DwgImportOptions options;
      options.decodeWorkers = workers;
      // No count of runs lies below 0, so the case does not depend on 1500 runs reaching some
      // larger threshold.
      options.parallelDecodeThreshold = 0;
      options.shuffleDecode = shuffle;
      // The run-by-run import has no step that opens REF's file, so this one is told not to
      // resolve it either.
      options.resolveXrefs = false;
      MaterializeEvents events;
      options.progress = [&events](const DwgImportProgress& event) { events.note(event); };
      // Document, report and events are new for each pass, so nothing counted in one import
      // carries over to the next.
      Document document;
      DwgValidationReport report;
      std::string error;
      // A failed import ends the whole test, since there would be no outcome to compare; the
      // checks after it let the remaining cases go on.
      ASSERT_TRUE(importCanonicalDxf(document, path, options, {}, &report, &error)) << error;
      const Outcome got = outcomeOf(document, report, events);
      EXPECT_EQ(got.bytes, expected.bytes);
      EXPECT_EQ(got.tree, expected.tree);
      EXPECT_EQ(got.blocks, expected.blocks);
      EXPECT_EQ(got.warnings, expected.warnings);
      EXPECT_EQ(got.counts, expected.counts);
      EXPECT_EQ(got.materializeSteps, expected.materializeSteps);
      // The flag can be set only once a step has been noted. The checks on the steps show that
      // there were some, so false here does mean that decoding had finished reporting by then.
      EXPECT_FALSE(events.decodeAfterMaterialize);
    }
  }
}

}  // namespace
}  // namespace kv
