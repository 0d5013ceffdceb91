// Reads by id, text and material edits, id lists and the per-revision entity bounds.
#include "core/store/geometry_store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/cad_source/cad_entity_source.h"
#include "core/dimension/dimension_geometry.h"
#include "core/store/revision_stamp.h"
#include "core/text/text_block_lines.h"
#include "platform/compute/worker_pool.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;

std::uint64_t addLine(GeometryStore& store, Vec2 a, Vec2 b, const EntityStyle& style = {}) {
  return store.addLine(a, b, style);
}

// The record starts as a short line near (100, 100), away from the base the tests pass, and the
// ray source is attached afterwards. A box of 100 to 101 would therefore show that the source had
// not been taken into account.
std::uint64_t addRayOverFarLine(GeometryStore& store, Vec2 base, Vec2 direction) {
  const std::uint64_t id = addLine(store, {100, 100}, {101, 100});
  store.setCadSource(
      id, test::rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
  return id;
}

// The defaults describe a plain single-line text with no box width. The spacing of 1.2 counts as
// soon as the text has a second line: at height 10, two lines stand 10 + 10 * 1.2 = 22 high.
std::uint64_t addText(GeometryStore& store, Vec2 at, std::string text, double height,
                      double rotation = 0.0, std::uint8_t isMText = 0, double boxWidth = 0.0,
                      double lineSpacing = 1.2) {
  return store.addText(at, std::move(text), height, rotation, {}, "", isMText, boxWidth,
                       lineSpacing);
}

// One loop, counter-clockwise from its lower left corner and without repeating the first point. It
// comes wrapped in an outer list so that it can be handed to addSurface as it is.
std::vector<std::vector<Vec2>> square(double size, Vec2 at = {}) {
  return {{at, at + Vec2{size, 0}, at + Vec2{size, size}, at + Vec2{0, size}}};
}

TEST(GeometryStoreQuery, KindsAndLookupsOfLiveAndErasedIds) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 0});
  Vec2 at{2, 3};
  const std::uint64_t point = store.addPoint(at, {});
  const std::uint64_t text = addText(store, {}, "a", 1);
  // The kinds are pinned as plain numbers here, so a changed numbering shows up at once. Zero is
  // the answer for an id that has no entity.
  EXPECT_EQ(store.entityKind(line), 1);
  EXPECT_EQ(store.entityKind(point), 6);
  EXPECT_EQ(store.entityKind(text), 8);
  EXPECT_EQ(store.entityKind(0), 0);
  EXPECT_FALSE(store.containsEntity(0));
  ASSERT_TRUE(store.findPoint(point));
  EXPECT_EQ(store.findPoint(point)->position, (Vec2{2, 3}));
  // The wrong kind is as absent as an unknown id.
  EXPECT_FALSE(store.findLine(point));
  EXPECT_EQ(store.textRecord(line), nullptr);
  EXPECT_EQ(store.pathRecord(line), nullptr);
  EXPECT_FALSE(store.findDimension(line));

  ASSERT_TRUE(store.eraseEntity(point));
  EXPECT_EQ(store.entityKind(point), 0);
  EXPECT_FALSE(store.containsEntity(point));
  EXPECT_FALSE(store.findPoint(point));
  // The two style lookups differ for an erased id: one returns null, the other falls back to a
  // default EntityStyle. A caller of the second cannot tell an absent entity from one with the
  // default style.
  EXPECT_EQ(store.entityStyle(point), nullptr);
  EXPECT_EQ(store.entityStyleOrDefault(point), EntityStyle{});
}

TEST(GeometryStoreQuery, RecordIndexOutsideItsArenaIsAbsent) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 0});
  // The id map entry is bent to slot 7 while the store holds a single line. Lookups have to check
  // the index against the record arena before reading; here they answer with an empty result, a
  // null style and an invalid box.
  store.entityIndex[line].index = 7;
  EXPECT_FALSE(store.findLine(line));
  EXPECT_EQ(store.entityStyle(line), nullptr);
  EXPECT_FALSE(store.entityBounds(line).isValid());
}

TEST(GeometryStoreQuery, SettingTheSameTextKeepsTheRevision) {
  GeometryStore store;
  const std::uint64_t text = addText(store, {}, "abc", 1);
  // Both values are taken after the add, which moves them too. The revision is compared for being
  // equal or different, while changeCount has to rise by exactly one per edit.
  const std::uint64_t stamp = store.revision;
  const std::uint64_t changes = store.changeCount;
  // Setting an equal text is a success, not a refusal, yet it leaves revision and count alone, so
  // whatever is cached for that revision stays valid.
  EXPECT_TRUE(store.setTextString(text, "abc"));
  EXPECT_EQ(store.revision, stamp);
  EXPECT_EQ(store.changeCount, changes);
  EXPECT_TRUE(store.setTextString(text, "xyz"));
  EXPECT_NE(store.revision, stamp);
  EXPECT_EQ(store.changeCount, changes + 1);
  EXPECT_EQ(store.findText(text)->text, "xyz");
  ASSERT_TRUE(store.eraseEntity(text));
  // False means that the id does not name a live text: first an erased one, then a line. It does
  // not mean that nothing had to change.
  EXPECT_FALSE(store.setTextString(text, "xyz"));
  EXPECT_FALSE(store.setTextString(addLine(store, {}, {1, 1}), "xyz"));
}

TEST(GeometryStoreQuery, PathPointsAndBrokenRanges) {
  GeometryStore store;
  const std::vector<Vec2> points = {{0, 0}, {1, 0}, {1, 1}};
  const std::uint64_t path = store.addPath(points, false, EntityKind::kCurve, {});
  EXPECT_EQ(store.copyPathPoints(path), points);
  EXPECT_EQ(store.findPath(path)->kind, EntityKind::kCurve);
  // The path owns three points and nothing follows them in the arena, so a count of 4 runs past
  // its end. The answer is then empty rather than cut back to the three points that exist.
  store.paths[0].pointCount = 4;
  EXPECT_TRUE(store.pathPoints(path).empty());
  EXPECT_TRUE(store.copyPathPoints(path).empty());
}

TEST(GeometryStoreQuery, SurfaceLoopsAreAllOrNothing) {
  GeometryStore store;
  std::vector<std::vector<Vec2>> loops = square(4);
  // The second loop is a unit square inside the first, which gives the surface loops 0 and 1.
  // Asking for loop 2 is the first index out of range and yields an empty span.
  loops.push_back(square(1, {1, 1})[0]);
  const std::uint64_t surface = store.addSurface(loops, {}, {});
  EXPECT_EQ(store.surfaceLoopCount(surface), 2u);
  EXPECT_EQ(store.surfaceLoopPoints(surface, 1).size(), 4u);
  EXPECT_TRUE(store.surfaceLoopPoints(surface, 2).empty());
  EXPECT_EQ(store.surfaceLoops(surface), loops);
  // One empty loop empties the whole answer.
  store.loopArena[store.surfaces[0].loopOffset + 1].pointCount = 0;
  EXPECT_TRUE(store.surfaceLoops(surface).empty());
  // A loop range outside the loop arena gives no loops at all.
  store.surfaces[0].loopCount = 3;
  // The loop arena holds two loops, so a count of 3 reaches past its end. The surface then reports
  // 0 loops, not the 2 that could still be read.
  EXPECT_EQ(store.surfaceLoopCount(surface), 0u);
}

TEST(GeometryStoreQuery, SurfaceMaterialIsReplacedWithoutTellingTheIndex) {
  GeometryStore store;
  const std::uint64_t surface = store.addSurface(square(1), {}, {});
  SurfaceMaterial material;
  material.kind = kMaterialSolidFill;
  material.color = 0x123456;
  const std::uint64_t stamp = store.revision;
  const std::uint64_t changes = store.changeCount;
  // The list is copied, not referenced, because the comparison below needs its state from before
  // the hatch edit.
  const std::vector<std::uint64_t> noted = store.changedIds;
  ASSERT_TRUE(store.setSurfaceHatch(surface, material));
  EXPECT_NE(store.revision, stamp);
  EXPECT_EQ(store.changeCount, changes + 1);
  // A new material moves the revision and the count but does not note the id as changed: the
  // outline, and with it the box, is the same as before.
  EXPECT_EQ(store.changedIds, noted);
  EXPECT_EQ(store.surfaceHatch(surface)->color, 0x123456u);
  EXPECT_EQ(store.findSurfaceHatch(surface)->kind, kMaterialSolidFill);
  // Both refusals have the same cause, an id without a surface: the first belongs to a line, the
  // second was not handed out.
  EXPECT_FALSE(store.setSurfaceHatch(addLine(store, {}, {1, 0}), material));
  EXPECT_FALSE(store.findSurfaceHatch(999));
}

TEST(GeometryStoreIds, SortedIdsFollowAddsErasesAndRemaps) {
  GeometryStore store;
  // The kinds alternate so that ids of one kind are not neighbours. Polyline b and curve d share
  // the path records and are told apart by their kind field alone, as the queries for kinds 2 and
  // 3 check.
  const std::uint64_t a = addLine(store, {}, {1, 0});
  const std::uint64_t b =
      store.addPath(std::vector<Vec2>{{0, 0}, {1, 1}}, false, EntityKind::kPolyline, {});
  const std::uint64_t c = addLine(store, {}, {2, 0});
  const std::uint64_t d =
      store.addPath(std::vector<Vec2>{{0, 0}, {1, 1}}, false, EntityKind::kCurve, {});
  auto ids = store.entityIds();
  EXPECT_EQ(std::vector<std::uint64_t>(ids.begin(), ids.end()),
            (std::vector<std::uint64_t>{a, b, c, d}));
  EXPECT_EQ(store.entityIdsOfKind(1), (std::vector<std::uint64_t>{a, c}));
  EXPECT_EQ(store.entityIdsOfKind(2), (std::vector<std::uint64_t>{b}));
  EXPECT_EQ(store.entityIdsOfKind(3), (std::vector<std::uint64_t>{d}));
  EXPECT_TRUE(store.entityIdsOfKind(4).empty());
  EXPECT_TRUE(store.entityIdsOfKind(0).empty());

  ASSERT_TRUE(store.eraseEntity(c));
  // The list is asked for again after the erase, since the earlier answer describes the store as
  // it was before.
  ids = store.entityIds();
  EXPECT_EQ(std::vector<std::uint64_t>(ids.begin(), ids.end()),
            (std::vector<std::uint64_t>{a, b, d}));
  // After a remap the storage order is no longer id order; the answer stays ascending.
  const std::uint64_t e = addLine(store, {}, {3, 0});
  ASSERT_TRUE(store.remapEntityId(a, 100));
  // Among the line records the renamed one still comes before e, while e is the smaller id.
  // Walking the records in order would give 100 first.
  EXPECT_EQ(store.entityIdsOfKind(1), (std::vector<std::uint64_t>{e, 100}));
  EXPECT_TRUE(store.entityIdsOfKind(4).empty());
}

// The id map's keys in ascending order: what the id list must hold whatever the records say.
std::vector<std::uint64_t> mapKeys(const GeometryStore& store) {
  std::vector<std::uint64_t> keys;
  for (const auto& [id, ref] : store.entityIndex)
    keys.push_back(id);
  // Sorted here so that the reference does not lean on the order in which the map happens to be
  // walked.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// One entity of every record kind, 70 rounds of them, so that the ids cross several 64-bit
// words; every third entity is erased.
GeometryStore everyKindStore() {
  GeometryStore store;
  std::vector<std::uint64_t> added;
  // Six entities a round make 420 ids, which fill more than six words of 64 bits.
  for (int round = 0; round < 70; ++round) {
    const double x = round;
    Vec2 point{x, 1};
    Vec2 p1{x, 0};
    Vec2 p2{x + 1, 0};
    Vec2 p3{x, 2};
    added.push_back(addLine(store, {x, 0}, {x, 1}));
    added.push_back(
        store.addPath(std::vector<Vec2>{{x, 0}, {x, 3}}, false, EntityKind::kPolyline, {}));
    added.push_back(store.addPoint(point, {}));
    added.push_back(store.addDimension(p1, p2, p3, {}, 1, 0.0, "Standard", "", {}));
    added.push_back(addText(store, {x, 4}, "T", 1.0));
    added.push_back(store.addSurface(square(1, {x, 5}), {}, {}));
  }
  // With six entities a round, a step of three hits positions 0 and 3 of each round. The lines and
  // dimensions go; the polylines, points, texts and surfaces stay. That is 140 erased and 280
  // left.
  for (std::size_t i = 0; i < added.size(); i += 3)
    EXPECT_TRUE(store.eraseEntity(added[i]));
  return store;
}

TEST(GeometryStoreIds, SortedIdsOfEveryKindDenseSparseOrOutOfStep) {
  struct Case {
    const char* name;
    void (*change)(GeometryStore&);
  };
  const Case cases[] = {
      {"dense, as added and erased", [](GeometryStore&) {}},
      // Ids spread far apart are sorted rather than marked; near ones land in other words.
      {"remapped far and near",
       [](GeometryStore& store) {
         // The remapped ids must be alive and the new ones free. Counting from 1, ids 2, 3 and 5
         // are the first round's polyline, point and text, which survive the erase. Id 64 has
         // index 63, a multiple of 3, so it was erased and can be taken again; 500 lies beyond the
         // 420 ids in use.
         ASSERT_TRUE(store.remapEntityId(2, 1'000'000'000'000));
         ASSERT_TRUE(store.remapEntityId(3, 64));
         ASSERT_TRUE(store.remapEntityId(5, 500));
       }},
      {"remapped to the words' edges",
       [](GeometryStore& store) {
         // The edge lies at 16 * 64 = 1024: 1023 is the last number below it and 1024 the first
         // one of the next word, while 1000 falls in the middle of the word before.
         ASSERT_TRUE(store.remapEntityId(2, 1000));
         ASSERT_TRUE(store.remapEntityId(3, 1023));
         ASSERT_TRUE(store.remapEntityId(5, 1024));
       }},
      // A live record the map does not know is no entity.
      {"a record outside the map",
       [](GeometryStore& store) {
         LineRecord stray;
         stray.id = 9999;
         stray.alive = 1;
         store.lines.push_back(stray);
         store.idsDirty = 1;  // added past the store, which would have marked it
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case, since the changes rename ids and would otherwise add up.
    GeometryStore store = everyKindStore();
    c.change(store);
    const std::span<const std::uint64_t> ids = store.entityIds();
    EXPECT_EQ(std::vector<std::uint64_t>(ids.begin(), ids.end()), mapKeys(store));
    // Remaps rename without adding and the stray record does not count, so 420 - 140 = 280 holds
    // for every case. The fixed number also catches a mistake that the list and the map keys have
    // in common.
    EXPECT_EQ(ids.size(), 280u);
  }
}

TEST(GeometryStoreBounds, BoxesByKind) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {3, -1}, {1, 2});
  Vec2 at{5, 6};
  const std::uint64_t point = store.addPoint(at, {});
  const std::uint64_t surface = store.addSurface(square(2, {1, 1}), {}, {});
  const std::uint64_t ray = addRayOverFarLine(store, {1e6, 1e6}, {1, 0});
  // The line runs from (3, -1) to (1, 2), so neither end is a corner of the box: minimum and
  // maximum are taken for each axis on its own.
  EXPECT_EQ(store.entityBounds(line), (Aabb2{1, -1, 3, 2}));
  EXPECT_EQ(store.entityBounds(point), (Aabb2{5, 6, 5, 6}));
  EXPECT_EQ(store.entityBounds(surface), (Aabb2{1, 1, 3, 3}));
  // A ray has no end, so its box is a fixed huge one that does not depend on the base at 1e6 or on
  // the direction.
  EXPECT_EQ(store.entityBounds(ray), (Aabb2{-1e15, -1e15, 1e15, 1e15}));
  // An unknown id gives the inverted infinite box, which isValid rejects, and leaves no entry in
  // the cache.
  EXPECT_EQ(store.entityBounds(999), (Aabb2{kInf, kInf, -kInf, -kInf}));
  EXPECT_FALSE(store.boundsCache.contains(999));
}

// Every kind at once, many times over so that the work is split: the boxes and the cache left
// behind are entityBounds' own, on a pool and on the caller alone.
TEST(GeometryStoreBounds, BoxesOfManyIdsAreEntityBoundsOwn) {
  GeometryStore store;
  std::vector<std::uint64_t> ids;
  // Five entities a pass make 20,000 ids. The coordinates change with i, so a box stored under the
  // wrong id would not match.
  for (int i = 0; i < 4'000; ++i) {
    const double x = i;
    ids.push_back(addLine(store, {x, -1}, {x + 1, 2}));
    Vec2 at{x, 6};
    ids.push_back(store.addPoint(at, {}));
    ids.push_back(store.addSurface(square(2, {x, 1}), {}, {}));
    ids.push_back(addText(store, {x, -x}, "ab\ncd", 2));
    const std::vector<Vec2> points{{x, 0}, {x + 3, 4}, {x - 1, 9}};
    ids.push_back(store.addPath(points, false, EntityKind::kCurve, {}));
  }
  // The two special answers go through the split work as well: the huge box of a ray and the
  // invalid box of an id without an entity.
  ids.push_back(addRayOverFarLine(store, {1e6, 1e6}, {1, 0}));
  ids.push_back(999'999'999);
  // Some boxes are cached already; the rest are worked out.
  for (std::size_t i = 0; i < ids.size(); i += 7)
    store.entityBounds(ids[i]);

  // The copy takes along the boxes cached so far. A step of seven over a pattern of five kinds
  // comes round to each kind in turn, so both stores start with a mixed, partly filled cache.
  GeometryStore alone = store;
  std::vector<Aabb2> expected;
  for (const std::uint64_t id : ids)
    expected.push_back(alone.entityBounds(id));

  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    // Each worker count starts from its own copy of the half-filled store. Otherwise the second
    // run would find the boxes the first one had cached and measure nothing.
    GeometryStore measured = store;
    platform::WorkerPool pool(workers);
    EXPECT_EQ(measured.entityBoundsOf(ids, pool), expected);
    // Comparing the whole cache also covers what must not be in it, such as an entry for the
    // unknown id.
    EXPECT_EQ(measured.boundsCache, alone.boundsCache);
  }
}

TEST(GeometryStoreBounds, TextBlocks) {
  GeometryStore store;
  struct Case {
    const char* name;
    std::uint64_t id;
    Aabb2 box;
  };
  // The width is the longest line's character count times kTextCharacterWidth times the height,
  // and each further line adds height times spacing. "ab\nc" at height 10 gives 2 * 10 = 20 widths
  // and 10 + 12 = 22. A plain text grows upwards from its position, an MTEXT downwards, so a
  // quarter turn sends the first to negative x and the second to positive x. The wrapped case has
  // 11 characters for a box of 10 and so breaks into two lines.
  const Case cases[] = {
      {"two lines", addText(store, {}, "ab\nc", 10), {0, 0, kTextCharacterWidth * 20, 22}},
      // A two-byte character counts once.
      {"utf-8",
       addText(store, {1, 1}, "\xC3\xA9x", 1, 0, 0, 0, 1),
       {1, 1, 1 + kTextCharacterWidth * 2, 2}},
      // An MTEXT hangs from its insertion point.
      {"mtext width", addText(store, {}, "abc", 2, 0, 1, 7), {0, -2, 7, 0}},
      // An MTEXT's block is that of its text as shown: codes resolved, paragraphs wrapped.
      {"mtext codes and paragraphs",
       addText(store, {}, "{\\fArial|b1;ab}\\Pc", 1, 0, 1, 0, 1),
       {0, -2, kTextCharacterWidth * 2, 0}},
      {"mtext wrapped in its box",
       addText(store, {}, "aaaa bbbbbb", 1, 0, 1, 10 * kTextCharacterWidth, 1),
       {0, -2, 10 * kTextCharacterWidth, 0}},
      // The line toggles draw nothing and "%%%" one character.
      {"percent codes",
       addText(store, {}, "%%uab%%U%%%", 1, 0, 0, 0, 1),
       {0, 0, kTextCharacterWidth * 3, 1}},
      {"rotated",
       addText(store, {}, "a", 1, std::numbers::pi / 2, 0, 0, 1),
       {-1, 0, 0, kTextCharacterWidth}},
      {"rotated mtext",
       addText(store, {}, "a", 1, std::numbers::pi / 2, 1, 0, 1),
       {0, 0, 1, kTextCharacterWidth}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Aabb2 box = store.entityBounds(c.id);
    // A tolerance is needed for the turned texts, because the cosine of pi / 2 in floating point
    // is not exactly zero.
    EXPECT_NEAR(box.minX, c.box.minX, 1e-12);
    EXPECT_NEAR(box.minY, c.box.minY, 1e-12);
    EXPECT_NEAR(box.maxX, c.box.maxX, 1e-12);
    EXPECT_NEAR(box.maxY, c.box.maxY, 1e-12);
  }
}

TEST(GeometryStoreBounds, PolylineWidthsGrowOnlyPolylines) {
  GeometryStore store;
  const std::vector<PolylineVertex> wide = {{{0, 0}, 0, 0.5, 0.25}, {{10, 0}, 0, 0.1, 0}};
  const std::uint64_t polyline = store.addPolyline(wide, false, {});
  // The box grows by 1 on all sides, twice the largest width of 0.5. That one amount is used for
  // the whole path, also around (10, 0), where the widths are at most 0.1.
  EXPECT_EQ(store.entityBounds(polyline), (Aabb2{-1, -1, 11, 1}));
  const std::uint64_t curve = store.addPolyline(wide, false, {});
  // The kind is held both in the path record and in the id map, so both are changed to keep them
  // in step. The widths stay in the vertices and no longer affect the box.
  store.paths.back().kind = EntityKind::kCurve;
  store.entityIndex[curve].kind = EntityKind::kCurve;
  EXPECT_EQ(store.entityBounds(curve), (Aabb2{0, 0, 10, 0}));
}

TEST(GeometryStoreBounds, SplineControlPointsAreIncluded) {
  GeometryStore store;
  NurbsCurveData spline;
  spline.degree = 2;
  spline.controlPoints = {{0, 0}, {5, 10}, {10, 0}};
  spline.knots = {0, 0, 0, 1, 1, 1};
  spline.weights = {1, 1, 1};
  const std::uint64_t id = store.addNativeSpline(spline, {});
  const Aabb2 box = store.entityBounds(id);
  // The curve itself peaks at y = 5, halfway to the middle control point. A maximum of 10
  // therefore shows that the control points were measured, not just the drawn points.
  EXPECT_EQ(box.maxY, 10.0);
  EXPECT_EQ(box.minX, 0.0);
  EXPECT_EQ(box.maxX, 10.0);
}

TEST(GeometryStoreBounds, DimensionBoxComesFromItsGeometry) {
  GeometryStore store;
  Vec2 p1{0, 0}, p2{100, 0}, p3{50, 20};
  const std::uint64_t dim = store.addDimension(p1, p2, p3, {}, 1, 0.0, "Standard", "", {});
  const DimensionRecord record = *store.findDimension(dim);
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
  ASSERT_TRUE(geometry);
  // The expected box is built from both ends of every segment plus the text anchor. It follows the
  // dimension geometry and needs no fixed numbers here.
  Aabb2 expected;
  for (const auto& [from, to] : geometry->segments) {
    expected.expand(from);
    expected.expand(to);
  }
  expected.expand(geometry->textAnchor);
  EXPECT_EQ(store.entityBounds(dim), expected);
  // The anchor lies above the dimension line, beyond p3.
  EXPECT_GT(store.entityBounds(dim).maxY, 20.0);

  // A diameter without length has no geometry: the box of its three points.
  Vec2 q1{1, 1}, q2{1, 1}, q3{-4, 7};
  const std::uint64_t flat = store.addDimension(q1, q2, q3, {}, 3, 0.0, "Standard", "", {});
  // The points are (1, 1) twice and (-4, 7), which gives x from -4 to 1 and y from 1 to 7.
  EXPECT_EQ(store.entityBounds(flat), (Aabb2{-4, 1, 1, 7}));
}

TEST(GeometryStoreBounds, CacheIsDroppedWhenTheRevisionMoves) {
  GeometryStore store;
  // A polyline is used because lines and points bypass the cache and would show nothing here.
  const std::vector<PolylineVertex> vertices{
      {{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}};
  const std::uint64_t path = store.addPolyline(vertices, false, {});
  EXPECT_EQ(store.entityBounds(path), (Aabb2{0, 0, 1, 1}));
  EXPECT_TRUE(store.boundsCache.contains(path));
  // A planted value is served while the revision holds, which proves the cache is read.
  store.boundsCache[path] = Aabb2{7, 7, 8, 8};
  EXPECT_EQ(store.entityBounds(path), (Aabb2{7, 7, 8, 8}));
  // The move takes a new revision, so the planted box no longer counts. The next call measures
  // again and finds 0 to 1 shifted by 2.
  ASSERT_TRUE(store.transformEntity(path, Matrix3::translation({2, 0})));
  EXPECT_EQ(store.entityBounds(path), (Aabb2{2, 0, 3, 1}));
  // The cache is brought up to the new revision by the entityBounds call above, so this check has
  // to come after it.
  EXPECT_EQ(store.boundsCacheRevision, store.revision);
}

// Lines and points are measured each time: they never fill the cache.
TEST(GeometryStoreBounds, LinesAndPointsAreMeasuredWithoutTheCache) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 1});
  Vec2 at{4, 5};
  const std::uint64_t point = store.addPoint(at, {});
  EXPECT_EQ(store.entityBounds(line), (Aabb2{0, 0, 1, 1}));
  EXPECT_EQ(store.entityBounds(point), (Aabb2{4, 5, 4, 5}));
  EXPECT_TRUE(store.boundsCache.empty());
  // With no cached box that could go stale, the moved line is right on the next call.
  ASSERT_TRUE(store.transformEntity(line, Matrix3::translation({2, 0})));
  EXPECT_EQ(store.entityBounds(line), (Aabb2{2, 0, 3, 1}));
}

TEST(GeometryStoreBounds, ComputedBoundsLeaveTheCacheAlone) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 1});
  const std::uint64_t text = addText(store, {}, "ab\nc", 10);
  EXPECT_EQ(store.computeEntityBounds(line), (Aabb2{0, 0, 1, 1}));
  // The cached way and the direct way have to agree. Of the two, entityBounds is the one that
  // leaves an entry for the text behind.
  EXPECT_EQ(store.computeEntityBounds(text), store.entityBounds(text));
  EXPECT_FALSE(store.computeEntityBounds(999).isValid());
  EXPECT_FALSE(store.boundsCache.contains(line));
  // Nor is a planted value read.
  store.boundsCache[text] = Aabb2{7, 7, 8, 8};
  EXPECT_NE(store.computeEntityBounds(text), (Aabb2{7, 7, 8, 8}));
}

TEST(GeometryStoreTraits, KindStyleAndWipeoutFollowTheRecords) {
  GeometryStore store;
  EntityStyle hidden;
  hidden.layerId = 4;
  hidden.flags = kStyleNotShownAlone;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 0}, hidden);
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialHiddenWipeout;
  const std::uint64_t surface = store.addSurface(square(2), {}, wipeout);
  const std::uint64_t text = addText(store, {}, "a", 1);
  const std::uint64_t erased = addLine(store, {0, 0}, {2, 0});
  ASSERT_TRUE(store.eraseEntity(erased));

  GeometryStore::EntityTraits t = store.entityTraits(line);
  EXPECT_EQ(t.kind, EntityKind::kLine);
  EXPECT_EQ(t.layerId, 4);
  EXPECT_EQ(t.styleFlags, kStyleNotShownAlone);
  EXPECT_EQ(t.hiddenWipeout, 0);
  t = store.entityTraits(surface);
  EXPECT_EQ(t.kind, EntityKind::kSurface);
  EXPECT_EQ(t.hiddenWipeout, 1);
  EXPECT_EQ(store.entityTraits(text).kind, EntityKind::kText);
  // Id 0, an erased id and one not handed out are all answered alike, with the absent kind instead
  // of an error.
  for (const std::uint64_t absent : {std::uint64_t{0}, erased, std::uint64_t{999}})
    EXPECT_EQ(store.entityTraits(absent).kind, EntityKind::kAbsent);

  // A style edit moves the revision, and the table follows it.
  EntityStyle moved = hidden;
  moved.layerId = 9;
  moved.flags = 0;
  ASSERT_TRUE(store.setEntityStyle(line, moved));
  EXPECT_EQ(store.entityTraits(line).layerId, 9);
  EXPECT_EQ(store.entityTraits(line).styleFlags, 0);
  SurfaceMaterial plain;
  // The default material is no wipeout, so the flag has to fall back to 0. The hatch edit moves
  // the revision, and the traits are read anew.
  ASSERT_TRUE(store.setSurfaceHatch(surface, plain));
  EXPECT_EQ(store.entityTraits(surface).hiddenWipeout, 0);
  // An id map entry whose record lies outside its arena has no traits.
  store.entityIndex[text].index = 77;
  // Writing to the id map directly does not move the revision. Without a new stamp the traits
  // gathered for the old revision would still answer for the text.
  store.revision = takeRevisionStamp();
  EXPECT_EQ(store.entityTraits(text).kind, EntityKind::kAbsent);
}

// Ids spread far beyond the live count get no table; the answers are the same.
TEST(GeometryStoreTraits, SparseIdsAreReadThroughTheIdMap) {
  GeometryStore store;
  EntityStyle style;
  style.layerId = 3;
  const std::uint64_t near = addLine(store, {0, 0}, {1, 0}, style);
  const std::uint64_t far = addLine(store, {0, 0}, {2, 0});
  // A table indexed by id would need more than 2^40 slots for two entities.
  ASSERT_TRUE(store.remapEntityId(far, 1ull << 40));
  EXPECT_EQ(store.entityTraits(near).layerId, 3);
  EXPECT_EQ(store.entityTraits(1ull << 40).kind, EntityKind::kLine);
  // The empty table shows that the answers above came from the id map and the records.
  EXPECT_TRUE(store.traitsTable->byId.empty());
  // A remap moves the entity rather than copying it, so its old id no longer answers.
  EXPECT_EQ(store.entityTraits(far).kind, EntityKind::kAbsent);
}

}  // namespace
}  // namespace kv
