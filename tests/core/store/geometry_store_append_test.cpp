// Appending a store built on its own: the same store as adding its entities in place, and a
// refusal that changes nothing.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/store/geometry_store.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/core/store/same_store.h"

namespace kv {
namespace {

using test::expectErrorMessage;
using test::expectSameStores;
using test::kvbinOf;

// One entity of every kind, an erased one among them, a source and a handle; `at` moves them
// apart so two calls add different geometry.
void addEveryKind(GeometryStore& store, double at) {
  EntityStyle style;
  // The layer follows `at` as well, so entities from different calls differ in style and not just
  // in position.
  style.layerId = static_cast<std::int32_t>(at);
  Vec2 a{at, 0}, b{at + 1, 1};
  store.addLine(a, b, style);
  const std::vector<Vec2> path = {{at, 0}, {at, 2}, {at + 3, 2}};
  const std::uint64_t erased = store.addPath(path, false, EntityKind::kCurve, style);
  const std::vector<PolylineVertex> vertices = {{{at, 0}, 0.5, 0, 0}, {{at + 2, 0}, 0, 1, 1}};
  const std::uint64_t polyline = store.addPolyline(vertices, true, style);
  store.setCadSource(polyline, makeCadEntitySource());
  // Handles become 42, 52 and 62 for `at` = 0, 10 and 20, so no two parts bring the same handle.
  store.setEntityHandle(polyline, 0x2A + static_cast<std::uint64_t>(at));
  NurbsCurveData spline;
  spline.degree = 1;
  spline.controlPoints = {{at, 0}, {at + 1, 1}};
  spline.knots = {0, 0, 1, 1};
  spline.weights = {1, 1};
  store.addNativeSpline(spline, style);
  Vec2 p{at, 5};
  store.addPoint(p, style);
  Vec2 d1{at, 0}, d2{at + 4, 0}, d3{at + 2, 2};
  store.addDimension(d1, d2, d3, style, 0, 0.0, "STANDARD", "", {});
  Vec2 t{at, 9};
  store.addText(t, "Room " + std::to_string(at), 2.5, 0.0, style, "txt.shx", 0, 0.0, 1.2);
  // Two loops of three points each: appending has to shift the surface's range of loops as well as
  // the point range of each loop.
  const std::vector<std::vector<Vec2>> loops = {{{at, 0}, {at + 1, 0}, {at + 1, 1}},
                                                {{at, 0}, {at + 0.5, 0}, {at, 0.5}}};
  store.addSurface(loops, style, {});
  // The erased path has already used its id, so one call spends 8 ids while 7 entities stay alive.
  store.eraseEntity(erased);
}

TEST(GeometryStoreAppend, EqualsAddingThePartsEntitiesInPlace) {
  GeometryStore added;
  addEveryKind(added, 0);
  addEveryKind(added, 10);
  addEveryKind(added, 20);

  GeometryStore appended;
  addEveryKind(appended, 0);
  GeometryStore part;
  addEveryKind(part, 10);
  const std::uint64_t firstShift = appended.appendStore(std::move(part));
  // The result is the amount added to the part's ids, which is the receiver's next id minus one: 9
  // - 1 = 8, so ids 1 to 8 become 9 to 16. The erased path's id counts too.
  EXPECT_EQ(firstShift, 8u);
  // The emptied part builds the next one, its ids starting at 1 again.
  EXPECT_EQ(part.nextEntityId, 1u);
  EXPECT_EQ(part.changeCount, 1u);
  EXPECT_TRUE(part.pointArena.empty() && part.entityIndex.empty() && part.cadSources.empty());
  addEveryKind(part, 20);
  EXPECT_EQ(part.lines[0].id, 1u);
  EXPECT_EQ(appended.appendStore(std::move(part)), 16u);
  expectSameStores(appended, added);
}

TEST(GeometryStoreAppend, AnEmptyPartChangesNothingButTheStamp) {
  GeometryStore store;
  addEveryKind(store, 0);
  const std::string before = kvbinOf(store);
  const std::uint64_t next = store.nextEntityId;
  const std::uint64_t changes = store.changeCount;
  GeometryStore part;
  // The shift is reported even when there is no id to move: after 8 entities the next id is 9 and
  // the result is 8.
  EXPECT_EQ(store.appendStore(std::move(part)), next - 1);
  EXPECT_EQ(store.nextEntityId, next);
  EXPECT_EQ(store.changeCount, changes);
  EXPECT_EQ(kvbinOf(store), before);
}

TEST(GeometryStoreAppend, RefusesAnIdSpaceOverflowBeforeAnythingMoves) {
  GeometryStore store;
  // Leaves one usable id, max - 1, because the next id then becomes max. A second entity would
  // take max itself and wrap the next id to 0.
  store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 1;
  GeometryStore part;
  Vec2 a{0, 0}, b{1, 1};
  part.addLine(a, b, {});
  part.addLine(a, b, {});
  expectErrorMessage<std::overflow_error>([&] { store.appendStore(std::move(part)); },
                                          "entity id space exhausted");
  EXPECT_TRUE(store.lines.empty());
  EXPECT_TRUE(store.entityIndex.empty());
  // std::move by itself moves nothing, so after the refusal the part is still readable and must
  // hold both lines.
  EXPECT_EQ(part.lines.size(), 2u);
  // One id is still left for one entity.
  GeometryStore single;
  single.addLine(a, b, {});
  store.appendStore(std::move(single));
  // The part's id 1 is shifted by next - 1 = max - 2, which gives max - 1.
  EXPECT_EQ(store.lines.at(0).id, std::numeric_limits<std::uint64_t>::max() - 1);
  EXPECT_EQ(store.nextEntityId, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace kv
