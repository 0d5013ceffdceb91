// Tests of the DWG semantic store: creation, failure messages, leaf counts, roots and bounds.
#include "dwg/dwg_semantic_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "dwg/semantic/dwg_box_functions.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagedSolid;
using test::stagedText;
using test::stagingDocument;

// One call of the progress callback. The phase is copied into a string because the string_view
// need not stay valid after the call. Comparing whole vectors of these checks the number and order
// of the calls as well as their values.
struct ProgressCall {
  std::uint64_t done;
  std::uint64_t total;
  std::string phase;

  friend bool operator==(const ProgressCall&, const ProgressCall&) = default;
};

// Gives each layer the id 0, as create refuses a mapping whose size differs from the number of
// layers. The document is taken by value, so a test can either move it in or keep its own copy.
std::shared_ptr<DwgSemanticStore> createStore(DwgStagingDocument document,
                                              std::string* error = nullptr) {
  std::vector<std::uint32_t> layerIds(document.layers.size(), 0);
  return DwgSemanticStore::create(std::move(document), std::move(layerIds), error, {});
}

// Takes the number of layer ids separately so that a case can pass a wrong one. It also requires
// that no store comes back along with the message.
std::string failureOf(DwgStagingDocument document, std::size_t layerIds) {
  std::string error;
  std::vector<std::uint32_t> ids(layerIds, 0);
  EXPECT_EQ(DwgSemanticStore::create(std::move(document), std::move(ids), &error, {}), nullptr);
  return error;
}

TEST(DwgSemanticStore, EmptyDrawingHasNoRootsAndReportsReadyOnce) {
  DwgStagingDocument document;
  std::vector<std::uint32_t> ids;
  std::vector<ProgressCall> calls;
  const auto store = DwgSemanticStore::create(
      std::move(document), std::move(ids), nullptr,
      [&](std::uint64_t done, std::uint64_t total, std::string_view phase) {
        calls.push_back({done, total, std::string(phase)});
      });
  ASSERT_NE(store, nullptr);
  // An empty drawing is valid: it gives a store with no roots and with bounds that are not valid,
  // so code using worldBounds has to test for that first.
  EXPECT_TRUE(store->roots().empty());
  EXPECT_FALSE(store->worldBounds().isValid());
  EXPECT_EQ(store->cacheBudgetBytes(), 67'108'864u);
  // Exactly one call, reporting 0 of 0, so a progress display must not divide by total.
  EXPECT_EQ(calls, (std::vector<ProgressCall>{{0, 0, "semantic-ready"}}));
  EXPECT_TRUE(store->graphShard()->ready);
  EXPECT_TRUE(store->graphShard()->path.empty());
  EXPECT_TRUE(store->spatialIndex()->cellsReady);
  EXPECT_EQ(store->entityCount(), 0u);
}

TEST(DwgSemanticStore, CacheBudgetFollowsTheEntityCountWithinItsLimits) {
  // The budget is 1536 bytes for each entity, held between 64 MiB and 256 MiB. 40,000 entities
  // would need 61,440,000 bytes and get the lower limit; 44,000 give 67,584,000, just above it;
  // 200,000 would need 307,200,000 and get the upper limit, as does the largest possible count.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 67'108'864},        {40'000, 67'108'864},   {44'000, 67'584'000},
      {100'000, 153'600'000}, {200'000, 268'435'456}, {~std::uint64_t{0}, 268'435'456},
  };
  for (const auto& [entities, budget] : cases)
    EXPECT_EQ(dwgDecodedCacheBudget(entities), budget) << entities;
}

TEST(DwgSemanticStore, CreateEmptiesTheCallersInputsEvenOnFailure) {
  DwgStagingDocument document = stagingDocument();
  document.entities.push_back(stagedLine({0, 0}, {1, 1}));
  std::vector<std::uint32_t> ids;  // one layer but no id: refused
  std::string error;
  EXPECT_EQ(DwgSemanticStore::create(std::move(document), std::move(ids), &error, {}), nullptr);
  EXPECT_TRUE(document.entities.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(document.layers.empty());    // NOLINT(bugprone-use-after-move)
  // Moving an integer leaves its value in place, so a zero here shows that create resets the
  // caller's document and does not merely move from it.
  EXPECT_EQ(document.sourceHash, 0u);      // NOLINT(bugprone-use-after-move)
}

TEST(DwgSemanticStore, RefusesBrokenDrawingsWithTheirMessages) {
  // Each case holds the expected message, the drawing and the number of layer ids to pass. The
  // first case passes two ids for one layer.
  std::vector<std::tuple<std::string, DwgStagingDocument, std::size_t>> cases;
  { cases.emplace_back("DWG semantic layer-id mapping size mismatch", stagingDocument(), 2); }
  {
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("A"));
    // With one block the sole valid owner is 0, so 1 is the first index past the end.
    d.entities.push_back(stagedLine({0, 0}, {1, 1}, 1));
    cases.emplace_back("DWG semantic entity has invalid owner block", std::move(d), 1);
  }
  {
    // A inserts B and B inserts A again.
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("A"));
    d.blocks.push_back(stagedBlock("B"));
    d.entities.push_back(stagedInsert(1, {0, 0}, 0));
    d.entities.push_back(stagedInsert(0, {0, 0}, 1));
    cases.emplace_back("DWG semantic block graph contains a cycle", std::move(d), 1);
  }
  {
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("A"));
    // The owner decides the message: this insert lies inside block A and is reported as nested,
    // while the same insert without an owner in the next case is reported as a root.
    d.entities.push_back(stagedInsert(-1, {0, 0}, 0));
    cases.emplace_back("DWG semantic nested INSERT references invalid definition", std::move(d), 1);
  }
  {
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("A"));
    d.entities.push_back(stagedInsert(-1, {0, 0}));
    cases.emplace_back("DWG semantic root INSERT references invalid definition", std::move(d), 1);
  }
  {
    DwgStagingDocument d = stagingDocument();
    d.sourceHash = 0;
    d.blocks.push_back(stagedBlock("A"));
    cases.emplace_back(
        "DWG SemanticDB build failed (KalvDB required): DWG staging sourceHash is zero (missing "
        "bridge fingerprint)",
        std::move(d), 1);
  }
  // The binding is not const because each document is moved into failureOf, so each case can be
  // run once.
  for (auto& [message, document, ids] : cases)
    EXPECT_EQ(failureOf(std::move(document), ids), message);
}

TEST(DwgSemanticStore, ArrayInsertMultipliesTheDefinitionsLeaves) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("TEN"));
  for (int i = 0; i < 10; ++i)
    d.entities.push_back(stagedSolid({0, 0}, {1, 1}, 0));
  // Three columns and two rows of a block with ten solids: 3 * 2 * 10 = 60 leaves, all general
  // because solids are not linework.
  DwgStagedEntity insert = stagedInsert(0, {100, 0}, -1, 3, 2);
  insert.columnSpacing = 5.0;
  insert.rowSpacing = 4.0;
  d.entities.push_back(insert);
  const auto store = createStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->definitionGeneralLeaves()[0], 10u);
  EXPECT_EQ(store->generalLeaves(), 60u);
  EXPECT_EQ(store->lineworkLeaves(), 0u);
  EXPECT_EQ(store->totalLeaves(), 60u);
  ASSERT_EQ(store->roots().size(), 1u);
  EXPECT_EQ(store->roots()[0].leafEstimate, 60u);
  // Cells (0, 0) to (2, 1) of a unit square placed at x 100.
  EXPECT_EQ(store->roots()[0].bounds, (Aabb2{100, 0, 111, 5}));
  EXPECT_EQ(store->arrayInserts(), 1u);
  EXPECT_EQ(store->insertRoots(), 1u);
  EXPECT_TRUE(store->insertDominated());
}

TEST(DwgSemanticStore, NestedHugeArraysSaturateTheLeafCounts) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("LEAF"));
  d.blocks.push_back(stagedBlock("GRID"));
  d.entities.push_back(stagedLine({0, 0}, {1, 0}, 0));
  // GRID holds 100,000 * 100,000 = 10^10 lines, which still fits. The root array multiplies that
  // by 10^10 again, and 10^20 is beyond 64 bits (about 1.8 * 10^19), so the counts have to stop at
  // the limit and not wrap round to a small number.
  d.entities.push_back(stagedInsert(0, {0, 0}, 1, 100'000, 100'000));
  d.entities.push_back(stagedInsert(1, {0, 0}, -1, 100'000, 100'000));
  const auto store = createStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->definitionLeaves()[1], 10'000'000'000u);
  EXPECT_EQ(store->totalLeaves(), kDwgLeafCountLimit);
  EXPECT_EQ(store->lineworkLeaves(), kDwgLeafCountLimit);
  EXPECT_EQ(store->roots()[0].leafEstimate, kDwgLeafCountLimit);
}

TEST(DwgSemanticStore, ModelSpaceCopyOfADefinitionMemberIsNoRoot) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("A"));
  DwgStagedEntity member = stagedLine({0, 0}, {1, 1}, 0);
  member.handle = "1A";
  DwgStagedEntity copy = stagedLine({0, 0}, {1, 1});
  // Shares its handle with the member of A, which is what marks it as a copy. The line with handle
  // 1B has no such partner and stays a root.
  copy.handle = "1A";
  DwgStagedEntity other = stagedLine({5, 5}, {6, 6});
  other.handle = "1B";
  d.entities = {member, copy, other};
  const auto store = createStore(std::move(d));
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->roots().size(), 1u);
  EXPECT_EQ(store->roots()[0].entityIndex, 2u);
  EXPECT_EQ(store->nonInsertRoots(), 1u);
  // The copy is left out of the bounds too; otherwise the box would start at 0, 0.
  EXPECT_EQ(store->worldBounds(), (Aabb2{5, 5, 6, 6}));
}

TEST(DwgSemanticStore, ArcAcrossZeroSweepsTwentyDegreesAndReachesTheExtreme) {
  // entityLocalBounds gets all it needs from the entity passed in, so an empty store is enough
  // here.
  const auto store = createStore(DwgStagingDocument{});
  ASSERT_NE(store, nullptr);
  DwgStagedEntity arc;
  arc.type = static_cast<std::uint8_t>(DwgStagedType::Arc);
  arc.radius = 1.0;
  // The start angle is greater than the end angle, so the sweep runs on through zero: 20 degrees,
  // not 340.
  arc.startAngle = 350.0 * std::numbers::pi / 180.0;
  arc.endAngle = 10.0 * std::numbers::pi / 180.0;
  const Aabb2 box = store->entityLocalBounds(arc);
  EXPECT_NEAR(box.minX, std::cos(10.0 * std::numbers::pi / 180.0), 1e-12);
  // The rightmost point lies at angle 0, inside the sweep. Both ends reach just cos(10 degrees),
  // about 0.985, so a box of the end points alone would be too small. The extreme is exactly the
  // radius, hence no tolerance.
  EXPECT_EQ(box.maxX, 1.0);
  EXPECT_NEAR(box.minY, -std::sin(10.0 * std::numbers::pi / 180.0), 1e-12);
  EXPECT_NEAR(box.maxY, std::sin(10.0 * std::numbers::pi / 180.0), 1e-12);

  arc.startAngle = 0.0;
  arc.endAngle = std::numbers::pi / 2.0;
  const Aabb2 quarter = store->entityLocalBounds(arc);
  // The cosine of pi / 2 in floating point is not exactly 0, so the lower sides need a tolerance.
  EXPECT_NEAR(quarter.minX, 0.0, 1e-12);
  EXPECT_NEAR(quarter.minY, 0.0, 1e-12);
  EXPECT_EQ(quarter.maxX, 1.0);
  EXPECT_EQ(quarter.maxY, 1.0);
}

TEST(DwgSemanticStore, TextWithoutWidthIsEstimatedFromItsBytes) {
  const auto store = createStore(DwgStagingDocument{});
  ASSERT_NE(store, nullptr);
  DwgStagedEntity text = stagedText("ABCD", {10, 20}, 2.5);
  // A width of zero makes the store estimate it.
  text.width = 0.0;
  const Aabb2 box = store->entityLocalBounds(text);
  // The estimate is 0.72 of the height for each byte: 4 * 2.5 * 0.72 = 7.2.
  EXPECT_DOUBLE_EQ(box.maxX - box.minX, 7.2);
  EXPECT_DOUBLE_EQ(box.maxY - box.minY, 2.5);
  EXPECT_EQ(box.minX, 10.0);
  // A single byte is never narrower than the text is high.
  text.text = "I";
  const Aabb2 narrow = store->entityLocalBounds(text);
  // One byte would give 2.5 * 0.72 = 1.8, less than the height, so the height of 2.5 is used.
  EXPECT_DOUBLE_EQ(narrow.maxX - narrow.minX, 2.5);
}

TEST(DwgSemanticStore, DimensionBoxIsTheBoxOfItsGeometry) {
  const auto store = createStore(DwgStagingDocument{});
  ASSERT_NE(store, nullptr);
  DwgStagedEntity dimension;
  dimension.type = static_cast<std::uint8_t>(DwgStagedType::Dimension);
  dimension.dimensionKind = 1;
  dimension.firstPoint = {0, 0};
  dimension.secondPoint = {100, 0};
  dimension.thirdPoint = {50, 30};
  // Repeats the points, kind and metadata of the staged dimension, since the expected box comes
  // from buildDimensionGeometry and both sides must start from the same input.
  DimensionRecord record;
  record.p1 = dimension.firstPoint;
  record.p2 = dimension.secondPoint;
  record.p3 = dimension.thirdPoint;
  record.dimensionType = 1;
  record.metadata = dimension.dimension;
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
  ASSERT_TRUE(geometry.has_value());
  ASSERT_FALSE(geometry->segments.empty());
  Aabb2 expected;
  for (const auto& [from, to] : geometry->segments) {
    expected.expand(from);
    expected.expand(to);
  }
  // The text anchor belongs to the box even where it lies outside the segments.
  expected.expand(geometry->textAnchor);
  EXPECT_EQ(store->entityLocalBounds(dimension), expected);
  // The dimension line sits at the third point's height, above both measured points.
  EXPECT_GE(expected.maxY, 30.0);
}

TEST(DwgSemanticStore, TextsAreNotUnescapedTwice) {
  // The staging reader turned "\U+005CU+0041" into a literal "\U+0041"; it must stay so.
  DwgStagingDocument d = stagingDocument();
  // The store still replaces the percent codes, so %%d becomes the degree sign, while the text
  // that looks like a \U+ escape has to pass through unchanged.
  d.entities.push_back(stagedText("\\U+0041 %%d", {0, 0}));
  d.blocks.push_back(stagedBlock("A"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  DwgStagedEntity insert = stagedInsert(0, {0, 0});
  DwgStagedAttribute plusMinus;
  plusMinus.value = "%%p5";
  DwgStagedAttribute lone;
  // A percent sign that starts no code is kept as it is.
  lone.value = "%";
  insert.attributes = {plusMinus, lone};
  d.entities.push_back(insert);
  const auto store = createStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->staging().entities[0].text, "\\U+0041 \xC2\xB0");
  // The literal is split because a hex escape takes in all hex digits that follow it: "\xB15"
  // would be read as one escape.
  EXPECT_EQ(store->staging().entities[2].attributes[0].value,
            "\xC2\xB1"
            "5");
  EXPECT_EQ(store->staging().entities[2].attributes[1].value, "%");
  std::vector<std::uint64_t> found;
  // The query is in lower case and the text has an upper-case U, so the search ignores case.
  ASSERT_TRUE(store->textIndex().find("\\u+0041", found));
  EXPECT_EQ(found, (std::vector<std::uint64_t>{dwgSourceId(0)}));
  // Entity 0 maps to 1 with the top bit set, so the first entity's id is not zero.
  EXPECT_EQ(dwgSourceId(0), 0x8000000000000001ull);
}

TEST(DwgSemanticStore, SecondImportOfTheSameDrawingReusesItsShards) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("A", "1F"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  for (int i = 0; i < 20; ++i)
    d.entities.push_back(stagedInsert(0, {i * 2.0, 0}));
  d.entities.push_back(stagedText("NOTE", {0, 5}));
  // Copied before d is moved away, so both imports have the same sourceHash and content. With
  // another hash the second import would not find the shards of the first.
  const DwgStagingDocument again = d;
  const auto first = createStore(std::move(d));
  const auto second = createStore(again);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->graphShard()->reused);
  EXPECT_TRUE(second->graphShard()->reused);
  EXPECT_EQ(first->graphShard()->path, second->graphShard()->path);
  EXPECT_FALSE(first->spatialIndex()->rootsFromCache);
  EXPECT_TRUE(second->spatialIndex()->rootsFromCache);
  EXPECT_EQ(second->spatialIndex()->reusedShardCount, second->spatialIndex()->shardCount);
  // Twenty inserts and one text. The line belongs to block A and is no root.
  EXPECT_EQ(second->roots().size(), 21u);
  // The second store took its roots from the cache, so this checks that they give the same result
  // as freshly built ones.
  EXPECT_EQ(first->denseBounds(0.985), second->denseBounds(0.985));
}

TEST(DwgSemanticStore, RootClassesAndDrawOrderFollowTheEntities) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("MIXED"));
  d.blocks.back().isReference = true;
  DwgStagedEntity late = stagedLine({0, 0}, {1, 0}, 0);
  // The handles run against the entity order, 0x30 before 0x10. definitionMembers keeps the entity
  // order, while the draw order goes by ascending handle and puts the solid first.
  late.numericHandle = 0x30;
  DwgStagedEntity early = stagedSolid({0, 0}, {1, 1}, 0);
  early.numericHandle = 0x10;
  d.entities = {late, early, stagedInsert(0, {10, 10}), stagedText("T", {0, 0}),
                stagedLine({0, 0}, {2, 2})};
  const auto store = createStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->definitionMembers()[0], (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(store->definitionMembersInDrawOrder()[0], (std::vector<std::uint64_t>{1, 0}));
  const std::uint64_t bytes = store->spatialIndex()->rootImageLength();
  EXPECT_EQ(bytes, 64u * 4);
  // Root records: INSERT of a reference with both lanes, general TEXT, linework LINE.
  const std::byte* records = store->spatialIndex()->rootsView.records;
  std::vector<std::uint32_t> flags;
  for (int i = 0; i < 3; ++i) {
    std::uint32_t f = 0;
    // Copies the four bytes at offset 4 of each 64-byte record. memcpy is valid for raw bytes of
    // whatever alignment, where a cast pointer might not be.
    std::memcpy(&f, records + 64 * i + 4, 4);
    flags.push_back(f);
  }
  EXPECT_EQ(flags, (std::vector<std::uint32_t>{4 + 1 + 2 + 8, 1, 2}));
}

TEST(DwgSemanticStore, RaysMakeTheirRootsAndDefinitionsUnbounded) {
  auto ray = makeCadEntitySource();
  ray->kind = CadSourceKind::kRay;
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("WITH RAY"));
  DwgStagedEntity image;
  image.type = static_cast<std::uint8_t>(DwgStagedType::Image);
  image.firstPoint = {3, 4};
  image.paths = {{{0, 0}, {100, 0}, {100, 100}}};
  // The source kind outweighs the staged type: although this is an image with a path reaching 100,
  // 100, it is treated as a ray.
  image.source = ray;
  d.entities.push_back(stagedLine({0, 0}, {1, 1}));
  d.entities.push_back(image);
  // The vector already holds its own copy of the image, so changing the owner here affects the
  // second one alone.
  image.ownerDefinition = 0;
  d.entities.push_back(image);
  d.entities.push_back(stagedInsert(0, {10, 10}));
  const auto store = createStore(std::move(d));
  ASSERT_NE(store, nullptr);
  // A ray contributes only its base point to any box.
  EXPECT_EQ(store->entityBounds()[1], (Aabb2{3, 4, 3, 4}));
  EXPECT_EQ(store->definitionUnbounded(), (std::vector<std::uint8_t>{1}));
  // These are positions in roots(), not entity indexes. Entity 2 lies inside the block, so the
  // insert, entity 3, is root 2. It is unbounded because its definition is.
  EXPECT_EQ(store->unboundedRoots(), (std::vector<std::int32_t>{1, 2}));
  // The ray's base point 3, 4 moved by the insert's 10, 10.
  EXPECT_EQ(store->roots()[2].bounds, (Aabb2{13, 14, 13, 14}));
}

TEST(DwgSemanticStore, ReportsIndexingProgressEvery16384ModelSpaceEntities) {
  DwgStagingDocument d = stagingDocument();
  // One report is due after 16,384 entities, so this is the smallest drawing that gets one. The
  // points fill a grid of 128 by 128, and the integer division gives the row.
  for (int i = 0; i < 16384; ++i) {
    DwgStagedEntity point;
    point.type = static_cast<std::uint8_t>(DwgStagedType::Point);
    point.firstPoint = {static_cast<double>(i % 128), static_cast<double>(i / 128)};
    d.entities.push_back(point);
  }
  std::vector<ProgressCall> calls;
  std::vector<std::uint32_t> ids(1, 0);
  const auto store = DwgSemanticStore::create(
      std::move(d), std::move(ids), nullptr,
      [&](std::uint64_t done, std::uint64_t total, std::string_view phase) {
        calls.push_back({done, total, std::string(phase)});
      });
  ASSERT_NE(store, nullptr);
  // The first call comes from the indexing loop at its last entity, the second from the finished
  // store. Both have the same figures, so the phase is what tells them apart.
  EXPECT_EQ(calls, (std::vector<ProgressCall>{{16384, 16384, "semantic-index"},
                                              {16384, 16384, "semantic-ready"}}));
  EXPECT_EQ(store->roots().size(), 16384u);
  EXPECT_EQ(store->lineworkLeaves(), 16384u);
}

}  // namespace
}  // namespace kv
