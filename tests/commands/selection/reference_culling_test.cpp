// Culled reference picks and box selections answer as a walk over every copy does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands/selection/drawing_content_box.h"
#include "commands/selection/entity_area_tests.h"
#include "commands/selection/entity_pick.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/reference_selection.h"
#include "tests/commands/selection/reference_host.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;
using test::ReferenceHost;

using kv::test::kInf;

// Every copy of every placement, rows outer and columns inner, placed through the outer
// transform.
std::vector<AffineFunction2D> everyCopy(const XrefPlacement& placement,
                                        const AffineFunction2D& outer) {
  // Counts of 0 are raised to 1, so a placement yields at least one copy. Callers compare
  // selections as ordered lists, which makes the row-by-row order part of the result.
  std::vector<AffineFunction2D> copies;
  const int rows = std::max<int>(placement.rowCount, 1);
  const int columns = std::max<int>(placement.columnCount, 1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Spacing is added to the translation after the placement's own rotation and scale, so those
      // do not turn or stretch the grid; only the outer transform does. With tx = 5, column
      // spacing x = 10 and row spacing x = 0, the copy at row 1, column 2 gets tx = 25.
      AffineFunction2D copy = placement.transform;
      copy.tx += c * placement.columnSpacing.x + r * placement.rowSpacing.x;
      copy.ty += c * placement.columnSpacing.y + r * placement.rowSpacing.y;
      copies.push_back(AffineFunction2D::compose(outer, copy));
    }
  }
  return copies;
}

// The plain walk: every entity, every nested copy, no culling. The sources hold no blocks.
struct PlainWalk {
  // Held by reference, so the registry must outlive the walk. The clip pointers gathered on the
  // way down also point into its placements.
  const XrefRegistry& registry;

  // Gives the entity tests a null pointer when no clip applies. Otherwise the pointer refers to
  // the caller's local stack and must not be kept beyond that call.
  const ClipStack* clipOf(const ClipStack& stack) const {
    return stack.entries.empty() ? nullptr : &stack;
  }

  // Calls visit once for each copy placed directly in the given source; going deeper is up to the
  // visitor, which calls pick, bounds or touches again with depth + 1. The depth check ends the
  // recursion even if sources place each other in a circle, and content at depth 64 is still
  // examined while its nested placements are not.
  template <typename Visit>
  void nested(std::uint64_t sourceId, const AffineFunction2D& transform,
              const std::vector<ClipStackEntry>& entries, int depth, Visit&& visit) const {
    if (depth >= 64) return;
    for (const XrefPlacement* placement : registry.placementsOf(sourceId)) {
      const std::shared_ptr<Document> source = registry.sourceDocument(placement->source);
      if (placement->enabled == 0 || !source) continue;
      for (const AffineFunction2D& copy : everyCopy(*placement, transform)) {
        // Each copy starts from a fresh list of its ancestors' clips. Adding to the shared list
        // instead would let one copy's clip hide content of its siblings.
        std::vector<ClipStackEntry> inner = entries;
        if (placement->clip.isActive()) inner.push_back({&placement->clip, copy, placement->id});
        visit(*placement, *source, copy, inner);
      }
    }
  }

  double pick(Document& source, std::uint64_t sourceId, const AffineFunction2D& transform,
              const std::vector<ClipStackEntry>& entries, bool descend, int depth, Vec2 point,
              double tolerance) const {
    const ClipStack stack = buildClipStack(entries);
    // Content of a copy whose keep-inside clip misses the pick box is not examined, nested
    // outlines included.
    const Aabb2 pickBox{point.x - tolerance, point.y - tolerance, point.x + tolerance,
                        point.y + tolerance};
    for (const PreparedClipEntry& entry : stack.entries) {
      if (entry.inverted == 0 && entry.bounds.isValid() && !entry.bounds.intersects(pickBox))
        return kInf;
    }
    double best = kInf;
    for (const std::uint64_t id : source.store.entityIds()) {
      if (source.isEntitySelectable(id)) {
        best = std::min(
            best, placedEntityPickDistance(source, id, point, tolerance, transform, clipOf(stack)));
      }
    }
    // The flag is false when the placement that led here is an overlay: its own entities have been
    // measured above, but placements inside it do not count.
    if (!descend) return best;
    nested(sourceId, transform, entries, depth,
           [&](const XrefPlacement& placement, Document& inner, const AffineFunction2D& copy,
               const std::vector<ClipStackEntry>& innerEntries) {
             // A clipped nested copy is measured by its outline alone and its content is not
             // entered. An unclipped one is searched further, with its own overlay flag deciding
             // whether the level below it counts.
             best = std::min(best, placement.clip.isActive()
                                       ? placement.clip.outlineDistance(copy, point)
                                       : pick(inner, placement.source, copy, innerEntries,
                                              placement.overlay == 0, depth + 1, point, tolerance));
           });
    return best;
  }

  // Gathers the extent of the selectable entities and of the nested copies. Unlike pick, it goes
  // into clipped nested copies too and hands their clips down, so the entity bounds are taken with
  // those clips in force. With nothing to include, the box keeps its default state, which select
  // checks with isValid.
  Aabb2 bounds(Document& source, std::uint64_t sourceId, const AffineFunction2D& transform,
               const std::vector<ClipStackEntry>& entries, bool descend, int depth) const {
    const ClipStack stack = buildClipStack(entries);
    Aabb2 box;
    for (const std::uint64_t id : source.store.entityIds()) {
      if (source.isEntitySelectable(id))
        box.include(placedEntityBounds(source, id, transform, clipOf(stack)));
    }
    if (!descend) return box;
    nested(sourceId, transform, entries, depth,
           [&](const XrefPlacement& placement, Document& inner, const AffineFunction2D& copy,
               const std::vector<ClipStackEntry>& innerEntries) {
             box.include(bounds(inner, placement.source, copy, innerEntries, placement.overlay == 0,
                                depth + 1));
           });
    return box;
  }

  bool touches(Document& source, std::uint64_t sourceId, const AffineFunction2D& transform,
               const std::vector<ClipStackEntry>& entries, bool descend, int depth,
               const Aabb2& box) const {
    const ClipStack stack = buildClipStack(entries);
    // If the clips above rule out anything visible in the box, neither the entities nor the nested
    // copies need testing.
    if (!stack.entries.empty() && !stack.boxMayBeVisible(box)) return false;
    for (const std::uint64_t id : source.store.entityIds()) {
      if (source.isEntitySelectable(id) &&
          entityTouchesBox(source, id, box, transform, clipOf(stack)))
        return true;
    }
    if (!descend) return false;
    bool found = false;
    nested(sourceId, transform, entries, depth,
           [&](const XrefPlacement& placement, Document& inner, const AffineFunction2D& copy,
               const std::vector<ClipStackEntry>& innerEntries) {
             // The leading test of found means that once one copy has matched, the remaining ones
             // are visited without being tested. For a clipped copy, meeting the outline is
             // enough; otherwise its content must touch the box.
             found = found ||
                     (placement.clip.isActive() && placement.clip.outlineTouchesBox(copy, box)) ||
                     touches(inner, placement.source, copy, innerEntries, placement.overlay == 0,
                             depth + 1, box);
           });
    return found;
  }

  // Walks the copies placed in the host drawing itself, whose parent id is 0. Both nearest and
  // select start here, so they agree on which copies exist and in which order.
  template <typename Visit>
  void topCopies(Document& host, Visit&& visit) const {
    for (const XrefPlacement* placement : registry.placementsOf(0)) {
      const std::shared_ptr<Document> source = registry.sourceDocument(placement->source);
      // An unloaded source is let through only when its placement is clipped, because the outline
      // can answer without content. Visitors therefore get a null source in that case and must
      // check the clip before using it.
      if (placement->enabled == 0 || (!source && !placement->clip.isActive())) continue;
      for (const AffineFunction2D& copy : everyCopy(*placement, AffineFunction2D{})) {
        const std::uint64_t hostId = host.xrefHostInstance(*placement, copy);
        // An id of 0 means that no instance in the host stands for this copy, so there is nothing
        // to report for it.
        if (hostId != 0) visit(*placement, source.get(), copy, hostId);
      }
    }
  }

  std::optional<XrefPlacementHit> nearest(Document& host, Vec2 point, double tolerance) const {
    std::optional<XrefPlacementHit> best;
    topCopies(host, [&](const XrefPlacement& placement, Document* source,
                        const AffineFunction2D& copy, std::uint64_t hostId) {
      // The source can be used in the second branch because topCopies passes a null one only
      // together with an active clip.
      const double d = placement.clip.isActive()
                           ? placement.clip.outlineDistance(copy, point)
                           : pick(*source, placement.source, copy, {}, placement.overlay == 0, 0,
                                  point, tolerance);
      // A distance equal to the tolerance still counts. The strict comparison keeps the first copy
      // on a tie, so the walk order decides which host is reported. An infinite distance, meaning
      // nothing was found, fails the first test.
      if (d <= tolerance && (!best || d < best->distance)) best = XrefPlacementHit{hostId, d};
    });
    return best;
  }

  Ids select(Document& host, const Aabb2& box, bool crossing) const {
    Ids selected;
    topCopies(host, [&](const XrefPlacement& placement, Document* source,
                        const AffineFunction2D& copy, std::uint64_t hostId) {
      bool hit = false;
      const bool descend = placement.overlay == 0;
      if (placement.clip.isActive()) {
        // Crossing accepts the outline or visible content, and the content half is skipped when
        // the source is not loaded. A window looks at the outline only, so hidden or protruding
        // content does not matter.
        hit = crossing ? placement.clip.outlineTouchesBox(copy, box) ||
                             (source != nullptr &&
                              touches(*source, placement.source, copy,
                                      {{&placement.clip, copy, placement.id}}, descend, 0, box))
                       : placement.clip.liesWithinBox(copy, box);
      } else {
        const Aabb2 content = bounds(*source, placement.source, copy, {}, descend, 0);
        // A copy without any content has no valid bounds and is never selected. For crossing,
        // meeting the bounds is only a first filter, since a slanted line leaves much of its box
        // empty; a window needs just the bounds.
        hit = content.isValid() &&
              (crossing ? content.intersects(box) &&
                              touches(*source, placement.source, copy, {}, descend, 0, box)
                        : content.liesWithin(box));
      }
      // Several copies can share one host when there are fewer instances than copies. The host is
      // listed once, at the position of its first matching copy.
      if (hit && std::find(selected.begin(), selected.end(), hostId) == selected.end())
        selected.push_back(hostId);
    });
    return selected;
  }
};

// All values are drawn from one seeded engine, so a failing trial can be repeated by its number
// with the same standard library. Adding or removing a draw shifts every value after it and
// thereby changes the later cases.
struct RandomGraph {
  explicit RandomGraph(unsigned seed) : random(seed) {}

  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  }
  // Yields 0 to 3, so that the zero count, which stands for a single copy, is also exercised.
  int count() { return std::uniform_int_distribution<int>(0, 3)(random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }

  std::vector<std::pair<Vec2, Vec2>> lines(int n) {
    std::vector<std::pair<Vec2, Vec2>> result;
    for (int i = 0; i < n; ++i)
      result.push_back({{uniform(0, 10), uniform(0, 10)}, {uniform(0, 10), uniform(0, 10)}});
    return result;
  }

  XrefPlacement placement(std::uint64_t parent, std::uint64_t source, const std::string& key) {
    // A rotation of up to 3 radians either way with one scale factor for both axes. The scale is
    // at least 0.5, so the transform never collapses and can always be inverted.
    const double angle = uniform(-3, 3);
    const double scale = uniform(0.5, 2);
    AffineFunction2D transform{uniform(-10, 10),         uniform(-10, 10),
                               scale * std::cos(angle),  scale * std::sin(angle),
                               -scale * std::sin(angle), scale * std::cos(angle)};
    XrefPlacement placed = ReferenceHost::placement(parent, source, transform, key);
    placed.columnCount = static_cast<std::uint16_t>(count());
    placed.rowCount = static_cast<std::uint16_t>(count());
    // Skewed and negative spacings.
    placed.columnSpacing = {uniform(-15, 15), uniform(-4, 4)};
    placed.rowSpacing = {uniform(-4, 4), uniform(-15, 15)};
    if (chance(0.4)) {
      // The corner is at most 6 and the side at most 4, which keeps the clip within the 0 to 10
      // square where the lines are drawn. It can therefore cut through content or miss it.
      const double x = uniform(0, 6);
      const double y = uniform(0, 6);
      placed.clip = test::squareClip(x, y, x + uniform(1, 4), y + uniform(1, 4));
    }
    placed.overlay = chance(0.2) ? 1 : 0;
    return placed;
  }

  std::mt19937 random;
};

// Builds two placements of middle in the host, with leaf nested in middle, then asks the culled
// functions and the plain walk the same questions. Any copy that culling drops wrongly shows up as
// a difference.
TEST(ReferenceCulling, CulledAnswersEqualAWalkOverEveryCopy) {
  int hits = 0;
  for (unsigned trial = 0; trial < 15; ++trial) {
    SCOPED_TRACE(trial);
    RandomGraph make(trial + 1);
    ReferenceHost graph;
    const std::uint64_t leaf = graph.source("leaf", make.lines(3));
    const std::uint64_t middle = graph.source("middle", make.lines(2));
    ASSERT_NE(graph.place(make.placement(middle, leaf, "N")), 0u);
    for (const std::string key : {"P0", "P1"}) {
      const XrefPlacement placed = make.placement(0, middle, key);
      ASSERT_NE(graph.place(placed), 0u);
      const std::vector<AffineFunction2D> copies = everyCopy(placed, AffineFunction2D{});
      // Places one to four instances on randomly chosen copies, possibly the same copy twice.
      // Other copies are left without an instance of their own, which also tests how hosts are
      // matched. The placement's key is used as the instance's handle, which links the two.
      for (int i = 0, hosts = 1 + make.count(); i < hosts; ++i) {
        const AffineFunction2D& copy =
            copies[std::uniform_int_distribution<std::size_t>(0, copies.size() - 1)(make.random)];
        graph.hostInstance(key, copy);
      }
    }
    const PlainWalk plain{*graph.registry};
    for (int q = 0; q < 20; ++q) {
      const Vec2 point{make.uniform(-40, 60), make.uniform(-40, 60)};
      const double tolerance = make.uniform(0.2, 3);
      const std::optional<XrefPlacementHit> culled =
          nearestXrefPlacement(graph.host, point, tolerance);
      const std::optional<XrefPlacementHit> walked = plain.nearest(graph.host, point, tolerance);
      // This has to stop the test on a mismatch, because the block below reads both results once
      // the culled one is known to be set.
      ASSERT_EQ(culled.has_value(), walked.has_value()) << point.x << "," << point.y;
      if (culled) {
        ++hits;
        EXPECT_EQ(culled->instanceId, walked->instanceId);
        EXPECT_DOUBLE_EQ(culled->distance, walked->distance);
      }
      const double x = make.uniform(-40, 50);
      const double y = make.uniform(-40, 50);
      const Aabb2 box{x, y, x + make.uniform(1, 40), y + make.uniform(1, 40)};
      for (const bool crossing : {false, true}) {
        const Ids selected = selectXrefPlacements(graph.host, box, crossing);
        // The vectors are compared element by element, so the order of the hosts must match as
        // well as the set.
        EXPECT_EQ(selected, plain.select(graph.host, box, crossing)) << crossing;
        hits += selected.empty() ? 0 : 1;
      }
    }
  }
  // The cases must reach something for the comparison to mean anything.
  EXPECT_GT(hits, 80);
}

// With 65535 rows and columns there are over four billion copies, far too many to walk, so the
// reference answer comes from a 20 by 20 array. This works because all queries stay clear of copy
// 20, which starts at 200.
TEST(ReferenceCulling, HugeArrayAnswersAsItsCornerCut) {
  const auto build = [](ReferenceHost& graph, std::uint16_t count) {
    XrefPlacement placed = ReferenceHost::placement(
        0, graph.source("cell", {{{0, 0}, {3, 0}}, {{0, 0}, {0, 3}}}), AffineFunction2D{}, "A");
    placed.columnCount = count;
    placed.rowCount = count;
    placed.columnSpacing = {10, 0};
    placed.rowSpacing = {0, 10};
    graph.place(placed);
    // Only four copies get an instance of their own. The column drives x and the row drives y, so
    // row 3, column 5 stands at (50, 30).
    for (const auto& [r, c] : {std::pair{0, 0}, {3, 5}, {7, 2}, {19, 19}})
      graph.hostInstance("A", AffineFunction2D::translation({10.0 * c, 10.0 * r}));
  };
  ReferenceHost huge;
  ReferenceHost cut;
  build(huge, 65535);
  build(cut, 20);
  // The largest x is 190.8 and the largest y is 191.45. With a tolerance of 1 no pick reaches 200,
  // where the two arrays begin to differ.
  for (double x = 0.5; x < 200; x += 17.3) {
    for (double y = 0.25; y < 200; y += 23.9) {
      const auto a = nearestXrefPlacement(huge.host, {x, y}, 1.0);
      const auto b = nearestXrefPlacement(cut.host, {x, y}, 1.0);
      ASSERT_EQ(a.has_value(), b.has_value());
      if (a) {
        // Ids from two separate documents can be compared because build makes the same calls in
        // the same order on both.
        EXPECT_EQ(a->instanceId, b->instanceId);
      }
    }
  }
  // The first box holds all 400 copies of the cut, whose last cell ends at 193. The second cuts
  // through the middle. The third lies above the horizontal strokes at y = 0, so a window finds no
  // whole cell there, while crossing meets the vertical strokes from x = 110 to 190.
  for (const Aabb2& box : {Aabb2{-5, -5, 195, 195}, Aabb2{25, 15, 80, 60}, Aabb2{101, 1, 199, 9}}) {
    for (const bool crossing : {false, true}) {
      EXPECT_EQ(selectXrefPlacements(huge.host, box, crossing),
                selectXrefPlacements(cut.host, box, crossing));
    }
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(DrawingContentBox, CoversHiddenLayersAndBlockContentAndFollowsChanges) {
  Document doc;
  const std::uint32_t frozen = doc.layers.addLayers({"FROZEN"})[0];
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  EntityStyle style = doc.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(frozen);
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  doc.store.addLine(a, b, style);
  // Asking once before the next additions matters: the second call must then reflect the changed
  // drawing and not repeat this answer.
  EXPECT_EQ(drawingContentBox(doc), (Aabb2{0, 0, 1, 1}));
  style.flags |= kStyleNotShownAlone;
  Vec2 c{0, 0};
  Vec2 d{2, 0};
  const std::uint32_t block =
      doc.blocks.createDefinitionWithMembers("B", {doc.store.addLine(c, d, style)});
  doc.blocks.addInstance(block, AffineFunction2D::translation({-10, 5}), 0, 0, "");
  // The frozen line gives 0 to 1 on both axes, the block's member line where it was drawn reaches
  // x = 2, and the instance adds its content from (-10, 5) to (-8, 5). Together they span -10 to 2
  // by 0 to 5.
  EXPECT_EQ(drawingContentBox(doc), (Aabb2{-10, 0, 2, 5}));
}

}  // namespace
}  // namespace kv
