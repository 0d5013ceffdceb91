// Pick distances, crossing tests, placed bounds and the canvas pick of native entities.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commands/selection/block_space_pick.h"
#include "commands/selection/entity_area_tests.h"
#include "commands/selection/entity_pick.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "tests/commands/selection/ray_entity.h"

namespace kv {
namespace {

// Checks how far a click is from an entity, whether a box crosses it and what bounds it has once
// placed and clipped. Most tests store an entity or two and ask the plain, placed or block-space
// function, where an infinite distance means no hit. The identity placement with a null clip stack
// stands for an entity seen where it is stored. The last tests turn to the canvas pick and to
// selection member bounds, which also depend on layer state and on what is being edited.
const AffineFunction2D kIdentity{};

class EntityHitTest : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b) { return doc.store.addLine(a, b, doc.defaultEntityStyle()); }

  std::uint64_t ray(Vec2 base, Vec2 direction) { return test::addRayEntity(doc, base, direction); }

  std::uint64_t text(std::string value, double height) {
    Vec2 at{0, 0};
    const std::uint64_t id =
        doc.store.addText(at, "x", 10.0, 0.0, doc.defaultEntityStyle(), "", 0, 0, 1.2);
    // The store refuses empty strings and zero heights; other sources may still bring them.
    TextRecord& record = doc.store.texts[doc.store.entityIndex.at(id).index];
    record.text = std::move(value);
    record.height = height;
    // The change is reported after both writes, so that bounds worked out for the first text at
    // height 10 do not stay in use.
    doc.store.noteEntityChanged(id);
    return id;
  }

  // A 20 x 20 square with a hole 5..15.
  std::uint64_t squareWithHole(std::uint8_t materialKind) {
    SurfaceMaterial material;
    material.kind = materialKind;
    return doc.store.addSurface(
        {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}},
        doc.defaultEntityStyle(), material);
  }

  // The width is the same at both ends and the vertices run along y = 0, so the stroke reaches
  // half the width above and below that line.
  std::uint64_t widePolyline(double width) {
    const std::vector<PolylineVertex> vertices{{{0, 0}, 0.0, width, width},
                                               {{100, 0}, 0.0, width, width}};
    return doc.store.addPolyline(vertices, false, doc.defaultEntityStyle());
  }

  Document doc;
};

TEST_F(EntityHitTest, RaysAreHalfLinesMeasuredFromTheirBase) {
  const std::uint64_t r = ray({10, 0}, {1, 0});
  EXPECT_DOUBLE_EQ(entityPickDistance(doc, r, {50, 3}, 1.0), 3.0);
  // From the base (10, 0) to (6, 3) is hypot(4, 3) = 5. An endless line through the base would
  // give 3.
  EXPECT_DOUBLE_EQ(entityPickDistance(doc, r, {6, 3}, 1.0), 5.0);  // behind the base
  // A direction this short gives no usable line, so the distance is taken to the base: hypot(3, 4)
  // = 5.
  const std::uint64_t stub = ray({0, 0}, {1e-15, 0});              // squared length 1e-30
  EXPECT_DOUBLE_EQ(entityPickDistance(doc, stub, {3, 4}, 1.0), 5.0);
  EXPECT_DOUBLE_EQ(placedEntityPickDistance(doc, r, {6, 3}, 1.0, kIdentity, nullptr), 5.0);
  // The ray has no far end, so a box at x = 1000 still meets it, while the next box stops at x =
  // 9, just short of the base.
  EXPECT_TRUE(entityTouchesBox(doc, r, {1000, -1, 1001, 1}, kIdentity, nullptr));
  EXPECT_FALSE(entityTouchesBox(doc, r, {0, -1, 9, 1}, kIdentity, nullptr));
}

TEST_F(EntityHitTest, HatchHolesArePickedButNotCrossed) {
  const std::uint64_t hatch = squareWithHole(kMaterialPatternHatch);
  // A click in the middle of the hole counts as on the hatch. The box test below goes by the
  // filled area and edges instead, so a box lying within the hole misses.
  EXPECT_EQ(entityPickDistance(doc, hatch, {10, 10}, 0.5), 0.0);
  // The click is 10 from the square with a tolerance of 0.5, and the answer is infinity, not the
  // real distance.
  EXPECT_TRUE(std::isinf(entityPickDistance(doc, hatch, {30, 10}, 0.5)));
  EXPECT_FALSE(entityTouchesBox(doc, hatch, {7, 7, 13, 13}, kIdentity, nullptr));
  EXPECT_TRUE(entityTouchesBox(doc, hatch, {1, 1, 3, 3}, kIdentity, nullptr));    // in the fill
  // The box spans x 14 to 16 and so cuts the hole's edge at x = 15.
  EXPECT_TRUE(entityTouchesBox(doc, hatch, {14, 7, 16, 8}, kIdentity, nullptr));  // an edge
  EXPECT_FALSE(entityTouchesBox(doc, hatch, {30, 30, 40, 40}, kIdentity, nullptr));
}

TEST_F(EntityHitTest, HiddenWipeoutsAreNeverHit) {
  const std::uint64_t wipeout = squareWithHole(kMaterialHiddenWipeout);
  // Each way of picking has to refuse the wipeout separately: plain, placed, in block space and on
  // the canvas. The click at (2, 2) lies in the filled part, where a visible surface would be hit.
  EXPECT_TRUE(std::isinf(entityPickDistance(doc, wipeout, {2, 2}, 1.0)));
  EXPECT_TRUE(std::isinf(placedEntityPickDistance(doc, wipeout, {2, 2}, 1.0, kIdentity, nullptr)));
  EXPECT_TRUE(std::isinf(blockSpacePickDistance(doc, wipeout, kIdentity, {2, 2}, 1.0)));
  EXPECT_FALSE(entityTouchesBox(doc, wipeout, {1, 1, 3, 3}, kIdentity, nullptr));
  EXPECT_FALSE(nearestCanvasEntity(doc, {2, 2}, 1.0).has_value());
  // Its bounds still count where content is measured.
  EXPECT_EQ(placedEntityBounds(doc, wipeout, kIdentity, nullptr), (Aabb2{0, 0, 20, 20}));
}

TEST_F(EntityHitTest, TextRectangleWidthFromTheByteCountAndAMinimumHeight) {
  struct Case {
    const char* name;
    std::string value;
    double height;
    double width;
  };
  // A character counts as 0.72 of the height, so three bytes at height 10 give 21.6 and an empty
  // string gives 7.2.
  const Case cases[] = {
      {"three bytes", "abc", 10.0, 3 * 0.72 * 10.0},
      {"empty counts one character", "", 10.0, 0.72 * 10.0},
      {"height 0 counts as 1e-6", "abc", 0.0, 3 * 0.72 * 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t id = text(c.value, c.height);
    const double h = std::max(c.height, 1e-6);
    const double mid = h / 2;
    // The flat box starts at 99% of the expected width and must touch; the next one starts at 101%
    // and must not. Together they pin the width to within 1%.
    EXPECT_TRUE(
        entityTouchesBox(doc, id, {c.width * 0.99, mid, c.width * 2, mid}, kIdentity, nullptr));
    EXPECT_FALSE(
        entityTouchesBox(doc, id, {c.width * 1.01, mid, c.width * 2, mid}, kIdentity, nullptr));
    // A box wholly inside the rectangle crosses it.
    EXPECT_TRUE(entityTouchesBox(doc, id, {c.width * 0.4, h * 0.4, c.width * 0.6, h * 0.6},
                                 kIdentity, nullptr));
  }
}

TEST_F(EntityHitTest, WidePolylinesArePickedByStrokeButCrossedByCentreLine) {
  const std::uint64_t wide = widePolyline(2.0);
  EXPECT_EQ(entityPickDistance(doc, wide, {50, 0.9}, 0.01), 0.0);
  // The stroke reaches 1 from the centre line, so 3 - 1 = 2 remains. The distance is returned
  // although it is far beyond the tolerance of 0.01.
  EXPECT_DOUBLE_EQ(entityPickDistance(doc, wide, {50, 3}, 0.01), 2.0);
  // The box overlaps the stroke between y = 0.95 and 1 but does not reach the centre line at y =
  // 0, so it does not cross.
  EXPECT_FALSE(entityTouchesBox(doc, wide, {40, 0.95, 60, 2}, kIdentity, nullptr));
  EXPECT_TRUE(entityTouchesBox(doc, wide, {40, -0.5, 60, 2}, kIdentity, nullptr));
}

TEST_F(EntityHitTest, NonUniformPlacementWidensStrokeAndTextBox) {
  // This placement keeps x and stretches y by 3, so the half width of 1 becomes 3 and covers a
  // click at y = 2.9. Under the identity the same click is 1.9 from the stroke.
  const AffineFunction2D tall{0, 0, 1, 0, 0, 3};
  const std::uint64_t wide = widePolyline(2.0);
  EXPECT_EQ(blockSpacePickDistance(doc, wide, tall, {50, 2.9}, 0.01), 0.0);
  EXPECT_GT(blockSpacePickDistance(doc, wide, kIdentity, {50, 2.9}, 0.01), 1.0);
  const std::uint64_t t = text("abc", 10.0);
  const double top = doc.store.entityBounds(t).maxY;
  // Stretched, the text box reaches three times its top, so 2.5 times is inside; unstretched, it
  // is outside.
  EXPECT_EQ(blockSpacePickDistance(doc, t, tall, {1, top * 2.5}, 0.01), 0.0);
  EXPECT_TRUE(std::isinf(blockSpacePickDistance(doc, t, kIdentity, {1, top * 2.5}, 0.01)));
}

TEST_F(EntityHitTest, LegacyHatchIsPickedByItsBoundsCentreAndNeverCrossed) {
  const std::uint64_t id = line({0, 0}, {10, 10});
  // The stored line is relabelled, so its own geometry no longer decides the result.
  doc.store.entityIndex.at(id).kind = EntityKind::kLegacyHatch;
  // Setting the cache revision to the store's makes the box written next count as current.
  doc.store.boundsCacheRevision = doc.store.revision;
  doc.store.boundsCache[id] = Aabb2{0, 0, 10, 10};
  // Inside the box the distance runs to its centre (5, 5), which gives 3. Outside it by more than
  // the tolerance, as at (12, 5), there is no hit.
  EXPECT_DOUBLE_EQ(entityPickDistance(doc, id, {5, 8}, 0.1), 3.0);
  EXPECT_TRUE(std::isinf(entityPickDistance(doc, id, {12, 5}, 0.1)));
  EXPECT_FALSE(entityTouchesBox(doc, id, {-1, -1, 11, 11}, kIdentity, nullptr));
}

TEST_F(EntityHitTest, PointHiddenByTheClipStackIsNotPickedAndAddsNoBounds) {
  Vec2 at{5, 5};
  const std::uint64_t point = doc.store.addPoint(at, doc.defaultEntityStyle());
  const XclipBoundary keep = makeClipStackEntry(
      true, false, std::vector<Vec2>{{100, 0}, {200, 0}, {200, 100}, {100, 100}}, 1);
  // The entry holds a pointer to the boundary, so the boundary has to outlive it.
  const ClipStackEntry entry{&keep, kIdentity, 1};
  const ClipStack clip = buildClipStack(std::span<const ClipStackEntry>(&entry, 1));
  EXPECT_DOUBLE_EQ(placedEntityPickDistance(doc, point, {5, 6}, 2.0, kIdentity, nullptr), 1.0);
  // The kept region starts at x = 100, so the point at (5, 5) is hidden, although the same click
  // is 1 away from it without the clip.
  EXPECT_TRUE(std::isinf(placedEntityPickDistance(doc, point, {5, 6}, 2.0, kIdentity, &clip)));
  EXPECT_FALSE(placedEntityBounds(doc, point, kIdentity, &clip).isValid());
  EXPECT_FALSE(entityTouchesBox(doc, point, {0, 0, 10, 10}, kIdentity, &clip));
  // Moved into the kept region it shows again.
  const AffineFunction2D moved = AffineFunction2D::translation({100, 0});
  // The clip stays put while the placement moves the point to x = 105, inside the kept region.
  EXPECT_EQ(placedEntityBounds(doc, point, moved, &clip), (Aabb2{105, 5, 105, 5}));
}

TEST_F(EntityHitTest, BoxedKindsUnderAClipAreCutToTheKeptBounds) {
  const std::uint64_t t = text("abcdefghij", 10.0);  // 72 x 10 from the origin
  const XclipBoundary keep =
      makeClipStackEntry(true, false, std::vector<Vec2>{{0, -5}, {30, -5}, {30, 50}, {0, 50}}, 1);
  const ClipStackEntry entry{&keep, kIdentity, 1};
  const ClipStack clip = buildClipStack(std::span<const ClipStackEntry>(&entry, 1));
  const Aabb2 bounds = placedEntityBounds(doc, t, kIdentity, &clip);
  // The text is 72 wide, but its bounds end at the clip's edge at x = 30. The click at x = 50 is
  // on the unclipped text and still misses.
  EXPECT_EQ(bounds.maxX, 30.0);
  EXPECT_EQ(bounds.minX, doc.store.entityBounds(t).minX);
  EXPECT_EQ(placedEntityPickDistance(doc, t, {20, 5}, 0.1, kIdentity, &clip), 0.0);
  EXPECT_TRUE(std::isinf(placedEntityPickDistance(doc, t, {50, 5}, 0.1, kIdentity, &clip)));
}

TEST_F(EntityHitTest, BlockSpacePathsAndTextTolerance) {
  const std::vector<Vec2> triangle{{0, 0}, {10, 0}, {0, 10}};
  const std::uint64_t closed =
      doc.store.addPath(triangle, true, EntityKind::kPolyline, doc.defaultEntityStyle());
  const std::uint64_t open =
      doc.store.addPath(triangle, false, EntityKind::kPolyline, doc.defaultEntityStyle());
  // Closing adds the side along x = 0, which is 1 from (-1, 5). Left open, the path is nearest at
  // its slanted side x + y = 10, and |-1 + 5 - 10| / sqrt(2) is the value expected below.
  EXPECT_DOUBLE_EQ(blockSpacePickDistance(doc, closed, kIdentity, {-1, 5}, 0.1), 1.0);
  EXPECT_NEAR(blockSpacePickDistance(doc, open, kIdentity, {-1, 5}, 0.1), 6.0 / std::sqrt(2.0),
              1e-12);
  const std::vector<Vec2> pair{{0, 0}, {10, 0}};
  const std::uint64_t closedPair =
      doc.store.addPath(pair, true, EntityKind::kCurve, doc.defaultEntityStyle());
  EXPECT_DOUBLE_EQ(blockSpacePickDistance(doc, closedPair, kIdentity, {5, 3}, 0.1), 3.0);

  const std::uint64_t t = text("abc", 10.0);
  const AffineFunction2D moved = AffineFunction2D::translation({100, 0});
  const Aabb2 placed = doc.store.entityBounds(t);
  const double right = placed.maxX + 100;
  // The tolerance is inclusive for a text box: 0.5 past its right edge hits and 0.51 does not.
  EXPECT_EQ(blockSpacePickDistance(doc, t, moved, {right + 0.5, 1}, 0.5), 0.0);
  EXPECT_TRUE(std::isinf(blockSpacePickDistance(doc, t, moved, {right + 0.51, 1}, 0.5)));
}

TEST_F(EntityHitTest, CanvasPickRules) {
  const std::uint64_t first = line({0, 0}, {10, 0});
  const std::uint64_t second = line({0, 0}, {10, 0});
  ASSERT_LT(first, second);
  EXPECT_EQ(nearestCanvasEntity(doc, {5, 0.5}, 1.0), first);  // equal distances: query order
  const std::uint64_t nearer = line({0, 0.4}, {10, 0.4});
  // This line is 0.1 from the click and the first two are 0.5, so distance decides before query
  // order does.
  EXPECT_EQ(nearestCanvasEntity(doc, {5, 0.5}, 1.0), nearer);
  EXPECT_FALSE(nearestCanvasEntity(doc, {5, 3}, 1.0).has_value());

  // Locked layers are picked; off layers are not.
  const std::uint32_t locked = *doc.layers.ensureLayer("LOCKED");
  ASSERT_TRUE(doc.layers.setLayerLocked(locked, true));
  EntityStyle style = doc.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(locked);
  Vec2 a{0, 50};
  Vec2 b{10, 50};
  const std::uint64_t onLocked = doc.store.addLine(a, b, style);
  EXPECT_EQ(nearestCanvasEntity(doc, {5, 50}, 1.0), onLocked);
  ASSERT_TRUE(doc.layers.setLayerOn(locked, false));
  EXPECT_FALSE(nearestCanvasEntity(doc, {5, 50}, 1.0).has_value());

  doc.editScopeRoot = 42;  // a reference edited in place
  // The same click found a line above, so it is the edit scope that stops the pick.
  EXPECT_FALSE(nearestCanvasEntity(doc, {5, 0.5}, 1.0).has_value());
}

TEST_F(EntityHitTest, SelectionMemberBoundsOfVisibleEntitiesAndInstances) {
  const std::uint64_t plain = line({0, 0}, {10, 5});
  // The pair holds an entity id and an instance id, with 0 for the one not used.
  EXPECT_EQ(selectionMemberBounds(doc, {plain, 0}), (Aabb2{0, 0, 10, 5}));
  const std::uint32_t hidden = *doc.layers.ensureLayer("HIDDEN");
  EntityStyle style = doc.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(hidden);
  // The visible line is moved to the hidden layer, so its geometry is unchanged and the missing
  // bounds come from the layer being off.
  doc.store.setEntityStyle(plain, style);
  ASSERT_TRUE(doc.layers.setLayerOn(hidden, false));
  EXPECT_FALSE(selectionMemberBounds(doc, {plain, 0}).isValid());

  EntityStyle content = doc.defaultEntityStyle();
  content.flags |= kStyleNotShownAlone;
  Vec2 a{0, 0};
  Vec2 b{2, 1};
  const std::uint64_t member = doc.store.addLine(a, b, content);
  const std::uint32_t block = doc.blocks.createDefinitionWithMembers("B", {member});
  const std::uint64_t instance =
      doc.blocks.addInstance(block, AffineFunction2D::translation({100, 0}), 0, 0, "");
  EXPECT_EQ(selectionMemberBounds(doc, {0, instance}), (Aabb2{100, 0, 102, 1}));
  // Content shown only through an instance is placed by the block being edited.
  EXPECT_FALSE(selectionMemberBounds(doc, {member, 0}).isValid());
  // With the instance open for editing, its member gets the instance's placement: the line from
  // (0, 0) to (2, 1) is measured at x 100 to 102.
  doc.blockEditStack.push_back(instance);
  ASSERT_EQ(doc.activeBlockEditInstance(), instance);
  EXPECT_EQ(selectionMemberBounds(doc, {member, 0}), (Aabb2{100, 0, 102, 1}));
}

}  // namespace
}  // namespace kv
