// Window and crossing selection over entities, BLOCKEDIT components and block instances.
#include "commands/selection/area_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "commands/selection/entity_area_tests.h"
#include "core/geometry/affine_function.h"
#include "document/document.h"
#include "tests/commands/selection/ray_entity.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Checks what a window and a crossing pick from a document: loose entities, block instances and
// the components of a block being edited. The helpers put geometry into the store and the block
// tree, and the tests then call selectByBounds, whose last argument chooses crossing over window.
// Clips, frozen layers, the edit stack and the edit root are set on the document first, as they
// change what can be picked. The last test compares the selection with a direct test of every
// entity, before and after edits.
class AreaSelectionTest : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b) { return doc.store.addLine(a, b, doc.defaultEntityStyle()); }

  // The flag marks the line as block content, which keeps it out of the top-level entities a
  // selection returns.
  std::uint64_t contentLine(Vec2 a, Vec2 b, std::int32_t layer = 0) {
    EntityStyle style = doc.defaultEntityStyle();
    style.flags |= kStyleNotShownAlone;
    style.layerId = layer;
    return doc.store.addLine(a, b, style);
  }

  std::uint64_t ray(Vec2 base, Vec2 direction) { return test::addRayEntity(doc, base, direction); }

  // Two horizontal lines, (0,0)-(10,0) and (0,10)-(10,10), placed at (x, 0).
  std::uint64_t ladder(double x, std::int32_t layer = 0) {
    // The position goes into the name, so ladders placed at different x get definitions with
    // different names.
    const std::uint32_t definition = doc.blocks.createDefinitionWithMembers(
        "L" + std::to_string(x),
        {contentLine({0, 0}, {10, 0}, layer), contentLine({0, 10}, {10, 10}, layer)});
    return doc.blocks.addInstance(definition, AffineFunction2D::translation({x, 0}), 0, 0, "");
  }

  Document doc;
};

TEST_F(AreaSelectionTest, InvalidBoxSelectsNothingButCrossingKeepsItsCorners) {
  line({0, 0}, {1, 1});
  // The minimum and maximum are swapped in both axes, so the box is invalid. The outline still
  // lists the corners just as they were given.
  const BoundsSelection crossing = selectByBounds(doc, {5, 6, -5, -6}, true);
  EXPECT_TRUE(crossing.entityIds.empty());
  ASSERT_TRUE(crossing.polygon.has_value());
  EXPECT_EQ(*crossing.polygon, (std::vector<Vec2>{{5, 6}, {-5, 6}, {-5, -6}, {5, -6}}));
  // The same area with its corners in order does find the line, so the empty result above came
  // from the order and not from the place.
  const BoundsSelection window = selectByBounds(doc, {-5, -6, 5, 6}, false);
  EXPECT_EQ(window.entityIds.size(), 1u);
  EXPECT_FALSE(window.polygon.has_value());
}

TEST_F(AreaSelectionTest, EdgesAreInsideAndRaysOnlyCross) {
  const std::uint64_t edge = line({0, 0}, {10, 0});
  const std::uint64_t beam = ray({5, 5}, {1, 0});
  // The line's bounds reach the box's edges at x = 0, x = 10 and y = 0 and still count as inside.
  // The ray has no end, so no window can hold it.
  EXPECT_EQ(selectByBounds(doc, {0, 0, 10, 6}, false).entityIds, (Ids{edge}));
  EXPECT_EQ(selectByBounds(doc, {0, 0, 10, 6}, true).entityIds, (Ids{edge, beam}));
  // The box meets the line's bounds only at a corner that is on the line.
  EXPECT_EQ(selectByBounds(doc, {10, -1, 12, 0}, true).entityIds, (Ids{edge}));
  EXPECT_TRUE(selectByBounds(doc, {2, 1, 4, 3}, true).entityIds.empty());
}

TEST_F(AreaSelectionTest, InstancesAreWindowedWholeAndCrossedOnlyThroughContent) {
  const std::uint64_t instance = ladder(0);
  EXPECT_EQ(selectByBounds(doc, {-1, -1, 11, 11}, false).instanceIds, (Ids{instance}));
  // The box stops at x = 5, halfway along the lines, and a window needs the whole instance.
  EXPECT_TRUE(selectByBounds(doc, {-1, -1, 5, 11}, false).instanceIds.empty());
  // The box lies well within the instance's bounds but between the lines at y = 0 and y = 10, so
  // it touches no content.
  EXPECT_TRUE(selectByBounds(doc, {4, 4, 6, 6}, true).instanceIds.empty());
  EXPECT_EQ(selectByBounds(doc, {4, -1, 6, 1}, true).instanceIds, (Ids{instance}));
  // Block content is not selected as top-level entities.
  EXPECT_TRUE(selectByBounds(doc, {-1, -1, 11, 11}, false).entityIds.empty());
}

TEST_F(AreaSelectionTest, ClippedInstanceIsWindowedByItsBoundary) {
  const std::uint64_t instance = ladder(0);
  // The boundary cuts the lines to x 2 to 8 and reaches 1 past them above and below, so its own
  // extent differs from that of the content.
  const std::vector<Vec2> keep{{2, -1}, {8, -1}, {8, 11}, {2, 11}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(instance, true, false, keep));
  // The lines run from x = 0 to 10, beyond this box, but the boundary from 2 to 8 fits inside it
  // and that is what counts.
  EXPECT_EQ(selectByBounds(doc, {1, -2, 9, 12}, false).instanceIds, (Ids{instance}));
  EXPECT_TRUE(selectByBounds(doc, {1, -2, 7, 12}, false).instanceIds.empty());
  // Wholly inside the boundary: only content crosses.
  EXPECT_TRUE(selectByBounds(doc, {4, 4, 6, 6}, true).instanceIds.empty());
  EXPECT_EQ(selectByBounds(doc, {4, -0.5, 6, 0.5}, true).instanceIds, (Ids{instance}));
  // The boundary's outline crosses; content the clip hides does not.
  EXPECT_EQ(selectByBounds(doc, {7, 4, 9, 6}, true).instanceIds, (Ids{instance}));
  // The lower line passes through this box, but only at x 0 to 1, left of the boundary at x = 2,
  // where the clip hides it.
  EXPECT_TRUE(selectByBounds(doc, {0, -0.5, 1, 0.5}, true).instanceIds.empty());
}

TEST_F(AreaSelectionTest, FrozenContentIsNeverSelectedUnlessClipped) {
  const std::uint32_t frozen = doc.layers.addLayers({"FROZEN"})[0];
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  const std::uint64_t hidden = ladder(0, static_cast<std::int32_t>(frozen));
  EXPECT_TRUE(selectByBounds(doc, {-1, -1, 11, 11}, false).instanceIds.empty());
  EXPECT_TRUE(selectByBounds(doc, {-1, -1, 11, 11}, true).instanceIds.empty());
  const std::vector<Vec2> keep{{2, -1}, {8, -1}, {8, 11}, {2, 11}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(hidden, true, false, keep));
  // Both lines are still frozen; the window takes the instance because it encloses the boundary.
  EXPECT_EQ(selectByBounds(doc, {-1, -2, 11, 12}, false).instanceIds, (Ids{hidden}));
}

TEST_F(AreaSelectionTest, BlockEditComponentsArePlacedByTheInstance) {
  const std::uint64_t instance = ladder(100);
  const std::uint32_t definition = doc.blocks.findInstance(instance)->definitionId;
  // Components keep the order in which ladder passed its members, so the first one is the line at
  // y = 0.
  const std::uint64_t lower = doc.blocks.findDefinition(definition)->components[0].entityId;
  doc.blockEditStack.push_back(instance);
  // The line is stored as (0,0)-(10,0), and the instance places it at x 100 to 110, inside this
  // box.
  EXPECT_EQ(selectByBounds(doc, {99, -1, 111, 1}, false).entityIds, (Ids{lower}));
  EXPECT_EQ(selectByBounds(doc, {104, -1, 106, 1}, true).entityIds, (Ids{lower}));
  // The box encloses the line's stored coordinates and still finds nothing, since only the placed
  // position counts while the block is being edited.
  EXPECT_TRUE(selectByBounds(doc, {-1, -1, 11, 1}, true).entityIds.empty());
  // Only children of the edited instance are candidates as instances.
  EXPECT_TRUE(selectByBounds(doc, {99, -1, 111, 11}, false).instanceIds.empty());
}

TEST_F(AreaSelectionTest, InPlaceEditRootGatesTheWholeSelection) {
  const std::uint64_t root = ladder(0);
  const std::uint64_t other = ladder(50);
  line({0, 20}, {10, 20});
  // While the root is set, neither the other ladder nor the loose line can be picked, though both
  // lie inside the box.
  doc.editScopeRoot = root;
  const BoundsSelection all = selectByBounds(doc, {-100, -100, 100, 100}, false);
  EXPECT_EQ(all.instanceIds, (Ids{root}));
  EXPECT_TRUE(all.entityIds.empty());
  // A keep-inside clip on the root whose bounds miss the box: nothing at all.
  const std::vector<Vec2> keep{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(root, true, false, keep));
  // The other ladder at x 50 to 60 is inside this box, but the root's boundary ends at x = 10, so
  // the selection stays empty.
  EXPECT_TRUE(selectByBounds(doc, {40, -1, 70, 11}, true).instanceIds.empty());
  doc.editScopeRoot = 0;
  // Without a root the same box finds the other ladder, so it was the root alone that held it
  // back.
  EXPECT_EQ(selectByBounds(doc, {40, -1, 70, 11}, true).instanceIds, (Ids{other}));
}

// A random drawing of lines, polylines (some wide, some of one point), points and texts, some on
// an off layer, windowed and crossed before and after edits: the same ids in the same order as
// testing every entity on its own (a crossing takes what its stored bounds bring to the box).
TEST_F(AreaSelectionTest, RandomDrawingMatchesATestOfEveryEntity) {
  const std::uint32_t off = doc.layers.addLayers({"OFF"})[0];
  ASSERT_TRUE(doc.layers.setLayerOn(off, false));
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> coordinate(0.0, 2000.0);
  std::uniform_real_distribution<double> reach(-40.0, 40.0);
  std::uniform_int_distribution<int> kind(0, 9);
  const auto addEntity = [&] {
    EntityStyle style = doc.defaultEntityStyle();
    // About one entity in ten goes on the off layer, so the selectable filter has something to
    // reject.
    if (kind(random) == 0) style.layerId = static_cast<std::int32_t>(off);
    Vec2 a{coordinate(random), coordinate(random)};
    Vec2 b{a.x + reach(random), a.y + reach(random)};
    switch (kind(random)) {
      case 0:
        return doc.store.addPoint(a, style);
      case 1: {
        const std::vector<Vec2> lone{a};
        return doc.store.addPath(lone, false, EntityKind::kPolyline, style);
      }
      case 2:
        return doc.store.addText(a, "AB", 5.0, 0.3, style, "txt.shx", 0, 0.0, 1.0);
      case 3:
      case 4: {
        // Three of the ten values give a starting width of 4. Wide polylines reach past their
        // centre line, which both the bounds and the touch test have to allow for.
        const double width = kind(random) < 3 ? 4.0 : 0.0;
        const std::vector<PolylineVertex> vertices{{a, width, width, 0.0},
                                                   {b, 0.0, 0.0, 0.0},
                                                   {{b.x + reach(random), b.y}, 0.0, 0.0, 0.0}};
        return doc.store.addPolyline(vertices, kind(random) == 0, style);
      }
      default:
        return doc.store.addLine(a, b, style);
    }
  };
  for (int i = 0; i < 6000; ++i)
    addEntity();

  // The boxes have their own generator, so drawing them does not use up values from the one that
  // builds and edits the entities.
  const auto expectMatches = [&](std::uint64_t seed) {
    std::mt19937_64 boxes(seed);
    std::uniform_real_distribution<double> side(0.0, 600.0);
    for (int i = 0; i < 30; ++i) {
      // Shifting by 100 lets some boxes start outside the drawing, below or left of its
      // coordinates.
      const double x = coordinate(boxes) - 100.0;
      const double y = coordinate(boxes) - 100.0;
      const Aabb2 box{x, y, x + side(boxes), y + side(boxes)};
      for (const bool crossing : {false, true}) {
        SCOPED_TRACE(testing::Message() << i << (crossing ? " crossing" : " window"));
        Ids expected;
        // Walking the store's ids in their own order also fixes the order in which the selection
        // must return them.
        for (const std::uint64_t id : doc.store.entityIds()) {
          if (!doc.isEntitySelectable(id)) continue;
          const Aabb2 bounds = doc.store.entityBounds(id);
          const bool hit = crossing
                               ? bounds.intersects(box) &&
                                     entityTouchesBox(doc, id, box, AffineFunction2D{}, nullptr)
                               : bounds.liesWithin(box);
          if (hit) expected.push_back(id);
        }
        ASSERT_EQ(selectByBounds(doc, box, crossing).entityIds, expected);
      }
    }
  };
  expectMatches(32);

  // Moved, erased and added after the index was built.
  const std::span<const std::uint64_t> live = doc.store.entityIds();
  // The span only views the store's ids, and the loop below erases and adds entities, so the ids
  // are copied first.
  std::vector<std::uint64_t> ids(live.begin(), live.end());
  std::shuffle(ids.begin(), ids.end(), random);
  // The 300 steps split evenly into 100 erased, 100 moved and 100 added. As the ids are shuffled,
  // the edits fall all over the drawing.
  for (std::size_t i = 0; i < 300; ++i) {
    if (i % 3 == 0) {
      ASSERT_TRUE(doc.store.eraseEntity(ids[i]));
    } else if (i % 3 == 1) {
      // Each axis moves by up to 200 units, far more than an entity's usual reach of 40, so an
      // index still holding the old place would give wrong answers.
      ASSERT_TRUE(doc.store.transformEntity(
          ids[i], Matrix3::translation({reach(random) * 5, reach(random) * 5})));
    } else {
      addEntity();
    }
  }
  // Another seed gives new boxes, so the check after the edits does not just repeat the earlier
  // ones.
  expectMatches(33);
}

}  // namespace
}  // namespace kv
