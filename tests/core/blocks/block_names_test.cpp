// Anonymous block names, external-reference prefixes and display names.
#include "core/blocks/block_names.h"

#include <gtest/gtest.h>

#include "core/blocks/block_tree.h"

namespace kv {
namespace {

// One external-reference prefix: "XR$", sixteen characters, "$".
const std::string kPrefix = "XR$0123456789ABCDEF$";

TEST(IsAnonymousBlockName, Cases) {
  struct Case {
    std::string name;
    bool anonymous;
  };
  // The long external-reference prefixes are looked past, even when two follow each other, and the
  // rest decides: empty or starting with a star is anonymous. "XR$short$*D" does not have the
  // sixteen-character form, so it is judged whole and counts as a name.
  const Case cases[] = {
      {"", true},      {"*U2", true},   {kPrefix + "*D", true},    {kPrefix + kPrefix + "*D", true},
      {kPrefix, true}, {"DOOR", false}, {kPrefix + "DOOR", false}, {"XR$short$*D", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAnonymousBlockName(c.name), c.anonymous);
  }
}

// The last argument is the dynamic source's name and matters just for anonymous blocks, so "X"
// leaves "DOOR" alone. The brackets show the handle, or the id when the handle is empty, as in
// [12].
TEST(BlockDisplayName, NamedAndAnonymous) {
  EXPECT_EQ(blockDisplayName("DOOR", "1F", 3, "X"), "DOOR");
  EXPECT_EQ(blockDisplayName(kPrefix + "DOOR", "", 3, ""), kPrefix + "DOOR");
  EXPECT_EQ(blockDisplayName("*U7", "1F", 3, "DOOR"), "DOOR / *U7 [1F]");
  EXPECT_EQ(blockDisplayName("", "", 12, ""), "Anonymous / <unnamed> [12]");
}

TEST(DefinitionDisplayName, UsesTheDynamicSourceName) {
  BlockTree tree;
  const std::uint32_t door = tree.addDefinition("DOOR", "", {});
  const std::uint32_t variant = tree.addDefinition("*U7", "1F", {});
  const std::uint32_t orphan = tree.addDefinition("*U8", "", {});
  tree.findDefinition(variant)->dynamicSourceDefinitionId = door;
  // No definition has id 99, so the label falls back to "Anonymous".
  tree.findDefinition(orphan)->dynamicSourceDefinitionId = 99;
  EXPECT_EQ(tree.definitionDisplayName(variant), "DOOR / *U7 [1F]");
  EXPECT_EQ(tree.definitionDisplayName(orphan), "Anonymous / *U8 [3]");
  EXPECT_EQ(tree.definitionDisplayName(42), "<missing-definition>");
}

}  // namespace
}  // namespace kv
