// Tests of the BLOCKTREE report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"

namespace kv {
namespace {

// Pins the text that tree.report() returns for small trees, comparing whole lines where the form
// is fixed and searching for headings or fragments where the position may shift. The report runs
// from the title and counts through the definition list and the definition tree to the instances,
// and the tests index into it in that order. States that the checked adders refuse are made with
// the unchecked insert or by writing through the pointers that the find calls return. A test that
// changes parent links this way has to rebuild the indexes before it asks for the report.
TEST(BlockTreeReportTest, EmptyTreeGivesSixLines) {
  const BlockTree tree;
  const std::vector<std::string> expected{
      "BLOCK TREE",  "definitions=0 instances=0",
      "DEFINITIONS", "DEFINITION TREE (source identities preserved)",
      "INSTANCES",   "(no instances)"};
  EXPECT_EQ(tree.report(), expected);
}

TEST(BlockTreeReportTest, DefinitionAndInstanceLinesHaveTheirExactForm) {
  BlockTree tree;
  const std::uint32_t door = tree.addDefinition("DOOR", "", {0.0, 0.0});
  for (int i = 0; i < 4; ++i)
    tree.addComponent(door, 100 + i, "", "");
  // A quarter turn whose cosine is the tiny double left by rounding, not zero, so the expected
  // line shows that the report prints the noise as it is. The columns of the matrix become the two
  // direction pairs: (m00,m10) for ex and (m01,m11) for ey.
  AffineFunction2D rotated;
  rotated.tx = 100.0;
  rotated.ty = 50.0;
  rotated.m00 = 6.123233995736766e-17;
  rotated.m10 = 1.0;
  rotated.m01 = -1.0;
  rotated.m11 = 6.123233995736766e-17;
  const std::uint64_t id = tree.addInstance(door, rotated, 0, 0, "");
  const BlockInstance& instance = *tree.findInstance(id);
  const std::vector<std::string> lines = tree.report();
  // The six lines of an empty tree gain one line in the definition list and one in the definition
  // tree, while the instance line takes the place of "(no instances)", which gives eight.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "definitions=1 instances=1");
  EXPECT_EQ(lines[3], "def #" + std::to_string(door) + "  DOOR  base=(0,0)  components=4");
  EXPECT_EQ(lines[5], "  DEF #" + std::to_string(door) + " DOOR");
  EXPECT_EQ(lines[7], "#" + std::to_string(id) + "  DOOR  [def " + std::to_string(door) +
                          ", branch " + std::to_string(instance.branch) +
                          ", parent 0, parent-component 0]  origin=F(base)=(100,50)  "
                          "dF(ex)=(6.12323e-17,1)  dF(ey)=(-1,6.12323e-17)");
}

TEST(BlockTreeReportTest, MarkersAndNumberFormats) {
  BlockTree tree;
  // Numbers are printed with six significant digits: 1234.5678 becomes 1234.57 and 1e6 becomes
  // 1e+06. The negative zero given to the second definition keeps its sign as "-0".
  const std::uint32_t a = tree.addDefinition("A", "1F", {1234.5678, 1e6});
  tree.findDefinition(a)->titleBlock = 1;
  const std::uint32_t b = tree.addDefinition("*U2", "", {0.5, -0.0});
  tree.findDefinition(b)->dynamicSourceDefinitionId = a;
  AffineFunction2D mirrored;
  // Negating one diagonal term makes the determinant negative, which brings out the [MIRRORED]
  // marker.
  mirrored.m00 = -1.0;
  const std::uint64_t id = tree.addInstance(b, mirrored, 0, 0, "2A");
  tree.findInstance(id)->locked = 1;
  const std::vector<std::string> lines = tree.report();
  EXPECT_EQ(lines[3], "def #" + std::to_string(a) +
                          "  A  base=(1234.57,1e+06)  components=0  handle=1F  TITLEBLOCK");
  EXPECT_EQ(lines[4], "def #" + std::to_string(b) + "  " + tree.definitionDisplayName(b) +
                          "  base=(0.5,-0)  components=0  " + "[DYNAMIC source def " +
                          std::to_string(a) + "]");
  const std::string& line = lines.back();
  // The origin is the placed base point, not the bare translation: x is -1 * 0.5 = -0.5, and y
  // loses its minus sign because 0 + -0 is 0.
  EXPECT_NE(line.find("origin=F(base)=(-0.5,0)"), std::string::npos) << line;
  // Searching for the whole run of markers checks their order and the spaces between them too.
  EXPECT_NE(line.find("  LOCKED  [DYNAMIC]  [MIRRORED]  handle=2A"), std::string::npos) << line;
}

TEST(BlockTreeReportTest, SharedCyclicAndMissingDefinitions) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  const std::uint32_t c = tree.addDefinition("C", "", {});
  const std::uint32_t x = tree.addDefinition("X", "", {});
  const std::uint32_t y = tree.addDefinition("Y", "", {});
  tree.addNestedInsert(a, c, {}, "");
  tree.addNestedInsert(b, c, {}, "");
  // X and Y place each other, so the checked adder would refuse the second insert.
  tree.addNestedInsertUnchecked(x, y, {}, "");
  tree.addNestedInsertUnchecked(y, x, {}, "");
  // Both adders refuse an unknown target, so a component that points to no definition has to be
  // pushed into the record by hand.
  BlockComponent missing;
  missing.kind = kBlockComponentNestedInsert;
  missing.definitionId = 0;
  tree.findDefinition(c)->components.push_back(missing);
  const std::vector<std::string> lines = tree.report();
  const auto start =
      std::find(lines.begin(), lines.end(), "DEFINITION TREE (source identities preserved)");
  ASSERT_NE(start, lines.end());
  // Nine lines are taken: eight of the tree and the next heading, which proves that the tree ends
  // there.
  const std::vector<std::string> treeLines(start + 1, start + 10);
  const auto def = [](std::size_t depth, std::uint32_t id, const std::string& rest) {
    return std::string(2 * depth + 2, ' ') + "DEF #" + std::to_string(id) + " " + rest;
  };
  // C is expanded under A, and under B it is just marked [shared], so its missing child appears
  // once. X and Y have no parent outside their cycle, so they come after the trees of A and B; X
  // is repeated at depth 2 as [cycle] and not expanded again.
  const std::vector<std::string> expected{
      def(0, a, "A"), def(1, c, "C"),          def(2, 0, "<missing-definition>"),
      def(0, b, "B"), def(1, c, "C [shared]"), def(0, x, "X"),
      def(1, y, "Y"), def(2, x, "X [cycle]"),  "INSTANCES"};
  EXPECT_EQ(treeLines, expected);
}

TEST(BlockTreeReportTest, DeepChainStopsAtTheDepthLimit) {
  BlockTree tree;
  std::vector<std::uint32_t> ids;
  // The chain needs 66 definitions: D0 to D64 fill depths 0 to 64, and D65 lies one level past the
  // limit.
  for (int i = 0; i < 66; ++i)
    ids.push_back(tree.addDefinition("D" + std::to_string(i), "", {}));
  for (std::size_t i = 0; i + 1 < ids.size(); ++i)
    tree.addNestedInsertUnchecked(ids[i], ids[i + 1], {}, "");
  const std::vector<std::string> lines = tree.report();
  // Depth 64 is indented by 2 * 64 + 2 = 130 spaces; the limit notice stands two further in, right
  // below D64.
  const std::string indent(2 * 64 + 2, ' ');
  const auto limit =
      std::find(lines.begin(), lines.end(), indent + "  [depth limit; see definition list]");
  ASSERT_NE(limit, lines.end());
  EXPECT_EQ(*(limit - 1), indent + "DEF #" + std::to_string(ids[64]) + " D64");
  // The 66th definition is not reached through the chain; the second pass prints it alone.
  ASSERT_NE(limit + 1, lines.end());
  EXPECT_EQ(*(limit + 1), "  DEF #" + std::to_string(ids[65]) + " D65");
}

TEST(BlockTreeReportTest, DetachedInstancesAndInstanceCycles) {
  BlockTree tree;
  const std::uint32_t d = tree.addDefinition("D", "", {});
  const std::uint64_t first = tree.addInstance(d, {}, 0, 0, "");
  const std::uint64_t second = tree.addInstance(d, {}, 0, 0, "");
  // Make the two instances each other's parents: neither is top level any more.
  tree.findInstance(first)->parentInstanceId = second;
  tree.findInstance(second)->parentInstanceId = first;
  // Parent links written straight into the records bypass the adders, so the indexes must be
  // rebuilt before the report looks for top-level instances and children.
  tree.rebuildIndexes();
  const std::vector<std::string> lines = tree.report();
  const auto start = std::find(lines.begin(), lines.end(), "INSTANCES");
  ASSERT_NE(start, lines.end());
  // The five lines are the heading, the [detached] mark, the two instances and the cycle notice,
  // with nothing after them.
  ASSERT_EQ(lines.end() - start, 5);
  EXPECT_EQ(start[1], "[detached]");
  // A result of 0 from rfind with start 0 means that the line begins with the text; the rest of
  // the line is left unchecked.
  EXPECT_EQ(start[2].rfind("#" + std::to_string(first) + "  D", 0), 0u);
  EXPECT_EQ(start[3].rfind("  #" + std::to_string(second) + "  D", 0), 0u);
  EXPECT_EQ(start[4], "    ! cycle -> #" + std::to_string(first));
}

}  // namespace
}  // namespace kv
