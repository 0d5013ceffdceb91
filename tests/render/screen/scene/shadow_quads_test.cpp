// The sun-shadow quads: the offset of a height under a sun, which objects cast, how many edges
// each kind gives, block instances with nested inserts and clips, the cap and the view box.
#include "render/screen/scene/shadow_quads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "tests/support/math_constants.h"

namespace kv::ui {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

// The points come by value, so that calls can pass braced pairs while the store is handed named
// variables.
std::uint64_t addLine(Document& doc, Vec2 a, Vec2 b, const EntityStyle& style) {
  return doc.store.addLine(a, b, style);
}

std::uint64_t addPath(Document& doc, std::vector<Vec2> points, bool closed) {
  return doc.store.addPath(points, closed, EntityKind::kPolyline, doc.defaultEntityStyle());
}

// A sun at 45 degrees from the north: a height h casts its shadow h units towards -y.
std::vector<ShadowQuad> collectAt45(const Document& doc, const Aabb2* viewBox = nullptr) {
  return collectShadowQuads(doc, 0.0, 45.0, viewBox);
}

TEST(ShadowOffset, PointsAwayFromTheSunWithTheLengthOfTheElevation) {
  // The offset is height / tan(elevation) long and points along (-sin, -cos) of the azimuth, which
  // turns clockwise from north: 5 / tan 45 = 5, so azimuth 0 gives (0, -5) and azimuth 90 gives
  // (-5, 0).
  const std::optional<Vec2> north = shadowOffset(5.0, 0.0, 45.0);
  ASSERT_TRUE(north);
  EXPECT_EQ(north->x, -0.0);
  EXPECT_NEAR(north->y, -5.0, 1e-12);
  const std::optional<Vec2> east = shadowOffset(5.0, 90.0, 45.0);
  ASSERT_TRUE(east);
  EXPECT_NEAR(east->x, -5.0, 1e-12);
  EXPECT_NEAR(east->y, 0.0, 1e-12);
  // Lower suns cast longer shadows.
  const std::optional<Vec2> low = shadowOffset(1.0, 180.0, 30.0);
  // With the sun in the south the shadow falls towards +y, and 1 / tan 30 = 1.732 is the square
  // root of 3.
  ASSERT_TRUE(low);
  EXPECT_NEAR(low->y, std::sqrt(3.0), 1e-12);
}

TEST(ShadowOffset, RefusesHeightsSunsAndLengthsOutOfRange) {
  // The limit of 1e12 holds for the height and, separately, for the shadow's length: height 1e12
  // passes at 60 degrees with a length of about 5.8e11, but at 0.51 degrees the length would be
  // about 1.1e14. The elevation must lie above 0.5 and reach 90 at most.
  const struct {
    const char* name;
    double height, azimuth, elevation;
    bool valid;
  } cases[] = {
      {"sun at 0.5 degrees", 5, 0, 0.5, false},
      {"sun at 0.51 degrees", 5, 0, 0.51, true},
      {"sun overhead", 5, 0, 90, true},
      {"sun past overhead", 5, 0, 90.01, false},
      {"zero height", 0, 0, 45, false},
      {"negative height", -1, 0, 45, false},
      {"height 1e12", 1e12, 0, 60, true},
      {"height above 1e12", 1.000001e12, 0, 45, false},
      {"shadow above 1e12", 1e12, 0, 0.51, false},
      {"height NaN", kNaN, 0, 45, false},
      {"azimuth infinite", 5, kInf, 45, false},
      {"elevation NaN", 5, 0, kNaN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shadowOffset(c.height, c.azimuth, c.elevation).has_value(), c.valid);
  }
}

TEST(ShadowQuads, ALineSweepsIntoOneQuadWithItsCornersInOrder) {
  Document doc;
  const std::uint64_t line = addLine(doc, {0, 0}, {10, 0}, doc.defaultEntityStyle());
  doc.solarHeights[line] = 5.0;
  const std::vector<ShadowQuad> quads = collectAt45(doc);
  ASSERT_EQ(quads.size(), 1u);
  const ShadowQuad& q = quads[0];
  EXPECT_EQ(q.entityId, line);
  // Tag 0 marks an entity that stands in the drawing itself; quads from a block carry the
  // instance's id instead.
  EXPECT_EQ(q.tag, 0u);
  // The corners run a, b, bShifted, aShifted round the quad, the shifted ones being the edge's
  // ends plus the offset (0, -5). The x shift is a zero, so x compares exactly, while y carries
  // the rounding of the tangent.
  EXPECT_EQ(q.a.x, 0.0);
  EXPECT_EQ(q.b.x, 10.0);
  EXPECT_EQ(q.bShifted.x, 10.0);
  EXPECT_NEAR(q.bShifted.y, -5.0, 1e-12);
  EXPECT_EQ(q.aShifted.x, 0.0);
  EXPECT_NEAR(q.aShifted.y, -5.0, 1e-12);
  // The same sun at 0.5 degrees casts nothing.
  EXPECT_TRUE(collectShadowQuads(doc, 0.0, 0.5, nullptr).empty());
}

TEST(ShadowQuads, EachKindGivesOneQuadPerEdge) {
  Document doc;
  // A closed path has an edge back to its start: 3 edges for three points, against 2 when it is
  // open.
  const std::uint64_t closedTriangle = addPath(doc, {{0, 0}, {10, 0}, {5, 5}}, true);
  const std::uint64_t openTriangle = addPath(doc, {{20, 0}, {30, 0}, {25, 5}}, false);
  // Closing two points would only retrace the same edge, so they give one quad and not two.
  const std::uint64_t closedTwo = addPath(doc, {{40, 0}, {50, 0}}, true);
  // Each loop closes without repeating its first point, and the inner one counts like the outer: 4
  // + 4 = 8 edges.
  const std::uint64_t surface = doc.store.addSurface(
      {{{0, 20}, {10, 20}, {10, 30}, {0, 30}}, {{2, 22}, {4, 22}, {4, 24}, {2, 24}}},
      doc.defaultEntityStyle(), SurfaceMaterial{});
  Vec2 at{60, 0};
  const std::uint64_t text =
      doc.store.addText(at, "A", 2.5, 0.0, doc.defaultEntityStyle(), "", 0, 0.0, 1.0);
  const struct {
    const char* name;
    std::uint64_t id;
    std::size_t quads;
  } cases[] = {{"closed polyline of 3 points", closedTriangle, 3},
               {"open polyline of 3 points", openTriangle, 2},
               {"closed polyline of 2 points", closedTwo, 1},
               {"surface of two 4-point loops", surface, 8},
               {"text", text, 0},
               {"missing entity", 9999, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole map is replaced, so the quads counted come from this case's entity alone.
    doc.solarHeights = {{c.id, 3.0}};
    const std::vector<ShadowQuad> quads = collectAt45(doc);
    EXPECT_EQ(quads.size(), c.quads);
    for (const ShadowQuad& quad : quads)
      EXPECT_EQ(quad.entityId, c.id);
  }
}

TEST(ShadowQuads, HiddenLayersAndDefinitionMembersCastNothing) {
  Document doc;
  const std::vector<std::uint32_t> layers = doc.layers.addLayers({"OFF", "FROZEN"});
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_TRUE(doc.layers.setLayerOn(layers[0], false));
  ASSERT_TRUE(doc.layers.setLayerFrozen(layers[1], true));
  EntityStyle off = doc.defaultEntityStyle();
  off.layerId = static_cast<std::int32_t>(layers[0]);
  EntityStyle frozen = doc.defaultEntityStyle();
  frozen.layerId = static_cast<std::int32_t>(layers[1]);
  EntityStyle missing = doc.defaultEntityStyle();
  // No layer with this id is added here; a line on it casts nothing, like one on a hidden layer.
  missing.layerId = 77;
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  for (const EntityStyle& style : {off, frozen, missing, member})
    doc.solarHeights[addLine(doc, {0, 0}, {10, 0}, style)] = 5.0;
  EXPECT_TRUE(collectAt45(doc).empty());
  // The same geometry and height in the default style does cast, which shows that the empty result
  // above comes from the styles.
  const std::uint64_t shown = addLine(doc, {0, 0}, {10, 0}, doc.defaultEntityStyle());
  doc.solarHeights[shown] = 5.0;
  EXPECT_EQ(collectAt45(doc).size(), 1u);
}

TEST(ShadowQuads, ABlockCastsEveryNestedComponentTaggedWithItsInstanceAndUnclipped) {
  Document doc;
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  const std::uint64_t inner = addLine(doc, {0, 0}, {1, 0}, member);
  const std::uint64_t outer = addLine(doc, {0, 0}, {0, 1}, member);
  const std::uint64_t hidden = addLine(doc, {0, 0}, {0, 1}, [&] {
    EntityStyle style = member;
    style.layerId = static_cast<std::int32_t>(doc.layers.addLayers({"FROZEN"}).at(0));
    return style;
  }());
  ASSERT_TRUE(doc.layers.setLayerFrozen(
      static_cast<std::uint32_t>(doc.store.entityStyle(hidden)->layerId), true));
  // LEAF sits in TOP at x 100 and TOP is inserted at x 1000, so the moves add up: the inner line
  // starts at 0 + 100 + 1000 = 1100 and the outer one at 1000.
  const std::uint32_t leaf = doc.blocks.createDefinitionWithMembers("LEAF", {inner});
  const std::uint32_t top = doc.blocks.createDefinitionWithMembers("TOP", {outer, hidden});
  ASSERT_NE(doc.blocks.addNestedInsert(top, leaf, AffineFunction2D::translation({100, 0}), ""), 0u);
  const std::uint64_t instance =
      doc.blocks.addInstance(top, AffineFunction2D::translation({1000, 0}), 0, 0, "");
  // A clip far away from every component would hide them all on screen.
  XclipBoundary& clip = doc.blocks.findInstance(instance)->clip;
  clip.state = kXclipEnabled;
  clip.polygon = {{-900, -900}, {-800, -900}, {-800, -800}, {-900, -800}};
  // The clip's fields are set directly, so the hash and the bounds have to be made to agree with
  // the polygon here.
  clip.hash = XclipBoundary::computeHash(0, clip.polygon);
  clip.bounds = {-900, -900, -800, -800};
  doc.blockSolarHeights[instance] = 2.0;
  doc.blockSolarHeights[instance + 100] = 2.0;  // no such instance
  doc.solarHeights[inner] = 2.0;                // a definition member alone

  const std::vector<ShadowQuad> quads = collectAt45(doc);
  // Just the inner and the outer line cast: the frozen member, the unknown instance and the inner
  // line's own height add nothing.
  ASSERT_EQ(quads.size(), 2u);
  bool sawInner = false;
  bool sawOuter = false;
  for (const ShadowQuad& quad : quads) {
    // A nested component is tagged with the placed instance too, while entityId still names the
    // line inside its definition.
    EXPECT_EQ(quad.tag, instance);
    if (quad.entityId == inner) {
      sawInner = true;
      EXPECT_EQ(quad.a.x, 1100.0);
      EXPECT_EQ(quad.b.x, 1101.0);
    }
    if (quad.entityId == outer) {
      sawOuter = true;
      EXPECT_EQ(quad.a.x, 1000.0);
      EXPECT_NEAR(quad.aShifted.y, -2.0, 1e-12);
    }
  }
  EXPECT_TRUE(sawInner);
  EXPECT_TRUE(sawOuter);
}

TEST(ShadowQuads, StopAtTheCap) {
  Document doc;
  // 60001 points make 60000 edges when open and 60001 when closed. The checks below work only
  // while kShadowQuadCap is not above what these paths give, so a much larger cap needs more
  // points.
  std::vector<Vec2> points;
  for (int i = 0; i <= 60000; ++i)
    points.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
  doc.solarHeights[addPath(doc, points, false)] = 1.0;
  // The cap counts over all entities together, so this further line must not add to a full list.
  doc.solarHeights[addLine(doc, {0, 5}, {1, 5}, doc.defaultEntityStyle())] = 1.0;
  EXPECT_EQ(collectAt45(doc).size(), kShadowQuadCap);

  Document blocks;
  EntityStyle member = blocks.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  const std::uint32_t definition = blocks.blocks.createDefinitionWithMembers(
      "MANY", {blocks.store.addPath(points, true, EntityKind::kPolyline, member)});
  blocks.blockSolarHeights[blocks.blocks.addInstance(definition, {}, 0, 0, "")] = 1.0;
  EXPECT_EQ(collectAt45(blocks).size(), kShadowQuadCap);
}

TEST(ShadowQuads, QuadsOutsideTheViewBoxAreDropped) {
  Document doc;
  // Height 5 under the sun at 45 degrees: the quad spans y from -5 to 0.
  const std::uint64_t line = addLine(doc, {0, 0}, {10, 0}, doc.defaultEntityStyle());
  doc.solarHeights[line] = 5.0;
  // Boxes are min x, min y, max x, max y. The second spans y -4.5 to -4 and misses the line at y
  // 0, so the culling has to look at the swept quad and not at its source edge.
  const struct {
    const char* name;
    Aabb2 box;
    std::size_t quads;
  } cases[] = {{"box around the line", {-1, -1, 11, 1}, 1},
               {"box touching only the shadow", {4, -4.5, 6, -4}, 1},
               {"box below the shadow", {0, -20, 10, -6}, 0},
               {"box to the right", {11, -5, 20, 0}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collectAt45(doc, &c.box).size(), c.quads);
  }
}

}  // namespace
}  // namespace kv::ui
