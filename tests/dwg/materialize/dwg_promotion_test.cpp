// Selective and full promotion of an imported DWG drawing, and the save mapping that carries
// native replacements back into the source or refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cad_source/spatial_source.h"
#include "core/geometry/affine_function.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_materialize.h"
#include "tests/dwg/support/lazy_dwg_document.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::lazyDocument;
using test::stagedLine;
using test::stagedText;
using test::stagingDocument;

// Two lines on layer "0" (handles 10 and 11) and a line on layer "Doors" (handle 12).
DwgStagingDocument twoLayerDrawing() {
  DwgStagingDocument staging = stagingDocument();
  // Lands at index 1, behind the layer "0" that the base staging provides; the third line refers
  // to it by that index.
  staging.layers.emplace_back().name = "Doors";
  DwgStagedEntity first = stagedLine({0, 0}, {10, 0});
  first.numericHandle = 0x10;
  first.handle = "10";
  DwgStagedEntity second = stagedLine({0, 5}, {10, 5});
  second.numericHandle = 0x11;
  second.handle = "11";
  DwgStagedEntity door = stagedLine({0, 9}, {10, 9});
  door.numericHandle = 0x12;
  door.layerIndex = 1;
  // The order matters, because the tests pick entities by their index in this list: 0 and 1 are on
  // layer "0", 2 is on "Doors".
  staging.entities = {first, second, door};
  return staging;
}

// Builds a valid pick of a whole model-space entity. The point and bounds are the same for every
// index, so it is the source id that selects the entity; tests spoil single fields to provoke
// refusals.
DwgSemanticSelectionRef modelSpacePick(std::uint64_t entityIndex) {
  DwgSemanticSelectionRef ref;
  ref.sourceId = dwgSourceId(entityIndex);
  ref.bounds = {0, 0, 10, 10};
  ref.pickPoint = {1, 0};
  ref.tolerance = 0.5;
  return ref;
}

// Promotes one staged entity; the test fails when that is refused.
std::uint64_t promoteOne(Document& document, std::uint64_t entityIndex) {
  // Promotion leaves its new entity selected, and a remaining native selection can make the next
  // promotion fail, so each call starts from an empty one.
  document.setEntitySelection({});
  document.selectedSemantic = {modelSpacePick(entityIndex)};
  std::string error;
  EXPECT_TRUE(document.promoteSelectedDwgRoots(&error, false)) << error;
  // The overlay maps a source id to the id of its native replacement. If the entry is missing,
  // at() throws rather than returning an id that would mislead the caller.
  return document.dwgEditOverlay.at(dwgSourceId(entityIndex));
}

// Expects the save mapping to refuse and returns its reason. The mapping writes to a separate
// document, which must still be empty afterwards, so a refusal never leaves half a drawing behind.
std::string saveError(const Document& document) {
  Document target;
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_FALSE(DwgSemanticStore::mapNativeEditsToSource(*document.semanticStore, document, target,
                                                        warnings, &error, {}));
  EXPECT_TRUE(target.store.entityIndex.empty());
  return error;
}

// Expects full promotion to refuse and returns its reason. The state key taken beforehand must
// match afterwards, and the semantic graph must still be attached, so that the user can correct
// the drawing and try again.
std::string promotionError(Document& document) {
  const std::vector<std::uint8_t> before = document.nativeStateKey();
  const std::size_t entities = document.store.entityIndex.size();
  std::string error;
  EXPECT_FALSE(document.promoteDwgSemanticGraph(&error, {}));
  EXPECT_TRUE(document.semanticStore);
  EXPECT_EQ(document.store.entityIndex.size(), entities);
  EXPECT_EQ(document.nativeStateKey(), before);
  return error;
}

// With nothing picked, the general call succeeds because there is no work to do, while the
// text-only call returns false because it found no text. Neither is an error, so the message stays
// empty.
TEST(DwgPromotion, EmptySemanticSelectionAnswersByTheTextFlag) {
  Document document = lazyDocument(twoLayerDrawing());
  std::string error;
  EXPECT_TRUE(document.promoteSelectedDwgRoots(&error, false));
  EXPECT_FALSE(document.promoteSelectedDwgRoots(&error, true));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(document.store.entityIndex.empty());
}

// Every refusal must leave the one earlier promotion, the overlay and the pick itself exactly as
// they were.
TEST(DwgPromotion, SelectiveEditRefusalsChangeNothing) {
  DwgStagingDocument staging = twoLayerDrawing();
  staging.layers[1].locked = true;
  staging.blocks.push_back(test::stagedBlock("B"));
  // Entity 3 is a line inside block "B" and entity 4 is a model-space text, following the three
  // lines of the base drawing.
  staging.entities.push_back(stagedLine({0, 0}, {1, 0}, 0));
  staging.entities.push_back(stagedText("Label", {3, 3}));
  Document document = lazyDocument(std::move(staging));
  // Supplies the source that is already promoted for one of the cases, and makes one entity and
  // one overlay entry the baseline for all of them.
  promoteOne(document, 0);

  struct Case {
    const char* name;
    DwgSemanticSelectionRef ref;
    bool textOnly;
    std::string error;
  };
  DwgSemanticSelectionRef nested = modelSpacePick(3);
  // A non-zero leaf id marks the pick as a component inside a block. The same entity without it
  // appears in a later case and is refused by a different check, so both routes to a block member
  // are closed.
  nested.leafId = 77;
  DwgSemanticSelectionRef badPick = modelSpacePick(1);
  badPick.pickPoint.x = std::numeric_limits<double>::quiet_NaN();
  // The index 40 lies beyond the five staged entities, and the text-only case picks a line that
  // the general call would accept.
  const Case cases[] = {
      {"LINE inside a block", nested, false,
       "DWG selective edit cannot change an INSERT, nested component or invalid pick"},
      {"pick that is not finite", badPick, false,
       "DWG selective edit cannot change an INSERT, nested component or invalid pick"},
      {"second edit of one source", modelSpacePick(0), false,
       "DWG source is already promoted; select its native replacement"},
      {"locked layer", modelSpacePick(2), false, "DWG object has a locked, hidden or frozen layer"},
      {"text only", modelSpacePick(1), true,
       "Imported selection is not an editable model-space TEXT/MTEXT"},
      {"member given as a model-space pick", modelSpacePick(3), false,
       "DWG root edit supports only standalone model-space LINE, POINT, TEXT and MTEXT; "
       "BLOCK/XREF/ATTRIB/DIM require provenance-aware editing"},
      {"out of range", modelSpacePick(40), false, "DWG root edit: source index out of range"},
  };
  // All cases share one document, so a refusal that did change something would also upset the
  // counts of those that follow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document.selectedSemantic = {c.ref};
    document.setEntitySelection({});
    std::string error;
    EXPECT_FALSE(document.promoteSelectedDwgRoots(&error, c.textOnly));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(document.store.entityIndex.size(), 1u);
    EXPECT_EQ(document.dwgEditOverlay.size(), 1u);
    EXPECT_EQ(document.selectedSemantic.size(), 1u);
  }

  // A line and a text picked together are refused for their number, as selective edit takes one
  // root at a time.
  document.selectedSemantic = {modelSpacePick(1), modelSpacePick(4)};
  std::string error;
  EXPECT_FALSE(document.promoteSelectedDwgRoots(&error, false));
  EXPECT_EQ(error,
            "DWG selective edit currently requires one root LINE/POINT/TEXT; other selections need "
            "a separate transaction");
}

// A promoted entity takes over the selection, keeps its source handle and, for MTEXT, its attached
// source records.
TEST(DwgPromotion, SelectiveEditMakesTheSelectedNativeReplacement) {
  DwgStagingDocument staging = twoLayerDrawing();
  DwgStagedEntity mtext = stagedText("Note", {2, 2});
  mtext.type = static_cast<std::uint8_t>(DwgStagedType::MText);
  mtext.source =
      makeSpatialSource(nullptr, {{"Text.Height", 1, {2.5}}, {"Text.LineSpacing", 1, {1.5}}});
  staging.entities.push_back(mtext);
  Document document = lazyDocument(std::move(staging));
  document.setInstanceSelection({});

  const std::uint64_t line = promoteOne(document, 0);
  // The native replacement becomes the whole selection and the semantic pick is used up, so the
  // next command acts on the replacement and not on the imported original.
  EXPECT_EQ(document.selectedEntities, std::vector<std::uint64_t>{line});
  EXPECT_TRUE(document.selectedSemantic.empty());
  EXPECT_EQ(document.store.findLine(line)->b, (Vec2{10, 0}));
  // The handle is what ties the replacement to its source object in the drawing.
  EXPECT_EQ(document.store.entityHandle(line), 0x10u);

  document.selectedSemantic = {modelSpacePick(3)};
  std::string error;
  // Refused because the line promoted above is still selected. The same pick succeeds once that
  // selection is cleared.
  EXPECT_FALSE(document.promoteSelectedDwgRoots(&error, true));
  document.setEntitySelection({});
  ASSERT_TRUE(document.promoteSelectedDwgRoots(&error, true)) << error;
  const TextRecord* text = document.store.textRecord(document.selectedEntities.front());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->isMText, 1);
  EXPECT_NEAR(text->lineSpacing, 2.5, 1e-12);
  EXPECT_TRUE(document.store.cadSource(document.selectedEntities.front()));
}

// A line drawn natively has no counterpart in the source drawing, so neither saving nor full
// promotion may go ahead and lose it.
TEST(DwgPromotion, UntrackedNativeGeometryRefusesPromotionAndSave) {
  Document document = lazyDocument(twoLayerDrawing());
  Vec2 a{50, 50};
  Vec2 b{60, 60};
  document.store.addLine(a, b, EntityStyle{});
  EXPECT_EQ(promotionError(document),
            "DWG promotion refused: untracked native edits coexist with the semantic graph");
  EXPECT_EQ(saveError(document), "DWG save refused: untracked native geometry exists");

  // With one tracked replacement present, having native geometry is no longer wrong in itself. The
  // check now has to find the entity that no overlay entry accounts for, and both routes give the
  // same message.
  promoteOne(document, 1);
  const std::string lost = "DWG save refused: an untracked native clone or creation would be lost";
  EXPECT_EQ(saveError(document), lost);
  EXPECT_EQ(promotionError(document), lost);
}

// Edits are mapped back onto layers of the source drawing, so a replacement moved to a layer that
// exists only natively is refused.
TEST(DwgPromotion, ReplacementOnANativeLayerCannotBeSaved) {
  Document document = lazyDocument(twoLayerDrawing());
  const std::uint64_t line = promoteOne(document, 0);
  const std::uint32_t native = *document.layers.ensureLayer("Sketch");
  document.store.entityStyle(line)->layerId = static_cast<std::int32_t>(native);
  EXPECT_EQ(saveError(document), "DWG save: edited layer is not in source DWG");
  EXPECT_EQ(promotionError(document), "DWG save: edited layer is not in source DWG");

  // No layer has the id 99, which is a different fault from a known layer that the source lacks,
  // and has its own message.
  document.store.entityStyle(line)->layerId = 99;
  EXPECT_EQ(saveError(document), "DWG save: missing native layer");
}

// Rebuilds the drawing from the source with a moved line, a deleted line and a frozen layer, and
// checks that each change survives the switch to native content.
TEST(DwgPromotion, FullPromotionCarriesEditsDeletionsAndLayerStates) {
  Document document = lazyDocument(twoLayerDrawing());
  const std::uint64_t moved = promoteOne(document, 0);
  document.store.transformEntity(moved, Matrix3::translation({0, 100}));
  const std::uint64_t removed = promoteOne(document, 1);
  // Erasing the replacement while its overlay entry remains is how a deletion of the source object
  // is recorded.
  document.store.eraseEntity(removed);
  // Finds "Doors" despite the capitals, since layer lookup ignores case.
  const std::uint32_t doors = *document.layers.findIdByName("DOORS");
  document.layers.setLayerFrozen(doors, true);
  document.layers.setLayerFrozen(0, false);
  // Holds an id that means nothing after the rebuild, so promotion has to empty the stack.
  document.blockEditStack = {5};

  std::string error;
  ASSERT_TRUE(document.promoteDwgSemanticGraph(&error, {})) << error;
  EXPECT_FALSE(document.semanticStore);
  EXPECT_TRUE(document.dwgEditOverlay.empty());
  EXPECT_TRUE(document.blockEditStack.empty());
  EXPECT_TRUE(document.selectedEntities.empty());
  std::vector<std::pair<Vec2, std::uint64_t>> lines;
  for (const std::uint64_t id : document.store.entityIds())
    lines.emplace_back(document.store.findLine(id)->a, document.store.entityHandle(id));
  // The first line moved from y 0 to y 100 and kept handle 0x10. The line with handle 0x11 is
  // gone. The third was never promoted and comes straight from the source, even though its layer
  // is frozen.
  const std::vector<std::pair<Vec2, std::uint64_t>> expected = {{{0, 100}, 0x10}, {{0, 9}, 0x12}};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(document.layers.findById(*document.layers.findIdByName("Doors"))->isFrozen);
}

// Layer states are carried over before the current layer is, and this order decides what happens
// to a frozen layer 0.
TEST(DwgPromotion, FullPromotionThawsTheRebuiltCurrentLayer) {
  Document document = lazyDocument(twoLayerDrawing());
  // Doors becomes current first, so that layer 0 is no longer the current layer when it is frozen.
  ASSERT_TRUE(document.layers.setCurrentLayer(*document.layers.findIdByName("Doors")));
  document.layers.setLayerFrozen(0, true);
  std::string error;
  ASSERT_TRUE(document.promoteDwgSemanticGraph(&error, {})) << error;
  // Layer 0 is current in the rebuilt drawing while the states are carried, then Doors is.
  EXPECT_FALSE(document.layers.findById(0)->isFrozen);
  EXPECT_EQ(document.layers.currentLayer().name, "Doors");
  EXPECT_EQ(document.store.entityIndex.size(), 3u);
}

// Saving promotes the whole drawing first. A refused mapping blocks the save and leaves the
// document usable, so the same document can be corrected and saved afterwards.
TEST(DwgPromotion, NativeSaveWritesTheRebuiltDrawingOrReportsTheMappingRefusal) {
  test::TempDir dir;
  Document document = lazyDocument(twoLayerDrawing());
  const std::uint64_t line = promoteOne(document, 0);
  const std::uint32_t sketch = *document.layers.ensureLayer("Sketch");
  document.store.entityStyle(line)->layerId = static_cast<std::int32_t>(sketch);
  std::string error;
  EXPECT_FALSE(document.saveNativeFile(dir / "refused.kvbin", &error));
  // The mapping's own reason is kept behind a prefix that names the stage which failed.
  EXPECT_EQ(error,
            "DWG save-time semantic compile failed: DWG save: edited layer is not in source DWG");
  EXPECT_TRUE(document.semanticStore);

  // Layer 0 exists in the source, so this removes the cause of the refusal without a new document.
  document.store.entityStyle(line)->layerId = 0;
  document.store.transformEntity(line, Matrix3::translation({0, 1}));
  ASSERT_TRUE(document.saveNativeFile(dir / "saved.kvbin", &error)) << error;
  // A successful save also turns the open document into the rebuilt one: the graph is gone and all
  // three lines are native, with the edited one first.
  EXPECT_FALSE(document.semanticStore);
  EXPECT_EQ(document.store.entityIndex.size(), 3u);
  EXPECT_EQ(document.store.findLine(document.store.entityIds().front())->a, (Vec2{0, 1}));
  EXPECT_TRUE(std::filesystem::exists(dir / "saved.kvbin"));
}

// Without a semantic graph there is nothing to convert, so the call succeeds and leaves no
// message.
TEST(DwgPromotion, NativeDocumentNeedsNoPromotion) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.promoteDwgSemanticGraph(&error, {}));
  EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace kv
