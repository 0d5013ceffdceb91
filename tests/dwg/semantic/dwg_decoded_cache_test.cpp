// Tests of the decoded-entity cache: what each staged type decodes to, hits and misses, LRU
// eviction under the byte budget, and concurrent misses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "core/text/default_text_style.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::makeSemanticStore;
using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagingDocument;

// Returns an entity that has only its type set. The type is stored as a plain byte, hence the
// cast, and each test fills in just the fields its case depends on.
DwgStagedEntity staged(DwgStagedType type) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(type);
  return e;
}

// Decodes directly, without a store, so these tests see the decoded result apart from any caching.
// The 7 passed here comes back as the layerId of the decoded style.
std::shared_ptr<DwgSemanticStore::CachedEntity> decode(const DwgStagedEntity& entity) {
  const DwgStagingDocument document = stagingDocument();
  return decodeDwgStagedEntity(entity, document, {7});
}

// One loop of four corners that does not repeat its first point. It serves whole as fill paths,
// and its only loop serves as polyline vertices.
const std::vector<std::vector<Vec2>> kSquare = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};

TEST(DwgDecodedEntityCache, NothingToDrawIsAMissAndStoresNothing) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("B", "1"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  d.entities.push_back(stagedInsert(0, {0, 0}));
  d.entities.push_back(staged(DwgStagedType::Viewport));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  // Index 1 is the insert and 2 the viewport, 3 is the first index past the end, and 1000 is far
  // beyond it. All of them return null and count as a miss, and none leaves an entry behind.
  const std::uint64_t asked[] = {1, 2, 3, 1000};
  for (std::size_t i = 0; i < std::size(asked); ++i) {
    EXPECT_EQ(store->cachedEntity(asked[i]), nullptr) << asked[i];
    const DwgSemanticStoreStats stats = store->stats();
    EXPECT_EQ(stats.normalizedMisses, i + 1);
    EXPECT_EQ(stats.cachedEntities, 0u);
    EXPECT_EQ(stats.cachedBytes, 0u);
  }
}

TEST(DwgDecodedEntityCache, SecondRequestIsAHitOnTheSameObject) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {3, 4}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const auto first = store->cachedEntity(0);
  const auto second = store->cachedEntity(0);
  ASSERT_NE(first, nullptr);
  // Compares pointers, not contents: the hit hands out the stored object instead of decoding an
  // equal one.
  EXPECT_EQ(first, second);
  const DwgSemanticStoreStats stats = store->stats();
  EXPECT_EQ(stats.normalizedHits, 1u);
  EXPECT_EQ(stats.normalizedMisses, 1u);
  EXPECT_EQ(stats.cachedEntities, 1u);
  EXPECT_EQ(stats.cachedBytes, first->approxBytes);
  ASSERT_EQ(first->primitives.size(), 1u);
  EXPECT_EQ(first->primitives[0].kind, DwgPrimitiveKind::Segment);
  EXPECT_EQ(first->primitives[0].secondPoint, (Vec2{3, 4}));
}

TEST(DwgDecodedEntityCache, EntityAboveTheBudgetIsEvictedButStillReturned) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {3, 4}));
  d.entities.push_back(stagedLine({1, 0}, {3, 4}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  // Eight bytes are less than any decoded line takes, so the new entry is evicted within the same
  // call. The returned shared pointer keeps the object alive for the caller.
  DwgSemanticStoreTestPeer::setCacheBudget(*store, 8);
  const auto decoded = store->cachedEntity(0);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->primitives.size(), 1u);
  EXPECT_EQ(store->stats().cachedEntities, 0u);
  EXPECT_EQ(store->stats().cachedBytes, 0u);
  // Holding on to decoded matters here, since its address cannot be reused while it lives, and a
  // different pointer proves that a second object was made.
  EXPECT_NE(store->cachedEntity(0), decoded);  // decoded afresh: it was not kept
  EXPECT_EQ(store->stats().normalizedMisses, 2u);
}

// The budget has room for two lines of equal size. After 0 and 1 are loaded, touching 0 again
// leaves 1 as the oldest, so loading 2 pushes out 1 and keeps 0.
TEST(DwgDecodedEntityCache, LeastRecentlyUsedEntryGoesFirst) {
  DwgStagingDocument d = stagingDocument();
  for (int i = 0; i < 3; ++i)
    d.entities.push_back(stagedLine({0, 0}, {1.0 + i, 1}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::uint64_t oneEntity = store->cachedEntity(0)->approxBytes;
  DwgSemanticStoreTestPeer::setCacheBudget(*store, 2 * oneEntity);
  store->cachedEntity(1);
  store->cachedEntity(0);  // 1 is now the least recently used
  store->cachedEntity(2);
  EXPECT_EQ(store->stats().cachedEntities, 2u);
  // Taken after the setup, so the checks below count only their own requests.
  const std::uint64_t hits = store->stats().normalizedHits;
  store->cachedEntity(0);
  store->cachedEntity(2);
  EXPECT_EQ(store->stats().normalizedHits, hits + 2);
  // A miss, so the hit count stands still. It has to come last, because storing 1 again evicts
  // another entry.
  store->cachedEntity(1);
  EXPECT_EQ(store->stats().normalizedHits, hits + 2);
}

// Several threads may find the entry missing at once and decode it in parallel. The first object
// stored must win, and the other threads must return that one instead of their own copy, so all
// callers share a single object.
TEST(DwgDecodedEntityCache, ConcurrentMissesOfOneEntityEndWithOneStoredObject) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {3, 4}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  constexpr int kThreads = 8;
  // Sized before the threads start and written at one index per thread, so the slots need no lock.
  std::vector<std::shared_ptr<const DwgSemanticStore::CachedEntity>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { got[t] = store->cachedEntity(0); });
  // All threads must be joined before their results are read.
  for (std::thread& thread : threads)
    thread.join();
  const auto stored = store->cachedEntity(0);
  for (const auto& entity : got)
    EXPECT_EQ(entity, stored);
  EXPECT_EQ(store->stats().cachedEntities, 1u);
}

TEST(DwgEntityDecode, ArcsAndCirclesEndAboveTheirStart) {
  DwgStagedEntity arc = staged(DwgStagedType::Arc);
  arc.radius = 2.0;
  arc.startAngle = 5.5;
  // The end is below the start because the arc passes angle zero. Decoding adds a full turn,
  // making it 0.5 + 6.28 = 6.78, so code that uses the primitive can count on an end above the
  // start.
  arc.endAngle = 0.5;
  const auto decodedArc = decode(arc);
  ASSERT_NE(decodedArc, nullptr);
  EXPECT_EQ(decodedArc->primitives[0].kind, DwgPrimitiveKind::Arc);
  EXPECT_DOUBLE_EQ(decodedArc->primitives[0].startAngle, 5.5);
  EXPECT_DOUBLE_EQ(decodedArc->primitives[0].endAngle, 0.5 + 2.0 * std::numbers::pi);
  EXPECT_FALSE(decodedArc->primitives[0].closed);

  DwgStagedEntity circle = staged(DwgStagedType::Circle);
  circle.radius = 1.0;
  const auto decodedCircle = decode(circle);
  ASSERT_NE(decodedCircle, nullptr);
  // A circle becomes a full turn starting at 0. The closed flag is what sets it apart from an open
  // arc.
  EXPECT_EQ(decodedCircle->primitives[0].startAngle, 0.0);
  EXPECT_DOUBLE_EQ(decodedCircle->primitives[0].endAngle, 2.0 * std::numbers::pi);
  EXPECT_TRUE(decodedCircle->primitives[0].closed);
}

TEST(DwgEntityDecode, PolylinesNeedTwoPointsAndClosedOnesDoNotRepeatTheirStart) {
  DwgStagedEntity single = staged(DwgStagedType::Polyline);
  single.vertices = {{1, 1}};
  single.bulges = {0};
  // A single point gives no line to draw, so decoding returns null instead of an empty primitive.
  EXPECT_EQ(decode(single), nullptr);

  DwgStagedEntity square = staged(DwgStagedType::Polyline);
  square.vertices = kSquare[0];
  square.bulges.assign(4, 0.0);
  square.closed = true;
  const auto decoded = decode(square);
  ASSERT_NE(decoded, nullptr);
  // The square keeps its four points, and the flag alone stands for the closing edge. Its lane is
  // 1, while the hatch fill in the next test has lane 0.
  EXPECT_EQ(decoded->primitives[0].points, kSquare[0]);
  EXPECT_TRUE(decoded->primitives[0].closed);
  EXPECT_EQ(decoded->primitives[0].lane, 1);
}

TEST(DwgEntityDecode, HatchesFillTheirLoopsWithSolidOrGeneratedPatternLines) {
  DwgStagedEntity solid = staged(DwgStagedType::Hatch);
  solid.solid = true;
  solid.paths = kSquare;
  // The second and third points are the hatch's x and y axes and the first is its origin. These
  // unit axes leave the loops unrotated, so only the origin can move them.
  solid.secondPoint = {1, 0};
  solid.thirdPoint = {0, 1};
  const auto decodedSolid = decode(solid);
  ASSERT_NE(decodedSolid, nullptr);
  const DwgSemanticPrimitive& fill = decodedSolid->primitives[0];
  EXPECT_EQ(fill.kind, DwgPrimitiveKind::Fill);
  EXPECT_EQ(fill.material.kind, 1);
  EXPECT_TRUE(fill.material.patternLines.empty());
  EXPECT_EQ(fill.lane, 0);
  EXPECT_NE(fill.style.flags & 0x4000, 0);

  DwgStagedEntity pattern = solid;
  pattern.solid = false;
  pattern.firstPoint = {10, 0};  // the loops are in the hatch's own axes
  // Staged angles are in radians and the material's are in degrees, so pi / 4 is expected as 45.
  pattern.patternAngle = std::numbers::pi / 4;
  pattern.patternLines = {{std::numbers::pi / 4, {0, 0}, {-0.5, 0.5}, {}}};
  const auto decodedPattern = decode(pattern);
  ASSERT_NE(decodedPattern, nullptr);
  const SurfaceMaterial& material = decodedPattern->primitives[0].material;
  EXPECT_EQ(material.kind, 4);
  EXPECT_EQ(material.patternLines.size(), 1u);
  EXPECT_NEAR(material.patternAngle, 45.0, 1e-12);
  // The loop corner (0, 0) lands on (10, 0) once the origin is added.
  EXPECT_EQ(decodedPattern->primitives[0].fillLoops[0][0], (Vec2{10, 0}));

  // Pattern lines alone are not enough: without a loop to fill, the hatch decodes to nothing.
  DwgStagedEntity empty = pattern;
  empty.paths.clear();
  EXPECT_EQ(decode(empty), nullptr);
}

TEST(DwgEntityDecode, FillsTakeTheirMaterialKindFromTheType) {
  DwgStagedEntity hidden = staged(DwgStagedType::Wipeout);
  hidden.paths = kSquare;
  DwgStagedEntity shown = hidden;
  shown.frameShown = true;
  DwgStagedEntity solid = staged(DwgStagedType::Solid);
  solid.paths = kSquare;
  // The two wipeouts share one staged type and differ only in frameShown, which selects the
  // material kind and also sets the first parameter to 0 or 1.
  const struct {
    DwgStagedEntity entity;
    std::uint8_t kind;
    double firstParameter;
  } cases[] = {{hidden, kMaterialHiddenWipeout, 0.0},
               {shown, kMaterialVisibleWipeout, 1.0},
               {solid, kMaterialSolidShape, 1.0}};
  for (const auto& c : cases) {
    const auto decoded = decode(c.entity);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->primitives[0].material.kind, c.kind);
    EXPECT_EQ(decoded->primitives[0].material.params[0], c.firstParameter);
  }
}

TEST(DwgEntityDecode, LinetypeScaleThatIsNotPositiveOrFiniteDecodesAsOne) {
  // The last value is positive but so close to zero that it is treated like zero. A scale of this
  // kind must not reach the style, so 1 takes its place.
  const double scales[] = {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), 1e-13};
  for (const double scale : scales) {
    DwgStagedEntity line = stagedLine({0, 0}, {1, 0});
    line.linetypeScale = scale;
    EXPECT_EQ(decode(line)->primitives[0].style.linetypeScale, 1.0f) << scale;
  }
  DwgStagedEntity line = stagedLine({0, 0}, {1, 0});
  line.linetypeScale = 2.5;
  line.colourByLayer = false;
  line.colour = 0x123456;
  const EntityStyle style = decode(line)->primitives[0].style;
  EXPECT_EQ(style.linetypeScale, 2.5f);
  EXPECT_EQ(style.color, 0x123456u);
  EXPECT_EQ(style.layerId, 7);
  // Turning off colourByLayer makes the entity's own colour count and removes the matching flag,
  // so the by-layer flag for the linetype is the only one left.
  EXPECT_EQ(style.flags, kStyleLinetypeByLayer);
}

TEST(DwgEntityDecode, DimensionWithoutFontUsesTheShippedUnicodeFont) {
  DwgStagedEntity dimension = staged(DwgStagedType::Dimension);
  // No font is set on this dimension, which makes the decoder fall back to its default. The label
  // is the measured distance between the first two points, 10, written with two decimals.
  dimension.dimensionKind = 1;
  dimension.firstPoint = {0, 0};
  dimension.secondPoint = {10, 0};
  dimension.thirdPoint = {5, 2};
  dimension.dimension.textHeight = 2.5;
  const auto decoded = decode(dimension);
  ASSERT_NE(decoded, nullptr);
  // The label comes after the lines, so it is the last primitive while a segment is the first.
  const DwgSemanticPrimitive& text = decoded->primitives.back();
  ASSERT_EQ(text.kind, DwgPrimitiveKind::Text);
  EXPECT_EQ(text.fontReference, kDefaultUnicodeTextStyle);
  EXPECT_EQ(text.text, "10.00");
  EXPECT_EQ(decoded->primitives.front().kind, DwgPrimitiveKind::Segment);
}

}  // namespace
}  // namespace kv
