// Crossing-polygon selection and the per-kind polygon tests.
#include "commands/selection/polygon_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "tests/commands/selection/ray_entity.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// The crossing polygon of a typed CP 8,-1 12,-1 12,1 8,1.
const std::vector<Vec2> kRightEnd{{8, -1}, {12, -1}, {12, 1}, {8, 1}};

// Google Test builds a new fixture for each test, so every test starts with its own empty document
// and no entity carries over from another.
class PolygonSelectionTest : public ::testing::Test {
 protected:
  EntityStyle style() const { return doc.defaultEntityStyle(); }
  std::uint64_t line(Vec2 a, Vec2 b) { return doc.store.addLine(a, b, style()); }

  Document doc;
};

// Each entity is asked about by its own id, so all of them can share one document without
// affecting each other's answer. A point lies in the diamond when |x| + |y| is at most 2, which is
// the quick way to check the expected values below.
TEST_F(PolygonSelectionTest, EntityKindsTouchThePolygon) {
  // A diamond around (0, 0) with radius 2.
  const std::vector<Vec2> diamond{{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
  Vec2 at{0, 0};
  Vec2 far{50, 50};
  Vec2 p1{-10, -1};
  Vec2 p2{10, -1};
  Vec2 p3{0, 1};
  // The ray's base and direction alone span only x = -10 to -9, short of the diamond's left tip at
  // x = -2. It touches only if it is followed past base + direction.
  const std::uint64_t rayId = test::addRayEntity(doc, {-10, 0}, {1, 0});
  const std::vector<Vec2> corner{{1.5, 1.5}, {5, 1.5}, {5, 5}};
  // This square contains the whole diamond, but its sides stay at distance 5 from the axes and
  // never meet it. The closed path and the surface made from it must both answer false:
  // surrounding the polygon is not touching it.
  const std::vector<Vec2> aroundDiamond{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  struct Case {
    const char* kind;
    std::uint64_t id;
    bool touches;
  };
  const Case cases[] = {
      {"line through", line({-5, 0}, {5, 0}), true},
      {"line beside", line({3, -5}, {3, 5}), false},
      {"ray towards", rayId, true},
      {"open path missing", doc.store.addPath(corner, false, EntityKind::kPolyline, style()),
       false},
      {"closed path via its closing edge",
       doc.store.addPath(std::vector<Vec2>{{0.5, 0.5}, {5, 5}, {5, 0.5}}, true,
                         EntityKind::kPolyline, style()),
       true},
      {"path around it", doc.store.addPath(aroundDiamond, true, EntityKind::kCurve, style()),
       false},
      {"dimension",
       doc.store.addDimension(p1, p2, p3, style(), 1, 0.0, "Standard", "", DimensionMetadata{}),
       true},
      {"point inside", doc.store.addPoint(at, style()), true},
      {"point outside", doc.store.addPoint(far, style()), false},
      {"text anchored inside", doc.store.addText(at, "abc", 1, 0, style(), "", 0, 0, 1.2), true},
      {"surface edge crossing",
       doc.store.addSurface({{{1, -1}, {6, -1}, {6, 1}, {1, 1}}}, style(), {}), true},
      {"surface around it", doc.store.addSurface({aroundDiamond}, style(), {}), false},
      {"absent", 999999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(entityTouchesPolygon(doc, c.id, diamond), c.touches);
  }
}

// The target runs along y = 0 and ends at x = 10, inside the rectangle that starts at x = 8. The
// second line, at y = 5, passes above it.
TEST_F(PolygonSelectionTest, KeepsTouchingEntitiesAndInstancesByInsertionPoint) {
  const std::uint64_t target = line({0, 0}, {10, 0});
  line({0, 5}, {10, 5});
  // A line in the polygon's bounding box but outside the polygon itself.
  const std::vector<Vec2> triangle{{8, -1}, {12, -1}, {12, 3}};
  // The triangle's slanted side follows y = x - 9, with the inside below it. At x = 9 that side is
  // at y = 0, so this line at y = 2.5 is outside, while the target is inside from x = 9 to 10.
  line({8.5, 2.5}, {9, 2.5});
  const BoundsSelection cp = selectByPolygon(doc, kRightEnd);
  EXPECT_EQ(cp.entityIds, (Ids{target}));
  ASSERT_TRUE(cp.polygon.has_value());
  EXPECT_EQ(*cp.polygon, kRightEnd);
  EXPECT_EQ(selectByPolygon(doc, triangle).entityIds, (Ids{target}));

  // An instance whose content crosses the polygon but whose insertion point is outside.
  EntityStyle content = style();
  content.flags |= kStyleNotShownAlone;
  Vec2 a{0, 0};
  Vec2 b{20, 0};
  const std::uint32_t definition =
      doc.blocks.createDefinitionWithMembers("BAR", {doc.store.addLine(a, b, content)});
  // This copy's content runs from (0, 10) to (20, 10), straight across the band below, yet its
  // insertion point at x = 0 is left of the band. The other instance is inserted at (9, 20),
  // within it.
  const std::uint64_t outside =
      doc.blocks.addInstance(definition, AffineFunction2D::translation({0, 10}), 0, 0, "");
  const std::uint64_t inside =
      doc.blocks.addInstance(definition, AffineFunction2D::translation({9, 20}), 0, 0, "");
  const std::vector<Vec2> band{{8, 9}, {12, 9}, {12, 21}, {8, 21}};
  EXPECT_EQ(selectByPolygon(doc, band).instanceIds, (Ids{inside}));
  EXPECT_NE(outside, inside);
}

TEST_F(PolygonSelectionTest, InvalidPolygonSelectsNothingAndLeavesStay) {
  line({0, 0}, {10, 0});
  // The two slanted sides cross at (10, 0), exactly where the line ends, so an empty result comes
  // from refusing the polygon and not from missing the line.
  const std::vector<Vec2> bowTie{{8, -1}, {12, 1}, {12, -1}, {8, 1}};
  const BoundsSelection crossed = selectByPolygon(doc, bowTie);
  EXPECT_TRUE(crossed.entityIds.empty());
  EXPECT_FALSE(crossed.polygon.has_value());
  EXPECT_FALSE(selectByPolygon(doc, std::vector<Vec2>{{0, 0}, {1, 1}}).polygon.has_value());

  // Imported leaves keep the bounding box's crossing result even outside the polygon.
  DwgStagingDocument staged = test::stagingDocument();
  // Over x = 8.2 to 8.4 the triangle's slanted side lies near y = -0.9 to -0.8, far below this
  // line, which is still within the bounding box of 8 to 12 by -1 to 1.
  staged.entities.push_back(test::stagedLine({8.2, 0.8}, {8.4, 0.9}));
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  const std::vector<Vec2> triangle{{8, -1}, {12, -1}, {12, 1}};
  EXPECT_EQ(selectByPolygon(doc, triangle).semanticRefs.size(), 1u);
}

}  // namespace
}  // namespace kv
