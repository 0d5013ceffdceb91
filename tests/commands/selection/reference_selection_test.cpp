// Reference placement picks and box selections through host instances, arrays, clips, nested
// and overlay placements.
#include "commands/selection/reference_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/selection/area_selection.h"
#include "tests/commands/selection/reference_host.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;
using test::ReferenceHost;
using test::squareClip;

AffineFunction2D at(double x, double y) {
  return AffineFunction2D::translation({x, y});
}

// Returns 0 when nothing is within the tolerance, which lets the tests compare a miss and a hit in
// the same way.
std::uint64_t pickedHost(Document& document, Vec2 point, double tolerance) {
  const std::optional<XrefPlacementHit> hit = nearestXrefPlacement(document, point, tolerance);
  return hit ? hit->instanceId : 0;
}

TEST(ReferenceSelection, NoRegistryFindsNothing) {
  ReferenceHost graph;
  const std::uint64_t source = graph.source("a", {{{0, 0}, {10, 0}}});
  graph.place(ReferenceHost::placement(0, source, at(0, 0), "A"));
  graph.hostInstance("A", at(0, 0));
  // Shows that the setup can be picked, so that the misses below are due to the removed registry
  // alone.
  EXPECT_NE(pickedHost(graph.host, {5, 0}, 0.5), 0u);
  graph.host.xrefRegistry.reset();
  // Both handles have to be cleared, since the fixture keeps its own shared pointer and the weak
  // one could still be locked.
  graph.host.xrefRegistryWeak.reset();
  EXPECT_EQ(pickedHost(graph.host, {5, 0}, 0.5), 0u);
  EXPECT_TRUE(selectXrefPlacements(graph.host, {-1, -1, 11, 1}, true).empty());
}

// The clip stands at x = 100 to 110 and y = 0 to 10. With no content loaded, every answer has to
// come from that outline.
TEST(ReferenceSelection, UnloadedClippedPlacementIsFoundByItsClip) {
  ReferenceHost graph;
  XrefPlacement placed = ReferenceHost::placement(0, graph.unloadedSource("u"), at(100, 0), "U");
  placed.clip = squareClip(0, 0, 10, 10);
  graph.place(placed);
  const std::uint64_t host = graph.hostInstance("U", at(100, 0));
  EXPECT_EQ(pickedHost(graph.host, {100.2, 5}, 0.5), host);
  // The centre is 5 away from each side, so being inside the outline is not a hit.
  EXPECT_EQ(pickedHost(graph.host, {105, 5}, 0.5), 0u);
  EXPECT_EQ(selectXrefPlacements(graph.host, {99, -1, 111, 11}, false), (Ids{host}));
  // Starting at x = 101 the box leaves out the left side, and a window needs the whole outline.
  EXPECT_TRUE(selectXrefPlacements(graph.host, {101, -1, 111, 11}, false).empty());
  EXPECT_EQ(selectXrefPlacements(graph.host, {109, 4, 112, 6}, true), (Ids{host}));
  // The box lies wholly inside the outline without meeting a side, and there is no content to
  // cross.
  EXPECT_TRUE(selectXrefPlacements(graph.host, {102, 2, 108, 8}, true).empty());
}

// The line runs from x = 0 to 10 at y = 5 and the clip keeps x = 2 to 8. Picking and crossing
// treat this differently: a pick exactly on the line misses because the outline is 3 away, while a
// crossing box at the same place finds the visible content.
TEST(ReferenceSelection, ClippedCopyIsPickedAtItsOutlineAndCrossedThroughVisibleContent) {
  ReferenceHost graph;
  XrefPlacement placed =
      ReferenceHost::placement(0, graph.source("c", {{{0, 5}, {10, 5}}}), at(0, 0), "C");
  placed.clip = squareClip(2, 0, 8, 10);
  graph.place(placed);
  const std::uint64_t host = graph.hostInstance("C", at(0, 0));
  EXPECT_EQ(pickedHost(graph.host, {5, 5}, 0.5), 0u);
  EXPECT_EQ(pickedHost(graph.host, {2.1, 3}, 0.5), host);
  EXPECT_EQ(selectXrefPlacements(graph.host, {4, 4, 6, 6}, true), (Ids{host}));
  // Content the clip hides does not cross.
  EXPECT_TRUE(selectXrefPlacements(graph.host, {0.5, 4, 1.5, 6}, true).empty());
}

// Each copy is picked at the middle of its own line, so an answer from a neighbouring copy would
// return a different host id.
TEST(ReferenceSelection, ArrayCopiesAnswerWithTheirOwnHosts) {
  ReferenceHost graph;
  XrefPlacement placed =
      ReferenceHost::placement(0, graph.source("a", {{{0, 0}, {1, 0}}}), at(0, 0), "A");
  placed.columnCount = 3;
  placed.rowCount = 2;
  placed.columnSpacing = {10, 0};
  placed.rowSpacing = {0, 10};
  graph.place(placed);
  // Made out of copy order, so that the window's order shows it follows the copies.
  std::uint64_t hosts[2][3];
  // Names all six row and column pairs, which is what fills the whole array before it is read.
  for (const auto& [r, c] : {std::pair{1, 2}, {0, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 2}})
    hosts[r][c] = graph.hostInstance("A", at(10.0 * c, 10.0 * r));
  Ids copyOrder;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(pickedHost(graph.host, {10.0 * c + 0.5, 10.0 * r}, 0.1), hosts[r][c]);
      copyOrder.push_back(hosts[r][c]);
    }
  }
  // The last copy ends at (21, 10), inside the box, so all six are expected, row by row. The
  // general selection below must keep the same order.
  EXPECT_EQ(selectXrefPlacements(graph.host, {-1, -1, 25, 15}, false), copyOrder);
  EXPECT_EQ(selectByBounds(graph.host, {-1, -1, 25, 15}, false).instanceIds, copyOrder);
}

// The column spacing is set although the count is 0: a second copy made by mistake would answer at
// x = 10.5.
TEST(ReferenceSelection, ZeroCountsMakeOneCopy) {
  ReferenceHost graph;
  XrefPlacement placed =
      ReferenceHost::placement(0, graph.source("z", {{{0, 0}, {1, 0}}}), at(0, 0), "Z");
  placed.columnCount = 0;
  placed.rowCount = 0;
  placed.columnSpacing = {10, 0};
  graph.place(placed);
  const std::uint64_t host = graph.hostInstance("Z", at(0, 0));
  EXPECT_EQ(pickedHost(graph.host, {0.5, 0}, 0.1), host);
  EXPECT_EQ(pickedHost(graph.host, {10.5, 0}, 0.1), 0u);
}

// Every case breaks one link between a copy and its instance: the key, the matching handle, the
// reference flag or membership in the isolated set. The content itself lies within reach of all
// three queries.
TEST(ReferenceSelection, CopiesWithoutAHostAreNeverFound) {
  struct Case {
    const char* name;
    std::string key;
    std::string handle;
    bool reference;
    bool outsideWorkingSet;
  };
  const Case cases[] = {{"empty key", "", "", true, false},
                        {"unknown handle", "K", "OTHER", true, false},
                        {"no reference flag", "K", "K", false, false},
                        {"outside the working set", "K", "K", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceHost graph;
    graph.place(
        ReferenceHost::placement(0, graph.source("s", {{{0, 0}, {10, 0}}}), at(0, 0), c.key));
    const std::uint64_t host = graph.hostInstance(c.handle, at(0, 0), c.reference);
    if (c.outsideWorkingSet) {
      graph.host.isolationActive = 1;
      // The set holds only an id that is not the host's, so isolation leaves the host out.
      graph.host.isolatedInstances = {host + 1000};
    }
    EXPECT_EQ(pickedHost(graph.host, {5, 0}, 0.5), 0u);
    EXPECT_TRUE(selectXrefPlacements(graph.host, {-1, -1, 11, 1}, true).empty());
    EXPECT_TRUE(selectXrefPlacements(graph.host, {-1, -1, 11, 1}, false).empty());
  }
}

// The copy stands at x = 48, so the instance at 0 is 48 away and the two at 50 are 2 away. Of
// those two equals the earlier one wins, and it is reported for a pick on the copy's content
// although it is not placed exactly there.
TEST(ReferenceSelection, TheHostWhosePlacementIsClosestStandsForTheCopy) {
  ReferenceHost graph;
  const XrefPlacement placed =
      ReferenceHost::placement(0, graph.source("h", {{{0, 0}, {1, 0}}}), at(48, 0), "H");
  graph.place(placed);
  graph.hostInstance("H", at(0, 0));
  const std::uint64_t closer = graph.hostInstance("H", at(50, 0));
  graph.hostInstance("H", at(50, 0));  // as close, but later
  EXPECT_EQ(graph.host.xrefHostInstance(placed, placed.transform), closer);
  EXPECT_EQ(pickedHost(graph.host, {48.5, 0}, 0.1), closer);
}

// The chain has 70 sources so that it runs past the limit. All transforms leave positions
// unchanged, so the x of a query names the source being looked for.
TEST(ReferenceSelection, NestedChainIsSearchedToDepth64) {
  ReferenceHost graph;
  // Source k holds a line at x = 10k and places source k + 1 where it stands.
  std::vector<std::uint64_t> sources;
  for (int k = 0; k < 70; ++k) {
    const double x = 10.0 * k;
    sources.push_back(graph.source("chain" + std::to_string(k), {{{x, 0}, {x + 1, 0}}}));
  }
  for (int k = 0; k + 1 < 70; ++k) {
    ASSERT_NE(graph.place(ReferenceHost::placement(sources[k], sources[k + 1], at(0, 0),
                                                   "N" + std::to_string(k))),
              0u);
  }
  graph.place(ReferenceHost::placement(0, sources[0], at(0, 0), "TOP"));
  const std::uint64_t host = graph.hostInstance("TOP", at(0, 0));
  // Source 0 is searched at depth 0, so source 64, with its line from 640 to 641, is the last one
  // reached. Source 65 at 650 would need one more step and must not be found.
  EXPECT_EQ(pickedHost(graph.host, {640.5, 0}, 0.1), host);
  EXPECT_EQ(pickedHost(graph.host, {650.5, 0}, 0.1), 0u);
  EXPECT_EQ(selectXrefPlacements(graph.host, {640, -1, 641, 1}, true), (Ids{host}));
  EXPECT_TRUE(selectXrefPlacements(graph.host, {650, -1, 651, 1}, true).empty());
}

// The outer source draws at y = 0 and the nested one at y = 10, so each pick tells which level was
// searched.
TEST(ReferenceSelection, OverlayContentCountsButNotThePlacementsInIt) {
  for (const std::uint8_t overlay : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(overlay));
    ReferenceHost graph;
    const std::uint64_t outer = graph.source("outer", {{{0, 0}, {1, 0}}});
    const std::uint64_t inner = graph.source("inner", {{{0, 10}, {1, 10}}});
    graph.place(ReferenceHost::placement(outer, inner, at(0, 0), "IN"));
    XrefPlacement placed = ReferenceHost::placement(0, outer, at(0, 0), "OUT");
    placed.overlay = overlay;
    graph.place(placed);
    const std::uint64_t host = graph.hostInstance("OUT", at(0, 0));
    EXPECT_EQ(pickedHost(graph.host, {0.5, 0}, 0.1), host);
    EXPECT_EQ(pickedHost(graph.host, {0.5, 10}, 0.1), overlay ? 0u : host);
    // For an overlay only the outer line counts towards the extent, which fits the box. Otherwise
    // the extent reaches y = 10, beyond the box's top at 1, and the window selects nothing.
    EXPECT_EQ(selectXrefPlacements(graph.host, {-1, -1, 2, 1}, false), overlay ? Ids{host} : Ids{});
  }
}

// The content is a diagonal, which leaves most of its bounds empty. Over x = 6 to 9 it is at y = 6
// to 9, above the first box, so meeting the bounds alone must not select it.
TEST(ReferenceSelection, BoxesMeetingOnlyTheContentBoundsSelectNothing) {
  ReferenceHost graph;
  graph.place(ReferenceHost::placement(0, graph.source("d", {{{0, 0}, {10, 10}}}), at(0, 0), "D"));
  const std::uint64_t host = graph.hostInstance("D", at(0, 0));
  EXPECT_TRUE(selectXrefPlacements(graph.host, {6, 0, 9, 3}, true).empty());
  EXPECT_EQ(selectXrefPlacements(graph.host, {4, 4, 6, 6}, true), (Ids{host}));
  EXPECT_TRUE(selectXrefPlacements(graph.host, {-1, -1, 9, 11}, false).empty());
  // The box ends exactly where the content does, at (10, 10), which shows that a shared edge still
  // counts as inside.
  EXPECT_EQ(selectXrefPlacements(graph.host, {-1, -1, 10, 10}, false), (Ids{host}));
}

TEST(ReferenceSelection, SelectByBoundsAddsPlacementsOnce) {
  ReferenceHost graph;
  graph.place(ReferenceHost::placement(0, graph.source("s", {{{0, 0}, {10, 0}}}), at(0, 0), "S"));
  const std::uint64_t host = graph.hostInstance("S", at(0, 0));
  // The whole list is compared, so a host reported a second time would fail here.
  EXPECT_EQ(selectByBounds(graph.host, {-1, -1, 11, 1}, false).instanceIds, (Ids{host}));
  // During an in-place edit placements are not selected.
  graph.host.editScopeRoot = host;
  EXPECT_TRUE(selectByBounds(graph.host, {-1, -1, 11, 1}, true).instanceIds.empty());
}

}  // namespace
}  // namespace kv
