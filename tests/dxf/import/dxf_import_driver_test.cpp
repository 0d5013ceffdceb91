// The import driver end to end: stages, report lines, progress, failures that leave the target
// as it was, the recovery tree, layers and determinism across worker counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "document/flatten_document.h"
#include "document/visible_content.h"
#include "document_io/kvbin/kvbin_document.h"
#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import_recovery_tree.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/invisible_content_dxf.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::dxfText;

// The native bytes stand in for the document's whole state: two documents compare equal when their
// strings do, so a test can prove "nothing changed" without listing fields.
std::string importedBytes(const Document& document) {
  std::ostringstream out;
  writeKvbin(document, out);
  return out.str();
}

// What one import gave back. The report and the error are filled through pointers passed to the
// importer, and the events hold copies of the progress calls in the order they came, so front()
// and back() are the first and last stage reported.
struct ImportRun {
  bool ok = false;
  std::string error;
  DwgValidationReport report;
  std::vector<DwgImportProgress> events;
};

// Writes the text to drawing.dxf in the given folder and imports that file. A second call with the
// same folder writes to the same path, so a test that needs an earlier file has to keep it under
// another name. A progress callback set by the caller is replaced by the recording one.
ImportRun importText(Document& target, const test::TempDir& dir, const std::string& text,
                     DwgImportOptions options = {}) {
  const auto path = test::writeFile(dir / "drawing.dxf", text);
  ImportRun run;
  // The lambda refers to the local run. It is set in this function's own copy of the options, so
  // the caller's options never hold a callback into a finished call.
  options.progress = [&run](const DwgImportProgress& event) { run.events.push_back(event); };
  run.ok = importCanonicalDxf(target, path, options, {}, &run.report, &run.error);
  // Set whether the import succeeded or not, so ok tells the outcome and passed does not. The flag
  // does not settle statusText() alone either: the recovery tree test below has it set and still
  // gets PARTIAL.
  run.report.passed = true;  // as callers do after validation
  return run;
}

// A small drawing that takes both routes through the import: a LINE straight in model space, and a
// circle of radius 2 that is reached through an INSERT of block B.
std::string lineAndBlockDrawing() {
  test::DxfDrawingText drawing;
  drawing.blocks =
      test::dxfBlock("B", {{70, "0"}, {10, "0"}, {20, "0"}},
                     dxfText({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "2"}}));
  drawing.entities = test::lineRecord("0", "10") + test::insertRecord("B");
  return drawing.text();
}

TEST(DxfImportDriver, LineAndBlockInstancePassWithTheirChecksAndProgress) {
  test::TempDir dir;
  Document target;
  ImportRun run = importText(target, dir, lineAndBlockDrawing());
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.report.statusText(), "PASS");
  // The whole list is compared, so a check line added, lost, reworded or moved fails here. The "1
  // worker(s)" in the second line is what the default options give for a drawing this small.
  EXPECT_EQ(run.report.checks,
            (std::vector<std::string>{
                "PASS: compact SoA attribute/property DB built before geometry decode "
                "(L3-friendly hot columns)",
                "PASS: shuffled multi-core geometry decode completed with 1 worker(s); commit "
                "order remains deterministic",
                "PASS: canonical ASCII DXF parsed transactionally",
                "PASS: DWG/DXF BLOCK definitions use one definition-local prototype set; INSERT "
                "branches resolve through composed affine functions without per-INSERT leaf "
                "duplication"}));
  EXPECT_EQ(run.report.entities, 2u);
  // One INSERT of a block with one component: one instance is kept, one leaf, the circle, comes
  // from it, and there is one definition behind both.
  EXPECT_EQ(run.report.blockInstancesPreserved, 1u);
  EXPECT_EQ(run.report.blockLeavesMaterialized, 1u);
  EXPECT_EQ(run.report.blockDefinitions, 1u);
  EXPECT_EQ(target.blocks.instances().size(), 1u);
  ASSERT_FALSE(run.events.empty());
  const DwgImportProgress& first = run.events.front();
  EXPECT_EQ(first.phase, 1);
  // Step and total are both 0 in the first event, so a progress display cannot get its share by
  // dividing them and has to take fraction.
  EXPECT_EQ(first.step, 0u);
  EXPECT_EQ(first.total, 0u);
  EXPECT_DOUBLE_EQ(first.fraction, 0.08);
  EXPECT_EQ(first.message, "Parsing canonical DXF");
  const DwgImportProgress& last = run.events.back();
  // With the default options the import ends at phase 6 and 0.9, which leaves the last tenth to
  // the validation its caller runs. The second import below shows the other ending.
  EXPECT_EQ(last.phase, 6);
  EXPECT_EQ(last.step, 0u);
  EXPECT_EQ(last.total, 1u);
  EXPECT_DOUBLE_EQ(last.fraction, 0.9);
  EXPECT_EQ(last.message, "Geometry loaded; validating DWG semantics");
  // Materialising reports its last run as step total.
  bool sawMaterialized = false;
  // One matching event anywhere in the list is enough, so the test does not fix how many
  // materialising events there are or what stands between them.
  for (const DwgImportProgress& event : run.events)
    sawMaterialized |= event.phase == 4 && event.step == 3 && event.total == 3;
  EXPECT_TRUE(sawMaterialized);

  // With no validation to follow, nobody else would report the end, so the import itself goes on
  // to phase 7 and fraction 1.0.
  DwgImportOptions done;
  done.dwgValidationFollows = false;
  Document second;
  ImportRun finished = importText(second, dir, lineAndBlockDrawing(), done);
  ASSERT_TRUE(finished.ok) << finished.error;
  const DwgImportProgress& end = finished.events.back();
  EXPECT_EQ(end.phase, 7);
  EXPECT_EQ(end.step, 1u);
  EXPECT_EQ(end.total, 1u);
  EXPECT_DOUBLE_EQ(end.fraction, 1.0);
  EXPECT_EQ(end.message, "DWG/DXF object loading complete");
}

TEST(DxfImportDriver, FailuresLeaveTheTargetUnchanged) {
  test::TempDir dir;
  Document target;
  // The target gets content first. With an empty document the test could not tell a target left
  // alone from one that was cleared.
  ASSERT_TRUE(importText(target, dir, lineAndBlockDrawing()).ok);
  const std::string before = importedBytes(target);

  struct Case {
    std::string text;
    std::string error;
  };
  // This drawing is well formed but its one entity is of a kind that is not drawn.
  test::DxfDrawingText solid;
  solid.entities = dxfText({{0, "3DSOLID"}, {8, "0"}, {10, "0"}, {20, "0"}});
  // The two cases fail at different depths. The first text stops after group code 10 with no value
  // line, so reading breaks off; the second reads to its end and is refused for what it holds.
  const std::vector<Case> cases = {
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10", "truncated DXF value line"},
      {solid.text(), "DXF holds nothing this program can draw: 3DSOLID"},
  };
  // The same target serves both cases, and its bytes are compared after each one, so a change
  // shows up at the case that made it.
  for (const Case& c : cases) {
    ImportRun run = importText(target, dir, c.text);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(importedBytes(target), before);
  }
}

// A drawing that shows nothing opens as it is, with a note saying so and what it keeps: an
// empty drawing, one of settings alone, a block library, sheets without a model, and one whose
// records lie where no section holds them. Only a file that is no drawing, and one whose every
// entity is of a kind this program cannot draw, are refused.
TEST(DxfImportDriver, OpensDrawingsThatShowNothingAndRefusesWhatIsNoDrawing) {
  // Five line records for the block's content. No INSERT places the block, so the drawing shows
  // none of them.
  std::string star;
  for (const char* to : {"1", "2", "3", "4", "5"})
    star += test::lineRecord("0", to);
  test::DxfDrawingText library;
  library.header = dxfText({{9, "$ACADVER"}, {1, "AC1015"}});
  library.blocks = test::dxfBlock("STAR", {{70, "0"}, {10, "0"}, {20, "0"}}, star);
  // Group 67 = 1 puts the LINE in paper space. Model space stays empty, and the one definition
  // expected for this case is the layout that holds the line.
  test::DxfDrawingText sheet;
  sheet.entities =
      dxfText({{0, "LINE"}, {8, "0"}, {67, "1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
  test::DxfDrawingText settings;
  settings.header = dxfText({{9, "$INSUNITS"}, {70, "6"}});
  settings.tables = test::dxfLayerTable(dxfText({{0, "LAYER"}, {2, "Walls"}, {62, "3"}}));
  // REGION comes twice with a 3DSOLID between. The refusal is expected to name each kind once and
  // in sorted order, "3DSOLID, REGION", not in the order of the file.
  test::DxfDrawingText unsupported;
  unsupported.entities = dxfText({{0, "REGION"}, {8, "0"}}) + dxfText({{0, "3DSOLID"}, {8, "0"}}) +
                         dxfText({{0, "REGION"}, {8, "0"}});
  // The outcome is checked in two ways: for a refusal it has to be the whole error text, for an
  // import it has to be one of the report's warnings, with others allowed beside it.
  struct Case {
    const char* name;
    std::string text;
    const char* outcome;  // the note of an import, or the refusal
    bool opens;
    std::size_t definitions;
  };
  const Case cases[] = {
      {"empty ENTITIES section", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n",
       "DXF model space is empty", true, 0},
      {"settings and layers alone", settings.text(), "DXF model space is empty", true, 0},
      {"block library", library.text(), "DXF model space is empty; block definitions kept: 1", true,
       1},
      {"a sheet without a model", sheet.text(),
       "DXF model space is empty; paper-space layouts kept: 1", true, 1},
      // ENTITIES without its SECTION: the LINE lies between sections, and the report says so.
      {"a record outside the sections",
       "0\nSECTION\n2\nTABLES\n0\nENDSEC\n2\nENTITIES\n" + test::lineRecord("0", "1") +
           "0\nENDSEC\n0\nEOF\n",
       "DXF records outside any section were not read: 1", true, 0},
      {"entity fragment", test::lineRecord("0", "1"),
       "not a DXF drawing: the file has no ENTITIES section", false, 0},
      {"nothing this program draws", unsupported.text(),
       "DXF holds nothing this program can draw: 3DSOLID, REGION", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder and a new document for each case, so definitions kept by one case cannot count
    // in the next.
    test::TempDir dir;
    Document target;
    const ImportRun run = importText(target, dir, c.text);
    EXPECT_EQ(run.ok, c.opens) << run.error;
    if (!c.opens) {
      EXPECT_EQ(run.error, c.outcome);
      // A refused import has neither warnings nor definitions to compare, so the checks below are
      // for opened drawings.
      continue;
    }
    // Shown and kept are checked apart: the visible count is 0 even for the library and the sheet,
    // while each of them still holds a definition.
    EXPECT_EQ(measureVisibleContent(target).count, 0u);
    EXPECT_EQ(target.blocks.definitions().size(), c.definitions);
    EXPECT_THAT(run.report.warnings, testing::Contains(c.outcome));
  }
}

// A block library's definitions are what a user opens it for: they survive both saves.
TEST(DxfImportDriver, ABlockLibraryKeepsItsDefinitionsThroughDxfAndNativeSaves) {
  // The documents form a chain: text to imported, its DXF save to fromDxf, and that one's native
  // save to fromKvbin. The last document has therefore been through both formats, and a definition
  // lost at any link is missing from there on.
  std::string star;
  for (const char* to : {"1", "2", "3", "4", "5"})
    star += test::lineRecord("0", to);
  test::DxfDrawingText library;
  library.blocks = test::dxfBlock("STAR", {{70, "0"}, {10, "0"}, {20, "0"}}, star);
  test::TempDir dir;
  Document imported;
  ASSERT_TRUE(importText(imported, dir, library.text()).ok);
  std::string error;
  ASSERT_TRUE(imported.exportDxf(dir / "saved.dxf", &error)) << error;
  Document fromDxf;
  // The saved file is read into a string and imported through drawing.dxf, so saved.dxf itself
  // stays as the export wrote it.
  ASSERT_TRUE(importText(fromDxf, dir, test::readFileBytes(dir / "saved.dxf")).ok);
  ASSERT_TRUE(fromDxf.saveKvbinFile(dir / "saved.kvbin", &error)) << error;
  Document fromKvbin;
  ASSERT_TRUE(openKvbinFile(fromKvbin, dir / "saved.kvbin", &error)) << error;
  // The saved file's empty paper-space layout comes back beside it.
  for (const Document* document : {&imported, &fromDxf, &fromKvbin}) {
    const std::vector<BlockDefinition>& definitions = document->blocks.definitions();
    // The definition is looked up by name, since its position and the number of definitions differ
    // between the three documents.
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [](const BlockDefinition& d) { return d.name == "STAR"; });
    // A fatal check, because found is dereferenced next and must not be the end iterator.
    ASSERT_NE(found, definitions.end());
    EXPECT_EQ(found->components.size(), 5u);
    EXPECT_TRUE(document->blocks.instances().empty());
  }
  // An exact count is possible here alone: the first import read a text without a paper-space
  // layout, the other two come from a saved file that has one.
  EXPECT_EQ(imported.blocks.definitions().size(), 1u);
}

// A drawing older than the UTF-8 versions is read in ANSI_1252 when it names no code page
// (0xD8 is the diameter sign of "\xD8" "45,6"), and when it names one this reader does not know,
// with a warning that names that page.
TEST(DxfImportDriver, ReadsTextWithoutAKnownCodePageAsAnsi1252) {
  // A null codePage leaves $DWGCODEPAGE out of the header; a null warning means that no warning
  // may mention the code page.
  const struct {
    const char* codePage;
    const char* warning;
  } cases[] = {
      {nullptr, nullptr},
      {"UNDEFINED",
       "DXF $DWGCODEPAGE UNDEFINED names no code page this reader knows; its text was read as "
       "ANSI_1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage ? c.codePage : "none");
    test::DxfDrawingText drawing;
    drawing.header = dxfText({{9, "$ACADVER"}, {1, "AC1009"}});
    if (c.codePage) drawing.header += dxfText({{9, "$DWGCODEPAGE"}, {3, c.codePage}});
    // The text is written as two literals because a hex escape takes in all hex digits that follow
    // it: in "\xD845,6" the 4 and the 5 would become part of the escape.
    drawing.entities = dxfText({{0, "TEXT"},
                                {8, "0"},
                                {10, "0"},
                                {20, "0"},
                                {40, "2"},
                                {1,
                                 "\xD8"
                                 "45,6"}});
    test::TempDir dir;
    Document target;
    const ImportRun run = importText(target, dir, drawing.text());
    ASSERT_TRUE(run.ok) << run.error;
    std::vector<std::string> texts;
    for (const std::uint64_t id : target.store.entityIds())
      if (const std::optional<TextRecord> text = target.store.findText(id))
        texts.push_back(text->text);
    // The byte 0xD8 is U+00D8 in ANSI_1252, which UTF-8 writes as the two bytes C3 98. Comparing
    // the whole vector also shows that the drawing gave exactly one text.
    EXPECT_EQ(texts, std::vector<std::string>{"\xC3\x98"
                                              "45,6"});
    if (c.warning) {
      EXPECT_THAT(run.report.warnings, testing::Contains(c.warning));
    } else {
      // Matched by substring, so that a warning about the code page in any wording fails the case,
      // while unrelated warnings do not.
      EXPECT_THAT(run.report.warnings,
                  testing::Not(testing::Contains(testing::HasSubstr("CODEPAGE"))));
    }
  }
}

TEST(DxfImportDriver, RecoveryTreeListsRefusedRunsAndBlocksInNameOrder) {
  test::TempDir dir;
  test::DxfDrawingText drawing;
  // The names come out of order and in mixed case. The tree is expected to list them as A, A2, B:
  // in capitals and sorted, whatever the order in the file.
  for (const char* name : {"b", "a2", "A"})
    drawing.blocks += test::dxfBlock(name, {{70, "0"}, {10, "0"}, {20, "0"}});
  // One entity that is kept and two that are refused: the 3DSOLID for its kind, the TEXT for its
  // empty string. The handle 2F has to reach the tree, where it lets a reader find the record in
  // the source.
  drawing.entities = test::lineRecord("0", "1") +
                     dxfText({{0, "3DSOLID"}, {5, "2F"}, {8, "0"}, {10, "0"}, {20, "0"}}) +
                     dxfText({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "2"}, {1, ""}});
  Document target;
  ImportRun run = importText(target, dir, drawing.text());
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_NE(target.importRecoveryTree, nullptr);
  const auto& nodes = target.importRecoveryTree->nodes;
  // Seven nodes: the source, the model, two refused entities and three blocks. The check is fatal
  // because the lines below index the nodes by position.
  ASSERT_EQ(nodes.size(), 7u);
  EXPECT_EQ(nodes[0].kind, "source");
  EXPECT_EQ(nodes[1].kind, "model");
  EXPECT_EQ(nodes[1].name, "ModelSpace");
  // Counts the LINE, the one model entity that was kept.
  EXPECT_EQ(nodes[1].retained, 1u);
  EXPECT_EQ(nodes[2].kind, "3DSOLID");
  EXPECT_EQ(nodes[2].handle, "2F");
  EXPECT_EQ(nodes[3].kind, "TEXT");
  EXPECT_EQ(nodes[3].detail, "Empty text retained in recovery tree");
  EXPECT_EQ(nodes[4].name, "A");
  EXPECT_EQ(nodes[5].name, "A2");
  EXPECT_EQ(nodes[6].name, "B");
  // Two entities were refused, but one alone counts as quarantined. The two unsupported counters
  // are checked by their sum, which leaves open how the refused ones are split between them.
  EXPECT_EQ(run.report.quarantinedEntities, 1u);
  EXPECT_EQ(run.report.unsupportedEntities + run.report.unsupportedGeometricEntities, 2u);
  EXPECT_EQ(run.report.checks.back(),
            "WARN: malformed entities quarantined without aborting the remaining DXF import");
  EXPECT_EQ(run.report.statusText(), "PARTIAL");
}

TEST(DxfImportDriver, WarningsStopAt128WhileCountersGoOn) {
  test::TempDir dir;
  test::DxfDrawingText drawing;
  drawing.entities = test::lineRecord("0", "1");
  // Two inserts more than the limit of 128, each naming a different missing block, so the warnings
  // can be told apart.
  for (int i = 0; i < 130; ++i)
    drawing.entities += test::insertRecord("MISSING" + std::to_string(i));
  Document target;
  ImportRun run = importText(target, dir, drawing.text());
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.report.warnings.size(), 128u);
  // MISSING0 at the front shows that the list keeps the earliest warnings and drops the later
  // ones, while the counter below still reaches 130.
  EXPECT_EQ(run.report.warnings.front(), "Missing block definition: MISSING0");
  EXPECT_EQ(run.report.unsupportedGeometricEntities, 130u);
}

TEST(DxfImportDriver, LayersMergeByNameAndKeepTheirSourceValues) {
  test::TempDir dir;
  test::DxfDrawingText drawing;
  // Five records make four layers, as Walls and WALLS are one name. Among them are a negative
  // colour on layer 0, a negative colour on another layer, a lineweight that DXF does not have
  // (250) and a colour number beyond 255.
  drawing.tables = test::dxfLayerTable(
      dxfText({{0, "LAYER"}, {2, "Walls"}, {70, "0"}, {62, "3"}, {6, "Continuous"}}) +
      dxfText({{0, "LAYER"}, {2, "WALLS"}, {70, "4"}, {62, "5"}, {6, "DASHED"}, {370, "250"}}) +
      dxfText({{0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "-7"}}) +
      dxfText({{0, "LAYER"}, {2, "Off"}, {70, "0"}, {62, "-2"}, {370, "35"}}) +
      dxfText({{0, "LAYER"}, {2, "Odd"}, {70, "0"}, {62, "300"}, {390, "F0"}}));
  drawing.entities = test::lineRecord("0", "1");
  Document target;
  ImportRun run = importText(target, dir, drawing.text());
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(target.layers.records().size(), 4u);

  // Layer 0 is the first record although it stands third in the table. Its colour -7 would turn
  // another layer off; layer 0 stays on and keeps -7 as its source value.
  const LayerRecord& zero = target.layers.records()[0];
  EXPECT_TRUE(zero.isOn);
  EXPECT_EQ(zero.sourceAci, -7);

  // The merged layer keeps the first spelling, Walls, and takes its values from the later record:
  // colour 5 is blue, bit 4 of group 70 locks it, and the lineweight 250 is stored as -3, the
  // default.
  const LayerRecord* walls = target.layers.findById(*target.layers.findIdByName("walls"));
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(walls->name, "Walls");
  EXPECT_EQ(walls->color, 0x0000FFu);
  EXPECT_TRUE(walls->isLocked);
  EXPECT_EQ(walls->linetype, "DASHED");
  EXPECT_EQ(walls->sourceAci, 5);
  EXPECT_EQ(walls->sourceLineweight, -3);

  // A negative colour means the layer is off, and its absolute value is the colour: -2 gives
  // yellow. The weight 35 is a valid one and is kept as written.
  const LayerRecord* off = target.layers.findById(*target.layers.findIdByName("OFF"));
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->isOn);
  EXPECT_EQ(off->color, 0xFFFF00u);
  EXPECT_EQ(off->sourceLineweight, 35);

  // Colour 300 is outside the index range, so the source value becomes -32768 and the layer is
  // drawn white. The plot style handle is kept as text.
  const LayerRecord* odd = target.layers.findById(*target.layers.findIdByName("odd"));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->sourceAci, -32768);
  EXPECT_EQ(odd->color, 0xFFFFFFu);
  EXPECT_EQ(odd->sourcePlotStyleHandle, "F0");
  EXPECT_EQ(run.report.layers, 4u);
}

TEST(DxfImportDriver, WithoutReferenceWalkNoReferenceStageRuns) {
  test::TempDir dir;
  DwgImportOptions options;
  options.resolveXrefs = false;
  Document target;
  ImportRun run = importText(target, dir, lineAndBlockDrawing(), options);
  ASSERT_TRUE(run.ok) << run.error;
  // The message is compared whole, so its wording here has to follow the importer's.
  for (const DwgImportProgress& event : run.events)
    EXPECT_NE(event.message, "Resolving Xref graph");
  EXPECT_TRUE(target.xrefTree.nodes.empty());
  EXPECT_EQ(target.xrefTreeDb, nullptr);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// What a drawing's block content shows once flattened: every line's end points and style.
struct ShownLine {
  Vec2 a;
  Vec2 b;
  EntityStyle style;
};

// Flattening turns what inserts place into plain entities with their final points and styles. The
// lines come in the order of the flat store's ids, which the test below relies on when it indexes
// them; entities of other kinds are passed over.
std::vector<ShownLine> shownLines(const Document& document) {
  GeometryStore flat = flattenDocument(document);
  std::vector<ShownLine> lines;
  for (const std::uint64_t id : flat.entityIds()) {
    if (const std::optional<LineRecord> line = flat.findLine(id))
      lines.push_back({line->a, line->b, flat.entityStyleOrDefault(id)});
  }
  return lines;
}

// An insert's extrusion (0, 0, -1) mirrors its insertion point with its axes; layer-0 content
// takes the insert's layer, BYBLOCK colour and linetype the insert's.
TEST(DxfImportDriver, BlockContentShowsThroughItsInsert) {
  test::TempDir dir;
  test::DxfDrawingText drawing;
  drawing.tables = test::dxfLayerTable(dxfText({{0, "LAYER"}, {2, "Red"}, {70, "0"}, {62, "1"}}) +
                                       dxfText({{0, "LAYER"}, {2, "Blue"}, {70, "0"}, {62, "5"}}));
  // The first line names neither colour nor linetype, so both follow its layer. The second asks
  // for the insert's with colour 0, which is BYBLOCK, and linetype BYBLOCK, but has a layer of its
  // own.
  const std::string body =
      dxfText({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "30"}, {21, "0"}}) +
      dxfText({{0, "LINE"},
               {8, "Blue"},
               {62, "0"},
               {6, "BYBLOCK"},
               {10, "0"},
               {20, "0"},
               {11, "0"},
               {21, "20"}});
  drawing.blocks = test::dxfBlock("MARK", {{70, "0"}, {10, "0"}, {20, "0"}}, body);
  // The insert's own colour, 3 (green), differs from that of its layer Red, so the checks can tell
  // a value taken from the insert from one taken through the layer.
  drawing.entities = dxfText({{0, "INSERT"},
                              {2, "MARK"},
                              {8, "Red"},
                              {62, "3"},
                              {6, "DASHED"},
                              {10, "60"},
                              {20, "10"},
                              {210, "0"},
                              {220, "0"},
                              {230, "-1"}});
  Document target;
  ImportRun run = importText(target, dir, drawing.text());
  ASSERT_TRUE(run.ok) << run.error;
  const std::int32_t red = static_cast<std::int32_t>(*target.layers.findIdByName("RED"));
  const std::int32_t blue = static_cast<std::int32_t>(*target.layers.findIdByName("BLUE"));

  const std::vector<ShownLine> lines = shownLines(target);
  ASSERT_EQ(lines.size(), 2u);
  // The layer-0 line: mirrored across the y axis, on the insert's layer, coloured by it.
  EXPECT_EQ(lines[0].a, (Vec2{-60, 10}));
  // The end at x = 30 lies at 60 + 30 = 90 in the insert's mirrored axes, which is -90 in the
  // drawing; y is not mirrored and stays 10.
  EXPECT_EQ(lines[0].b, (Vec2{-90, 10}));
  EXPECT_EQ(lines[0].style.layerId, red);
  // Colour by layer is still set, so this line shows the red of the insert's layer and not the
  // insert's own green.
  EXPECT_NE(lines[0].style.flags & kStyleColorByLayer, 0);
  // The BYBLOCK line keeps its own layer and takes the insert's green and DASHED.
  EXPECT_EQ(lines[1].a, (Vec2{-60, 10}));
  // The end at y = 20 goes to 10 + 20 = 30, and x is the mirrored insertion point, -60.
  EXPECT_EQ(lines[1].b, (Vec2{-60, 30}));
  EXPECT_EQ(lines[1].style.layerId, blue);
  EXPECT_EQ(lines[1].style.color, 0x00FF00u);
  // Both flags have to be clear: left set, they would send the colour and linetype back to layer
  // Blue.
  EXPECT_EQ(lines[1].style.flags & (kStyleColorByLayer | kStyleLinetypeByLayer), 0);
  EXPECT_EQ(lines[1].style.linetypeCode, 1);  // DASHED
}

// Entities and inserts marked invisible (group 60 = 1) are kept: they may be the other states
// of a block's visibility parameter, which a drawing saved again must not lose.
// Entities, block components and inserts marked invisible are kept with the flag, so a save
// can write them back, but none of them is shown, selectable or measured; what an invisible
// insert places is hidden with it, while the visible siblings show.
TEST(DxfImportDriver, KeepsEntitiesMarkedInvisibleWithoutShowingThem) {
  test::TempDir dir;
  Document target;
  ImportRun run = importText(target, dir, test::dxfFromLines(test::invisibleContentDxf()));
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(test::invisibleContent(target), test::kInvisibleContent);
  EXPECT_EQ(test::shownLineEnds(target), test::kShownLineEnds);

  for (const std::uint64_t id : target.store.entityIds()) {
    const std::optional<LineRecord> line = target.store.findLine(id);
    // Lines flagged kStyleNotShownAlone are left out, as the expectation below, which goes by the
    // start point, is for lines that stand by themselves.
    if (!line || (target.store.entityStyleOrDefault(id).flags & kStyleNotShownAlone) != 0) continue;
    SCOPED_TRACE(test::wholePointText(line->a));
    // The line from (20, 0) is the one visible line among those checked here; the others must be
    // neither visible nor selectable.
    const bool shown = line->a == Vec2{20, 0};
    EXPECT_EQ(target.isEntityVisible(id), shown);
    EXPECT_EQ(target.isEntitySelectable(id), shown);
  }
  ASSERT_EQ(target.blocks.instances().size(), 2u);
  for (const BlockInstance& instance : target.blocks.instances()) {
    SCOPED_TRACE(instance.placement.tx);
    // One of the two inserts stands at x = 0 and is shown; the other is the invisible one, which
    // must not be selectable.
    const bool shown = instance.placement.tx == 0.0;
    EXPECT_EQ(target.blocks.isInstanceInvisible(instance.instanceId), !shown);
    EXPECT_EQ(target.isInstanceSelectable(instance.instanceId), shown);
  }
  // Neither the invisible line at 8..9 nor the insert at 100 widens the extents.
  const VisibleContent content = measureVisibleContent(target);
  EXPECT_EQ(content.bounds.minX, 0.0);
  EXPECT_EQ(content.bounds.maxX, 21.0);
  EXPECT_EQ(content.bounds.maxY, 52.0);
}

// Invisibility survives a DXF save read back by the import, and a native save.
TEST(DxfImportDriver, InvisibleContentStaysInvisibleThroughDxfAndNativeSaves) {
  test::TempDir dir;
  Document imported;
  ASSERT_TRUE(importText(imported, dir, test::dxfFromLines(test::invisibleContentDxf())).ok);
  std::string error;
  ASSERT_TRUE(imported.exportDxf(dir / "saved.dxf", &error)) << error;
  const std::string saved = test::readFileBytes(dir / "saved.dxf");
  Document reread;
  ImportRun again = importText(reread, dir, saved);
  ASSERT_TRUE(again.ok) << again.error;
  // Checked against the fixed expectation, so a mark lost in the save shows. The shown lines are
  // then compared with those of the first import, since the save must not change them either.
  EXPECT_EQ(test::invisibleContent(reread), test::kInvisibleContent);
  EXPECT_EQ(test::shownLineEnds(reread), test::shownLineEnds(imported));

  // The native copy is made from the first import and not from the reread one, so a failure here
  // points to the native format and not to the DXF save. It is read from memory, without a file.
  std::istringstream native(importedBytes(imported), std::ios::binary);
  Document loaded;
  ASSERT_TRUE(readKvbin(loaded, native));
  EXPECT_EQ(test::invisibleContent(loaded), test::kInvisibleContent);
  EXPECT_EQ(test::shownLineEnds(loaded), test::shownLineEnds(imported));
}

}  // namespace
}  // namespace kv
