// Tests of SUCH: the refusals, shape signatures and their scores, the candidates a document
// offers, and the occurrences of an imported DWG source entity.
#include "dwg/such_object_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/such/such_document_shapes.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

// Feeds small documents to findSimilar, which takes its reference from the document's selection
// and, on success, replaces that selection with the matches. The tests therefore set the selection
// before each search and check both the returned result and what the document holds afterwards.
// Resampling and signature distance are also called directly, for values a search result does not
// carry. Lines made here share a start point and direction, so only length and flags tell them
// apart.
std::uint64_t addLine(Document& document, double length, std::uint16_t extraFlags = 0) {
  Vec2 start{0.0, 50.0};
  Vec2 end{length, 50.0};
  EntityStyle style = document.defaultEntityStyle();
  style.flags |= extraFlags;
  return document.store.addLine(start, end, style);
}

// Both variants have the same four corners; the open one merely lacks the edge from (0, 4) back to
// (0, 0).
std::uint64_t addSquare(Document& document, bool closed) {
  const std::vector<Vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  return document.store.addPath(square, closed, EntityKind::kPolyline,
                                document.defaultEntityStyle());
}

TEST(SuchObjectIndex, RefusalsNameTheirReason) {
  Document document;
  const std::uint64_t line = addLine(document, 10);
  const std::uint64_t other = addLine(document, 12);
  Vec2 at{1, 1};
  const std::uint64_t text = document.store.addText(
      at, "label", 2.5, 0.0, document.defaultEntityStyle(), "txt.shx", 0, 0.0, 1.2);
  // Stored as a line and then relabelled in the entity index, so the refusal has to come from the
  // kind.
  const std::uint64_t hatch = addLine(document, 3);
  document.store.entityIndex.at(hatch).kind = EntityKind::kLegacyHatch;
  // An empty selection and a mix of entity and instance are both ambiguous, while two of one sort
  // ask for a single one. The document holds no instances, so 7 alone gets as far as the block
  // lookup and fails there; 999 is an entity id that was never added.
  const struct {
    std::vector<std::uint64_t> entities;
    std::vector<std::uint64_t> instances;
    std::string reason;
  } cases[] = {
      {{}, {}, "ambiguous"},
      {{line}, {7}, "ambiguous"},
      {{line, other}, {}, "requires-single-selection"},
      {{}, {7, 8}, "requires-single-selection"},
      {{}, {7}, "block-missing"},
      {{text}, {}, "unsupported-text"},
      {{hatch}, {}, "unsupported-geometry"},
      {{999}, {}, "unsupported-geometry"},
  };
  SuchObjectIndex index;
  for (const auto& c : cases) {
    document.selectedEntities = c.entities;
    document.selectedInstances = c.instances;
    const SuchResult result = index.findSimilar(document);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.matchCount(), 0u);
    EXPECT_EQ(document.selectedEntities, c.entities) << c.reason;  // selection kept
  }
  // A semantic reference without a semantic store.
  document.selectedEntities.clear();
  // With the other lists empty, the semantic reference is the whole selection.
  document.selectedInstances.clear();
  document.selectedSemantic.resize(1);
  EXPECT_EQ(index.findSimilar(document).reason, "requires-single-selection");
}

// Lines go in as 12, 11, 10, the reverse of the expected ranking, so the order of the result must
// come from the scores and not from insertion.
TEST(SuchObjectIndex, LinesWithinFivePercentAreSelectedBestFirst) {
  Document document;
  const std::uint64_t twelve = addLine(document, 12);
  const std::uint64_t eleven = addLine(document, 11);
  const std::uint64_t ten = addLine(document, 10);
  // It has the reference's length and would score 0 if let in, so its absence from the result is
  // due to the flag alone.
  addLine(document, 10, kStyleNotShownAlone);  // a block component is never a candidate
  document.selectedEntities = {ten};
  SuchObjectIndex index;
  const SuchResult result = index.findSimilar(document);
  EXPECT_EQ(result.reason, "geometry-rmse");
  EXPECT_EQ(result.key, kShapeClassOpen);
  // Ids and scores run in parallel: the reference itself scores 0, the line of 11 about 0.0458.
  // With the best first, the worst score is the last one.
  ASSERT_EQ(result.entityIds, (std::vector<std::uint64_t>{ten, eleven}));
  EXPECT_EQ(result.scores[0], 0.0f);
  EXPECT_NEAR(result.scores[1], 0.0458, 5e-4);
  EXPECT_EQ(result.worstScore, result.scores[1]);
  EXPECT_EQ(document.selectedEntities, result.entityIds);
  // The line of 12 is not in the result, so its distance is measured directly: about 0.0916, twice
  // that of 11 for twice the extra length, and above the five percent limit.
  const ShapeSignature reference = shapeSignatureOf(document, ten);
  EXPECT_NEAR(ShapeSignature::distance(reference, shapeSignatureOf(document, twelve)), 0.0916,
              5e-4);
}

TEST(SuchObjectIndex, ClosedAndOpenShapesNeverMatch) {
  Document document;
  const std::uint64_t closed = addSquare(document, true);
  const std::uint64_t open = addSquare(document, false);
  SuchObjectIndex index;
  document.selectedEntities = {closed};
  EXPECT_EQ(index.findSimilar(document).entityIds, (std::vector<std::uint64_t>{closed}));
  // The first search wrote its match into the selection, so the open square has to be selected
  // anew.
  document.selectedEntities = {open};
  const SuchResult result = index.findSimilar(document);
  EXPECT_EQ(result.entityIds, (std::vector<std::uint64_t>{open}));
  EXPECT_EQ(result.key, kShapeClassOpen);
  EXPECT_EQ(shapeSignatureOf(document, closed).shapeClass, kShapeClassClosed);
}

// The flag that keeps a line out of the candidates also bars it as the reference, even when it is
// the only entity selected.
TEST(SuchObjectIndex, ComponentsCannotBeTheReference) {
  Document document;
  const std::uint64_t component = addLine(document, 10, kStyleNotShownAlone);
  document.selectedEntities = {component};
  SuchObjectIndex index;
  EXPECT_EQ(index.findSimilar(document).reason, "unsupported-geometry");
}

TEST(ShapeSignature, ResamplingAndQuantiles) {
  std::vector<Vec2> out;
  // An open path of length 23 gets 24 points with 23 gaps of 1, both ends included, so point 5
  // lies at x = 5.
  resamplePolyline(std::vector<Vec2>{{0, 0}, {23, 0}}, false, out);
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(out.front(), (Vec2{0, 0}));
  EXPECT_EQ(out.back(), (Vec2{23, 0}));
  EXPECT_NEAR(out[5].x, 5.0, 1e-12);
  out.clear();
  // A closed path of perimeter 24 has 24 gaps of 1. Point 4 lies at (4, 0), and the last point
  // stops one step before the start instead of repeating it.
  resamplePolyline(std::vector<Vec2>{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, true, out);
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(out[4], (Vec2{4, 0}));
  EXPECT_NE(out.back(), out.front());
  // A lone point has no extent to measure, so its scale is 1. Two coincident points passed with 1
  // as the second argument give an invalid signature instead.
  const ShapeSignature point = shapeSignatureFromPoints(std::vector<Vec2>{{3, 3}}, 4);
  EXPECT_TRUE(point.valid);
  EXPECT_EQ(point.scale, 1.0f);
  EXPECT_EQ(ShapeSignature::distance(point, point), 0.0f);
  EXPECT_FALSE(shapeSignatureFromPoints(std::vector<Vec2>{{1, 1}, {1, 1}}, 1).valid);
  // Distance to a default-made signature is infinite, so no finite limit can accept it.
  EXPECT_TRUE(std::isinf(ShapeSignature::distance(point, ShapeSignature{})));
}

// One line in block B is placed by three inserts at x = 0, 10 and 20, so a single source entity
// shows up three times.
TEST(SuchObjectIndex, DwgLeafSelectsEveryOccurrenceOfItsSource) {
  DwgStagingDocument d = test::stagingDocument();
  d.blocks.push_back(test::stagedBlock("B", "1"));
  d.entities.push_back(test::stagedLine({0, 0}, {1, 1}, 0));
  for (int i = 0; i < 3; ++i)
    d.entities.push_back(test::stagedInsert(0, {10.0 * i, 0}));
  Document document;
  document.semanticStore = test::makeSemanticStore(std::move(d));
  ASSERT_NE(document.semanticStore, nullptr);
  DwgSemanticSelectionRef picked;
  picked.sourceId = dwgSourceId(0);
  picked.bounds = {0, 0, 1, 1};
  document.selectedSemantic = {picked};
  document.selectedEntities = {};
  SuchObjectIndex index;
  const SuchResult result = index.findSimilar(document);
  EXPECT_EQ(result.reason, "dwg-semantic-prototype");
  EXPECT_EQ(result.semanticMatchCount, 3u);
  EXPECT_EQ(result.key, dwgSourceId(0));
  ASSERT_EQ(document.selectedSemantic.size(), 3u);
  // The third insert moves the box (0, 0)-(1, 1) by 20 in x; the pick point is the centre of the
  // moved box.
  EXPECT_EQ(document.selectedSemantic[2].bounds, (Aabb2{20, 0, 21, 1}));
  EXPECT_EQ(document.selectedSemantic[2].pickPoint, (Vec2{20.5, 0.5}));
  // Occurrences share their source id, so the leaf id is what tells them apart.
  EXPECT_NE(document.selectedSemantic[0].leafId, document.selectedSemantic[1].leafId);

  picked.sourceId = 1;  // no DWG source bit
  EXPECT_TRUE(document.semanticStore->similarOccurrences(picked, 10).empty());
}

}  // namespace
}  // namespace kv
