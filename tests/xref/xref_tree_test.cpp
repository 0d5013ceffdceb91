// Tests of building, restoring and relativising the reference tree.
#include "xref/xref_tree.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// Adds a node with overlay 0, instance count 0 and active 1, so a loaded kind gives a loaded node
// and only the placements can supply instance data. Returns the new id, or 0 when addNode refuses.
std::uint32_t add(XrefTree& tree, std::uint32_t parent, std::string recorded,
                  std::filesystem::path resolved, std::uint8_t kind = kXrefNodeLoaded,
                  std::vector<XrefTreeDb::Placement> placements = {}) {
  return tree.addNode(parent, std::move(recorded), std::move(resolved), kind, 0, Aabb2::empty(),
                      "DEF", "", 0, {}, 1, std::move(placements));
}

// Sets the parent id and the child list independently, so a test can build lists whose links do
// not agree; every other field keeps its default.
XrefTreeDb::Node node(std::uint32_t id, std::uint32_t parent,
                      std::vector<std::uint32_t> children = {}) {
  XrefTreeDb::Node n;
  n.id = id;
  n.parentId = parent;
  n.children = std::move(children);
  return n;
}

TEST(XrefTreeTest, AddNodeLinksChildrenAndFillsInstances) {
  XrefTree tree;
  const std::uint32_t root = add(tree, 0, "a.dwg", "/p/a.dwg");
  // Ids start at 1, which leaves 0 free to mean "top level" as a parent and "refused" as a result.
  EXPECT_EQ(root, 1u);
  XrefTreeDb::Placement first;
  first.handle = "1F";
  // A placement without a handle still counts as an instance but adds no handle, hence a count of
  // 2 beside the single handle "1F".
  XrefTreeDb::Placement unnamed;
  const std::uint32_t child =
      add(tree, root, "b.dwg", "/p/b.dwg", kXrefNodeLoaded, {first, unnamed});
  EXPECT_EQ(child, 2u);
  EXPECT_EQ(tree.nextNodeId, 3u);
  EXPECT_EQ(tree.nodes[0].children, std::vector<std::uint32_t>{2});
  EXPECT_EQ(tree.nodes[1].instanceCount, 2u);
  EXPECT_EQ(tree.nodes[1].instanceHandles, std::vector<std::string>{"1F"});
  EXPECT_EQ(tree.nodes[1].loaded, 1);

  // Without placements the given instance data stay; only loaded and active nodes are loaded.
  const std::uint32_t missing = tree.addNode(root, "c.dwg", "", kXrefNodeMissing, 1, Aabb2::empty(),
                                             "C", "2A", 4, {"X", "Y"}, 1, {});
  const XrefTreeDb::Node& added = tree.nodes.back();
  EXPECT_EQ(added.id, missing);
  EXPECT_EQ(added.instanceCount, 4u);
  EXPECT_EQ(added.instanceHandles, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(added.loaded, 0);
  EXPECT_EQ(added.overlay, 1);
  // The kind is loaded and the path resolved, so only the active argument of 0 can keep this node
  // from being loaded.
  const std::uint32_t inactive = tree.addNode(root, "d.dwg", "/p/d.dwg", kXrefNodeLoaded, 0,
                                              Aabb2::empty(), "D", "", 0, {}, 0, {});
  EXPECT_EQ(tree.nodes.back().id, inactive);
  EXPECT_EQ(tree.nodes.back().loaded, 0);
}

TEST(XrefTreeTest, AddNodeRefusesAnAncestorsFileUnlessACycleNode) {
  XrefTree tree;
  const std::uint32_t a = add(tree, 0, "A.dwg", "/p/A.dwg");
  // Below b the ancestors are b and a. "/p/q/../a.DWG" reduces to "/p/a.DWG", which matches
  // "/p/A.dwg" once case is ignored.
  const std::uint32_t b = add(tree, a, "b.dwg", "/p/b.dwg");
  // The same file by another spelling, two levels up.
  EXPECT_EQ(add(tree, b, "x", "/p/q/../a.DWG"), 0u);
  // Keyed by the recorded path when nothing was resolved.
  EXPECT_EQ(add(tree, b, "/p/b.dwg", "", kXrefNodeMissing), 0u);
  // The cycle kind is exempt from the ancestor check, so this repeat of A.dwg below itself is
  // accepted.
  EXPECT_NE(add(tree, b, "A.dwg", "/p/A.dwg", kXrefNodeCycle), 0u);
  // A sibling file or the same file in another branch is fine.
  EXPECT_NE(add(tree, a, "c.dwg", "/p/c.dwg"), 0u);
  EXPECT_NE(add(tree, 0, "b.dwg", "/p/b.dwg"), 0u);
  // A, b, the cycle node, c and the second b make five; the two refused calls added nothing.
  EXPECT_EQ(tree.nodes.size(), 5u);
}

TEST(XrefTreeTest, AddNodeRefusesAnUnknownParentAndTheLastId) {
  XrefTree tree;
  EXPECT_EQ(add(tree, 7, "a.dwg", "/p/a.dwg"), 0u);
  // The byte 0xFF never occurs in UTF-8. Parent 0 is valid here, so the recorded path is what gets
  // refused.
  EXPECT_EQ(add(tree, 0, "bad\xff.dwg", ""), 0u);
  EXPECT_TRUE(tree.nodes.empty());
  // A refused call must not use up an id.
  EXPECT_EQ(tree.nextNodeId, 1u);

  // 4294967294 is the highest id handed out. Giving out 4294967295 as well would wrap the next id
  // to 0, the value that means refusal.
  tree.nextNodeId = std::numeric_limits<std::uint32_t>::max() - 1;
  EXPECT_EQ(add(tree, 0, "a.dwg", "/p/a.dwg"), std::numeric_limits<std::uint32_t>::max() - 1);
  EXPECT_EQ(add(tree, 0, "b.dwg", "/p/b.dwg"), 0u);
}

TEST(XrefTreeTest, RestoreRefusesInconsistentListsAndLeavesTheTree) {
  struct Case {
    const char* name;
    std::vector<XrefTreeDb::Node> nodes;
  };
  // Each list breaks one rule: node 2 names a parent 9 that is not in the list, node 1 lists a
  // child 5 that is not there, and id 4294967295 leaves no next id.
  const Case cases[] = {
      {"id 0", {node(1, 0), node(0, 1)}},           {"repeated id", {node(1, 0), node(1, 0)}},
      {"unknown parent", {node(1, 0), node(2, 9)}}, {"unknown child", {node(1, 0, {5})}},
      {"last id", {node(4294967295u, 0)}},
  };
  XrefTree tree;
  add(tree, 0, "a.dwg", "/p/a.dwg");
  const XrefTree before = tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(tree.restore(c.nodes));
    EXPECT_EQ(tree.nextNodeId, before.nextNodeId);
    // An assertion rather than an expectation, because the next line indexes the first node.
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].recordedPath, "a.dwg");
  }
}

TEST(XrefTreeTest, RestoreTakesInstancesFromPlacementsAndTheNextId) {
  XrefTree tree;
  // The parent has the higher id and comes first, so the next id must come from the highest id, 9
  // + 1 = 10, and not from the last node, which would give 5.
  XrefTreeDb::Node with = node(9, 0, {4});
  // Stale values that the two placements must replace: the count becomes 2 and the handles only
  // "2B", since the first placement has none.
  with.instanceCount = 7;
  with.instanceHandles = {"old"};
  with.placements.resize(2);
  with.placements[1].handle = "2B";
  XrefTreeDb::Node without = node(4, 9);
  without.instanceCount = 3;
  ASSERT_TRUE(tree.restore({with, without}));
  EXPECT_EQ(tree.nextNodeId, 10u);
  EXPECT_EQ(tree.nodes[0].instanceCount, 2u);
  EXPECT_EQ(tree.nodes[0].instanceHandles, std::vector<std::string>{"2B"});
  EXPECT_EQ(tree.nodes[1].instanceCount, 3u);

  // An empty list is valid: it clears the tree and starts the ids at 1 again.
  ASSERT_TRUE(tree.restore({}));
  EXPECT_TRUE(tree.nodes.empty());
  EXPECT_EQ(tree.nextNodeId, 1u);
}

TEST(XrefTreeTest, RelativePathsFollowTheFolderThatPlacesEachNode) {
  test::TempDir dir;
  const std::filesystem::path host = canonicalPath(dir.path());
  // Only folders are created, so the expected paths cannot depend on any drawing existing on disk.
  std::filesystem::create_directories(host / "x/nested");
  XrefTree tree;
  // The old recorded path is absolute and points elsewhere; the result "x/a.dwg" has to come from
  // the resolved path.
  const std::uint32_t top = add(tree, 0, "C:/old/a.dwg", host / "x/a.dwg");
  add(tree, top, "b.dwg", host / "x/nested/b.dwg");
  add(tree, 0, "up.dwg", host.parent_path() / "up.dwg");
  add(tree, 0, "missing.dwg", host / "missing.dwg", kXrefNodeMissing);
  add(tree, top, "unresolved.dwg", "");
  // "C:/d.dwg" would read back as a drive path, so the absolute path is kept.
  add(tree, 0, "d.dwg", host / "C:" / "d.dwg");
  tree.computeRelativePaths(host);

  EXPECT_EQ(tree.nodes[0].recordedPath, "x/a.dwg");
  // Relative to x, the folder of the parent drawing, and not to the host, which would give
  // "x/nested/b.dwg".
  EXPECT_EQ(tree.nodes[1].recordedPath, "nested/b.dwg");
  // Everything shares one root here, so a source outside the host folder is reached by "..".
  EXPECT_EQ(tree.nodes[2].recordedPath, "../up.dwg");
  EXPECT_EQ(tree.nodes[3].recordedPath, "missing.dwg");
  // With no resolved path there is nothing to compute from, so the recorded text stays.
  EXPECT_EQ(tree.nodes[4].recordedPath, "unresolved.dwg");
  EXPECT_EQ(tree.nodes[5].recordedPath, portablePathString(host / "C:" / "d.dwg"));
}

}  // namespace
}  // namespace kv
