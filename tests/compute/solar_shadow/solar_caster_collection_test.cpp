// Caster collection from drawings built in code: entity casters, block casters through the
// block walk, casting layers, and the limits that bound the walk.
#include "compute/solar_shadow/solar_caster_collection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "document/document.h"

namespace kv {
namespace {

// Builds small drawings in memory and checks which of their contents end up as shadow casters. A
// test adds geometry to a Document, registers a height for it in solarHeights (by entity id) or
// blockSolarHeights (by instance id), and passes the document to collectSolarSources with a limit
// on leaves. The returned set reports ok and message, and holds closed areas in footprints and
// loose segments in openWalls. Geometry has to exist before its height is registered, because the
// id returned by the store or the block tree is the key.
constexpr const char* kNoGeometry =
    "No Solar casting geometry (TEXT/MTEXT/attributes are excluded)";

// With member set, the entity carries the flag of geometry that belongs to a block definition; a
// height registered on such an entity directly yields no caster.
EntityStyle styleOn(const Document& document, std::uint32_t layer, bool member = false) {
  EntityStyle style = document.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(layer);
  if (member) style.flags |= kStyleNotShownAlone;
  return style;
}

// Lines are block members by default. A test that registers the line itself must pass false, or
// the member flag alone would keep it from casting and hide the condition under test.
std::uint64_t addLine(Document& document, Vec2 a, Vec2 b, std::uint32_t layer = 0,
                      bool member = true) {
  return document.store.addLine(a, b, styleOn(document, layer, member));
}

// Both variants share the same four points, so only the closed flag decides between four sides and
// three.
std::uint64_t addSquarePath(Document& document, bool closed) {
  const std::vector<Vec2> points{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  return document.store.addPath(points, closed, EntityKind::kPolyline, styleOn(document, 0));
}

// A definition of the four sides of a 10 by 10 room on the layer.
std::uint32_t addRoomDefinition(Document& document, std::uint32_t layer = 0) {
  const std::uint32_t definition = document.blocks.addDefinition("ROOM", "", {});
  const Vec2 corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The modulo makes the last side run from (0, 10) back to (0, 0). The sides are four separate
  // line entities, so a footprint can only come from joining them.
  for (int i = 0; i < 4; ++i)
    document.blocks.addComponent(
        definition, addLine(document, corners[i], corners[(i + 1) % 4], layer), "", "");
  return definition;
}

// The height belongs to the instance, not to the definition, so two placements of one definition
// could have different heights. Parent 0 makes the instance top level.
std::uint64_t placeBlock(Document& document, std::uint32_t definition, double height,
                         Vec2 at = {}) {
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D::translation(at), 0, 0, "");
  document.blockSolarHeights[instance] = height;
  return instance;
}

TEST(SolarCasterCollectionTest, ClosedPolylineIsAFootprintAndOpenOneWalls) {
  Document closed;
  closed.solarHeights[addSquarePath(closed, true)] = 3000.0;
  const SolarSourceSet footprint = collectSolarSources(closed, kSolarLeafLimit);
  ASSERT_TRUE(footprint.ok) << footprint.message;
  ASSERT_EQ(footprint.footprints.size(), 1u);
  EXPECT_EQ(footprint.footprints[0].height, 3000.0);
  ASSERT_EQ(footprint.footprints[0].loops.size(), 1u);
  // Four points, not five: the loop closes implicitly and does not repeat its first point.
  EXPECT_EQ(footprint.footprints[0].loops[0].size(), 4u);
  EXPECT_TRUE(footprint.openWalls.empty());

  Document open;
  open.solarHeights[addSquarePath(open, false)] = 3000.0;
  const SolarSourceSet walls = collectSolarSources(open, kSolarLeafLimit);
  ASSERT_TRUE(walls.ok) << walls.message;
  EXPECT_TRUE(walls.footprints.empty());
  // Four open points give three walls, and the last runs from (10, 10) to (0, 10). The side back
  // to (0, 0) is not made up.
  ASSERT_EQ(walls.openWalls.size(), 3u);
  EXPECT_EQ(walls.openWalls[2].start, (Vec2{10, 10}));
  EXPECT_EQ(walls.openWalls[2].end, (Vec2{0, 10}));
}

// Two kinds of refusal are covered. Entities that are merely excluded leave nothing to cast and
// end in the general message, while missing, invalid or unsupported sources have messages of their
// own.
TEST(SolarCasterCollectionTest, EntityCastersThatCastNothing) {
  struct Case {
    const char* name;
    std::function<void(Document&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"a text alone",
       [](Document& d) {
         Vec2 at{0, 0};
         d.solarHeights[d.store.addText(at, "ROOF", 2.5, 0.0, d.defaultEntityStyle(), "txt.shx", 0,
                                        0.0, 1.0)] = 5.0;
       },
       kNoGeometry},
      {"an entity on the shadow layer alone",
       [](Document& d) {
         const std::uint32_t layer = *d.layers.ensureLayer("SOLAR_SHADOW");
         // Passing false for member leaves the layer as the only reason for the refusal.
         d.solarHeights[addLine(d, {0, 0}, {5, 0}, layer, false)] = 5.0;
       },
       kNoGeometry},
      {"an entity on a layer that is off",
       [](Document& d) {
         const std::uint32_t layer = *d.layers.ensureLayer("HIDDEN");
         d.layers.setLayerOn(layer, false);
         d.solarHeights[addLine(d, {0, 0}, {5, 0}, layer, false)] = 5.0;
       },
       kNoGeometry},
      {"a block member alone",
       [](Document& d) {
         // Here the default member flag is the condition under test; the layer is the ordinary
         // layer 0.
         d.solarHeights[addLine(d, {0, 0}, {5, 0})] = 5.0;
       },
       kNoGeometry},
      {"a generated shadow",
       [](Document& d) {
         EntityStyle style = d.defaultEntityStyle();
         style.generatedOutput = 1;
         d.solarHeights[d.store.addSurface({{{0, 0}, {1, 0}, {0, 1}}}, style, {})] = 5.0;
       },
       kNoGeometry},
      {"a missing entity", [](Document& d) { d.solarHeights[4242] = 5.0; },
       "Missing solar source entity"},
      {"a NaN height", [](Document& d) { d.solarHeights[addSquarePath(d, true)] = std::nan(""); },
       "Invalid SOLARHEIGHT"},
      {"a ray",
       [](Document& d) {
         const std::uint64_t line = addLine(d, {0, 0}, {1, 0}, 0, false);
         // The line is turned into a ray by editing its record in place, found through the entity
         // index. The store cannot see such a write, so noteEntityChanged follows it.
         LineRecord& record = d.store.lines[d.store.entityIndex.at(line).index];
         record.isRay = 1;
         d.store.noteEntityChanged(line);
         d.solarHeights[line] = 5.0;
       },
       "Solar source geometry unavailable for shadow projection"},
      {"a NaN block height", [](Document& d) { placeBlock(d, addRoomDefinition(d), std::nan("")); },
       "Invalid block SOLARHEIGHT"},
      {"a missing block instance", [](Document& d) { d.blockSolarHeights[77] = 5.0; },
       "Missing solar block instance"},
      {"a title block",
       [](Document& d) {
         const std::uint32_t definition = addRoomDefinition(d);
         d.blocks.findDefinition(definition)->titleBlock = 1;
         placeBlock(d, definition, 5.0);
       },
       "Title-block sheets are not architectural shadow casters"},
      {"a block prototype that is gone",
       [](Document& d) {
         const std::uint32_t definition = d.blocks.addDefinition("GONE", "", {});
         // No entity has this id, so the component is accepted here and the gap only shows when
         // the walk looks the entity up.
         d.blocks.addComponent(definition, 999999, "", "");
         placeBlock(d, definition, 5.0);
       },
       "Missing block prototype"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new document, so a height registered by one case cannot affect the next.
    Document document;
    c.build(document);
    const SolarSourceSet sources = collectSolarSources(document, kSolarLeafLimit);
    EXPECT_FALSE(sources.ok);
    EXPECT_EQ(sources.message, c.message);
    // A failure hands back no partial geometry.
    EXPECT_TRUE(sources.footprints.empty() && sources.openWalls.empty());
  }
}

// No registered height at all is a success with nothing in it. That differs from registered
// sources of which none can cast, which fail with kNoGeometry.
TEST(SolarCasterCollectionTest, EmptyRegistryIsAnEmptySuccess) {
  const SolarSourceSet sources = collectSolarSources(Document{}, kSolarLeafLimit);
  EXPECT_TRUE(sources.ok);
  EXPECT_TRUE(sources.message.empty());
}

TEST(SolarCasterCollectionTest, RoomOfLinesIsArrangedAndCrossingLinesStayWalls) {
  Document rooms;
  placeBlock(rooms, addRoomDefinition(rooms), 4.0, {100, 0});
  const SolarSourceSet room = collectSolarSources(rooms, kSolarLeafLimit);
  ASSERT_TRUE(room.ok) << room.message;
  ASSERT_EQ(room.footprints.size(), 1u);
  EXPECT_EQ(room.footprints[0].height, 4.0);
  ASSERT_EQ(room.footprints[0].loops.size(), 1u);
  // The placement shifts the definition by 100, so its x values 0 and 10 become 100 and 110. Any
  // other value would mean the loop was left in definition coordinates or shifted twice.
  for (const Vec2 p : room.footprints[0].loops[0])
    EXPECT_TRUE(p.x == 100 || p.x == 110) << p.x;
  EXPECT_TRUE(room.openWalls.empty());

  Document crossing;
  const std::uint32_t definition = crossing.blocks.addDefinition("X", "", {});
  crossing.blocks.addComponent(definition, addLine(crossing, {0, 0}, {10, 10}), "", "");
  crossing.blocks.addComponent(definition, addLine(crossing, {0, 10}, {10, 0}), "", "");
  placeBlock(crossing, definition, 4.0);
  const SolarSourceSet walls = collectSolarSources(crossing, kSolarLeafLimit);
  ASSERT_TRUE(walls.ok) << walls.message;
  EXPECT_TRUE(walls.footprints.empty());
  // The diagonals cross at (5, 5) but enclose nothing. They come back as the two original lines,
  // not as four pieces cut at the crossing.
  ASSERT_EQ(walls.openWalls.size(), 2u);
  EXPECT_EQ(walls.openWalls[0].height, 4.0);
}

TEST(SolarCasterCollectionTest, BlockOnTwoLayersNeedsCastingLayers) {
  Document document;
  const std::uint32_t walls = *document.layers.ensureLayer("WALLS");
  const std::uint32_t glazing = *document.layers.ensureLayer("GLAZING");
  const std::uint32_t definition = addRoomDefinition(document, walls);
  // This line lies on the room's top side, from x = 2 to x = 8, so it would touch the room's
  // outline if its layer were allowed to cast.
  document.blocks.addComponent(definition, addLine(document, {2, 10}, {8, 10}, glazing), "", "");
  placeBlock(document, definition, 3.0);
  // With no casting layers chosen, a block whose geometry spans two layers is refused as a whole
  // instead of being guessed at.
  EXPECT_EQ(collectSolarSources(document, kSolarLeafLimit).message,
            "BLOCK uses multiple geometric layers: choose casting layers with SOLARCASTLAYER ADD "
            "<layer>");

  document.solarCasterLayers = {"walls"};  // names compare in upper case
  const SolarSourceSet wallsOnly = collectSolarSources(document, kSolarLeafLimit);
  ASSERT_TRUE(wallsOnly.ok) << wallsOnly.message;
  ASSERT_EQ(wallsOnly.footprints.size(), 1u);  // the glazing line did not join the room
  EXPECT_TRUE(wallsOnly.openWalls.empty());

  document.solarCasterLayers = {"GONE"};  // a listed name that no longer exists casts nothing
  EXPECT_EQ(collectSolarSources(document, kSolarLeafLimit).message, kNoGeometry);
}

// The guard against recursion belongs to the path, not to the whole walk. SELF is not entered
// again beneath itself, yet both of its placements in TWICE are walked.
TEST(SolarCasterCollectionTest, SelfContainingBlockIsWalkedOncePerPath) {
  Document document;
  const std::uint32_t self = document.blocks.addDefinition("SELF", "", {});
  document.blocks.addComponent(self, addLine(document, {0, 0}, {5, 0}), "", "");
  // The unchecked adder is needed because the checked one refuses an insert that closes a ring.
  // Following this insert would add lines at y = 10, 20 and so on.
  document.blocks.addNestedInsertUnchecked(self, self, AffineFunction2D::translation({0, 10}), "");
  const std::uint32_t twice = document.blocks.addDefinition("TWICE", "", {});
  document.blocks.addNestedInsert(twice, self, AffineFunction2D{}, "");
  document.blocks.addNestedInsert(twice, self, AffineFunction2D::translation({20, 0}), "");
  placeBlock(document, twice, 2.0);
  const SolarSourceSet sources = collectSolarSources(document, kSolarLeafLimit);
  ASSERT_TRUE(sources.ok) << sources.message;
  ASSERT_EQ(sources.openWalls.size(), 2u);  // one line per path; arranging two lines refuses
  EXPECT_EQ(sources.openWalls[1].start, (Vec2{20, 0}));
}

// A chain of nested definitions 0..66 deep, each holding one line; depth 0 is the instance's own
// definition.
TEST(SolarCasterCollectionTest, LeavesBelowDepthSixtyFourDoNotCast) {
  Document document;
  std::vector<std::uint32_t> chain;
  // Index and depth agree: chain[0] is placed by the instance, and chain[64] is reached through 64
  // nested inserts.
  for (int depth = 0; depth <= 66; ++depth) {
    chain.push_back(document.blocks.addDefinition("D" + std::to_string(depth), "", {}));
    if (depth > 0)
      document.blocks.addNestedInsertUnchecked(chain[depth - 1], chain[depth], AffineFunction2D{},
                                               "");
  }
  // Lines at depths 64 and 65, far apart so they neither cross nor meet.
  document.blocks.addComponent(chain[64], addLine(document, {0, 0}, {1, 0}), "", "");
  document.blocks.addComponent(chain[65], addLine(document, {0, 5}, {1, 5}), "", "");
  placeBlock(document, chain[0], 2.0);
  const SolarSourceSet sources = collectSolarSources(document, kSolarLeafLimit);
  ASSERT_TRUE(sources.ok) << sources.message;
  // The line at depth 64 still casts and the one at depth 65 is dropped. Being too deep is no
  // error, so the collection succeeds with what remains.
  ASSERT_EQ(sources.openWalls.size(), 1u);
  EXPECT_EQ(sources.openWalls[0].start, (Vec2{0, 0}));
}

TEST(SolarCasterCollectionTest, LeafLimitCountsEntitiesBlockLeavesAndNestedInstances) {
  Document document;
  document.solarHeights[addSquarePath(document, true)] = 1.0;
  const std::uint32_t inner = addRoomDefinition(document);
  const std::uint32_t outer = document.blocks.addDefinition("OUTER", "", {});
  document.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  placeBlock(document, outer, 2.0, {50, 0});
  // 1 entity + 1 nested instance + 4 leaves.
  EXPECT_TRUE(collectSolarSources(document, 6).ok);
  // Six items against a limit of 5 run out inside the block, which gives the block message. With a
  // limit of 0 the registered entity is already one too many and the other message appears.
  EXPECT_EQ(collectSolarSources(document, 5).message, "Too many block leaves");
  EXPECT_EQ(collectSolarSources(document, 0).message, "Too many solar source leaves");
}

TEST(SolarCasterCollectionTest, TheHundredThousandAndFirstLeafStopsTheWalk) {
  Document document;
  const std::uint32_t thousand = document.blocks.addDefinition("K", "", {});
  // One definition of 1,000 points placed 99 times gives 99,000 leaves from few entities. Points
  // produce no walls but still count, so the limit bounds the work of the walk and not its output.
  for (int i = 0; i < 1000; ++i) {
    Vec2 at{static_cast<double>(i), 0.0};
    document.blocks.addComponent(thousand, document.store.addPoint(at, styleOn(document, 0, true)),
                                 "", "");
  }
  const std::uint32_t top = document.blocks.addDefinition("TOP", "", {});
  for (int i = 0; i < 99; ++i)
    document.blocks.addNestedInsert(top, thousand, AffineFunction2D{}, "");
  // The lines are 2 apart in y and all span x from 0 to 1, so none of them meet or cross.
  for (int i = 0; i < 900; ++i)
    document.blocks.addComponent(top, addLine(document, {0, i * 2.0}, {1, i * 2.0}), "", "");
  // 99 nested instances + 99,000 points + 900 lines = 99,999 counted so far.
  placeBlock(document, top, 2.0);
  const SolarSourceSet atLimit = collectSolarSources(document, kSolarLeafLimit);
  ASSERT_TRUE(atLimit.ok) << atLimit.message;
  document.blocks.addComponent(top, addLine(document, {5, 0}, {6, 0}), "", "");
  // The limit is inclusive: 100,000 leaves pass and the next one fails.
  EXPECT_TRUE(collectSolarSources(document, kSolarLeafLimit).ok);  // the 100,000th
  document.blocks.addComponent(top, addLine(document, {5, 9}, {6, 9}), "", "");
  EXPECT_EQ(collectSolarSources(document, kSolarLeafLimit).message, "Too many block leaves");
}

// 64 levels, each definition holding two instances of the next and no leaf: 2^64 definitions
// to walk. The walk ends at the first failure and counts nested instances, so this returns
// after about 100,000 steps.
TEST(SolarCasterCollectionTest, FanOutTreeEndsAtTheLeafLimitAtOnce) {
  Document document;
  std::vector<std::uint32_t> levels;
  for (int depth = 0; depth < 64; ++depth)
    levels.push_back(document.blocks.addDefinition("F" + std::to_string(depth), "", {}));
  // The last definition stays empty and sits at depth 63, inside the depth limit of 64. Neither
  // leaves nor depth can end this walk, only the count of nested instances.
  for (int depth = 0; depth + 1 < 64; ++depth) {
    document.blocks.addNestedInsertUnchecked(levels[depth], levels[depth + 1], AffineFunction2D{},
                                             "");
    document.blocks.addNestedInsertUnchecked(levels[depth], levels[depth + 1], AffineFunction2D{},
                                             "");
  }
  placeBlock(document, levels[0], 1.0);
  EXPECT_EQ(collectSolarSources(document, kSolarLeafLimit).message, "Too many block leaves");
}

}  // namespace
}  // namespace kv
