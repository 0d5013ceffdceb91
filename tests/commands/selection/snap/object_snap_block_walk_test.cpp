// The snap walk over block content pruned to the query box finds exactly what the full walk
// finds, on random nested, clipped and attributed instances.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commands/selection/snap/internal/snap_sources.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"

namespace kv {
namespace {

// The fixed seed gives the same sequence of engine values on each run, so a failing box number can
// be looked at again.
constexpr std::uint64_t kSeed = 0x5AA7C0DEull;
// Instances and cursors are both spread over a square with this side, so the query boxes fall
// where there is content.
constexpr double kSide = 1000.0;

// Fills a document it only refers to, so the document has to outlive it. One generator serves the
// building and the tests' later draws, so an added or removed draw changes all values after it.
class RandomBlocks {
 public:
  explicit RandomBlocks(Document& document) : doc_(document), random_(kSeed) {}

  // Leaves come first because the nested block refers to them, then instances of all three. It
  // returns void because ASSERT_TRUE leaves the function by a plain return.
  void build() {
    const std::uint32_t leafA = leafDefinition("A", 6);
    const std::uint32_t leafB = leafDefinition("B", 4);
    // A tagged text answers an instance attribute; placed attributes turn pruning off there.
    doc_.blocks.findDefinition(leafB)->components.back().attributeTag = "TAG";
    const std::uint32_t nest = doc_.blocks.addDefinition("NEST", "", {});
    for (int i = 0; i < 3; ++i) {
      // Two of the three nested inserts use leaf A and the middle one leaf B. Only the last is
      // clipped, so clipped and unclipped content sit side by side at depth two.
      const std::uint64_t component =
          doc_.blocks.addNestedInsert(nest, i == 1 ? leafB : leafA, placement(40.0), "");
      if (i == 2) doc_.blocks.findComponent(component)->clip = clipAround(20.0);
    }
    const std::uint32_t definitions[] = {leafA, leafB, nest};
    // The definitions rotate with i % 3 and the clips with i % 4. Because 3 and 4 share no factor,
    // each definition occurs both with and without a clip.
    for (int i = 0; i < 80; ++i) {
      const std::uint32_t definition = definitions[i % 3];
      const std::uint64_t instance =
          doc_.blocks.addInstance(definition, placement(kSide), 0, 0, "");
      if (i % 4 == 0) {
        ASSERT_TRUE(doc_.blocks.setInstanceClip(instance, true, i % 8 == 0, clipPolygon(25.0)));
      }
      // Leaf B is used when i % 3 is 1, so with even i this holds for 4, 10, 16 and so on up to
      // 76, which makes 13 instances with a placed attribute.
      if (definition == leafB && i % 2 == 0) {
        doc_.blocks.findInstance(instance)->attributeValues = {
            {"TAG", "V", 1, AffineFunction2D::translation({unit(-5, 5), unit(-5, 5)})}};
      }
    }
    // This comes last because the tag, the nested clip and the attributes were written straight
    // through pointers after their blocks and instances had been created.
    doc_.blocks.refreshAllDefinitionBounds(doc_);
  }

  double unit(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }

 private:
  // Values in a braced list are evaluated from left to right, so x is always drawn before y.
  Vec2 point(double reach) { return {unit(-reach, reach), unit(-reach, reach)}; }

  std::uint64_t content(EntityKind kind) {
    EntityStyle style = doc_.defaultEntityStyle();
    // The flag keeps the member from being shown as a top-level entity, so it is reached only
    // through its block.
    style.flags |= kStyleNotShownAlone;
    if (kind == EntityKind::kLine) {
      // Separate statements fix the order of the draws. As call arguments they could be evaluated
      // in either order, and the document could differ between compilers.
      Vec2 a = point(15);
      Vec2 b = point(15);
      return doc_.store.addLine(a, b, style);
    }
    if (kind == EntityKind::kPoint) {
      Vec2 at = point(15);
      return doc_.store.addPoint(at, style);
    }
    if (kind == EntityKind::kText) {
      Vec2 at = point(15);
      return doc_.store.addText(at, "AB\nC", 2.0, unit(0, 6), style, "txt.shx", 0, 0.0, 1.2);
    }
    std::vector<Vec2> points;
    for (int i = 0; i < 4; ++i)
      points.push_back(point(15));
    return doc_.store.addPath(points, false, EntityKind::kPolyline, style);
  }

  std::uint32_t leafDefinition(const std::string& name, int count) {
    const EntityKind kinds[] = {EntityKind::kLine, EntityKind::kPolyline, EntityKind::kPoint};
    std::vector<std::uint64_t> members;
    // The kinds rotate, so a count of 6 gives two of each, and a count of 4 gives two lines, one
    // polyline and one point.
    for (int i = 0; i < count; ++i)
      members.push_back(content(kinds[i % 3]));
    // The text has to be the last member, since build() finds it as the last component when it
    // sets the tag.
    members.push_back(content(EntityKind::kText));
    return doc_.blocks.createDefinitionWithMembers(name, members);
  }

  // A similarity: turned, scaled 0.5..2 and moved within the reach.
  AffineFunction2D placement(double reach) {
    const double angle = unit(0, 6.283);
    const double scale = unit(0.5, 2.0);
    AffineFunction2D map = AffineFunction2D::translation({unit(0, reach), unit(0, reach)});
    // The columns are (c, s) and (-s, c) times the scale, so the map turns and scales evenly
    // without mirroring. Circles stay circles and right angles stay right angles.
    map.m00 = scale * std::cos(angle);
    map.m10 = scale * std::sin(angle);
    map.m01 = -map.m10;
    map.m11 = map.m00;
    return map;
  }

  std::vector<Vec2> clipPolygon(double reach) {
    // Two opposite corners are fixed and the other two are random, so the outline varies from a
    // plain quadrilateral to a concave one.
    return {point(reach), {reach, -reach}, point(reach) + Vec2{reach, reach}, {-reach, reach}};
  }

  XclipBoundary clipAround(double reach) {
    XclipBoundary boundary;
    boundary.state = kXclipEnabled;
    boundary.polygon = {{-reach, -reach}, {reach, -reach}, {reach, reach}, {-reach, reach}};
    // The hash is computed from the polygon, so the polygon must be filled in first.
    boundary.hash = XclipBoundary::computeHash(0, boundary.polygon);
    return boundary;
  }

  Document& doc_;
  std::mt19937_64 random_;
};

std::vector<ObjectSnapCandidate> walk(Document& doc, const ObjectSnapBuildParams& params,
                                      bool pruned) {
  // Both variants feed the same kind of collector and sources and differ only in which leaves they
  // visit, so a difference in the results must come from the pruning.
  snap_internal::SnapCollector collector(doc, params);
  snap_internal::SnapSources sources(collector, doc);
  if (pruned) {
    // Pruning uses the collector's own box and not the one in the parameters, because the
    // collector accepts points in a slightly larger box.
    snap_internal::walkBlockContentForSnaps(sources, collector.queryBox());
  } else {
    // The visitor is passed by reference wrapper, so it must stay alive until the walk returns.
    const ObjectSnapBlockVisitor visitor{sources};
    walkBlockLeaves(doc.blocks, 0, std::cref(visitor));
  }
  return collector.finish();
}

TEST(ObjectSnapBlockWalk, PruningToTheQueryBoxChangesNoCandidate) {
  Document doc;
  RandomBlocks blocks(doc);
  blocks.build();
  std::size_t withCandidates = 0;
  for (int i = 0; i < 300; ++i) {
    const Vec2 cursor{blocks.unit(0, kSide), blocks.unit(0, kSide)};
    const double reach = blocks.unit(2, 40);
    // Fresh parameters in each round keep a setting from carrying over to the next box.
    ObjectSnapBuildParams params;
    params.modes = kAllObjectSnapModes;
    params.cursor = cursor;
    params.queryBox = {cursor.x - reach, cursor.y - reach, cursor.x + reach, cursor.y + reach};
    params.radius = reach;
    // Every other box has a base point, so perpendicular and tangent candidates are compared as
    // well as their absence.
    params.basePresent = i % 2;
    params.basePoint = {blocks.unit(0, kSide), blocks.unit(0, kSide)};
    // A limit of 0 means no limit. Every third box compares the full lists, and the others the
    // lists cut to the nearest 384.
    params.limit = i % 3 == 0 ? 0 : 384;
    const std::vector<ObjectSnapCandidate> pruned = walk(doc, params, true);
    // The vectors are compared element by element, so the order of the candidates must match as
    // well as their contents.
    ASSERT_EQ(pruned, walk(doc, params, false)) << "box " << i;
    if (!pruned.empty()) ++withCandidates;
  }
  // The boxes are a real sample, not a run of empty answers.
  EXPECT_GT(withCandidates, 100u);
}

TEST(ObjectSnapBlockWalk, PruningSkipsContentAwayFromTheBox) {
  Document doc;
  RandomBlocks blocks(doc);
  blocks.build();
  std::size_t all = 0;
  std::size_t near = 0;
  walkBlockLeaves(doc.blocks, 0, [&](const BlockLeaf&) { ++all; });
  // The box covers 1/400 of the area in which instances are placed, so a walk that prunes should
  // pass most leaves by.
  walkCulledBlockLeaves(doc.blocks, {{0, 0, 50, 50}, 0.0}, [&](const BlockLeaf&) { ++near; });
  // Multiplying the smaller count avoids the rounding of an integer division: fewer than a quarter
  // of the leaves may be visited.
  EXPECT_LT(near * 4, all);
}

}  // namespace
}  // namespace kv
