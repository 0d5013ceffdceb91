// Objects collected from typed words and which commands take block instances.
#include <gtest/gtest.h>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

// Sets a CommandRuntime directly into an active command with begin, then feeds it selection words
// and compares the ids it holds with the document's own selection. A word is resolved according to
// the active command, the block edit state and what is already held, so tests call resetStepState
// before they start a second command. The runtime is built from the document and must stay
// declared after it, since members are initialised in declaration order.
class SelectionTokens : public ::testing::Test {
 protected:
  std::uint64_t addLine(std::uint16_t flags = kStyleColorByLayer, std::int32_t layer = 0) {
    EntityStyle style;
    style.flags = flags;
    style.layerId = layer;
    Vec2 a{0, 0};
    Vec2 b{1, 0};
    return document.store.addLine(a, b, style);
  }
  void begin(const std::string& name, int step = 0) {
    runtime.activeName = name;
    runtime.commandActive = 1;
    runtime.step = step;
  }

  Document document;
  CommandRuntime runtime{document};
};

// Of the three lines only the plain one is taken: the component is flagged as not shown alone and
// the third lies on a layer that is off.
TEST_F(SelectionTokens, AllTakesSelectableEntitiesAndTopLevelInstancesWhenAccepted) {
  const std::uint64_t shown = addLine();
  const std::uint64_t component = addLine(kStyleNotShownAlone);
  const std::uint32_t off = *document.layers.ensureLayer("Off");
  document.layers.setLayerOn(off, false);
  addLine(kStyleColorByLayer, static_cast<std::int32_t>(off));
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {component});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});

  // DELETE accepts block instances, so ALL fills both id lists. JOIN below does not, and the same
  // word leaves the instance out.
  begin("DELETE");
  EXPECT_TRUE(runtime.collectSelectionToken("all"));
  EXPECT_EQ(runtime.selectedEntityIds, (std::vector<std::uint64_t>{shown}));
  EXPECT_EQ(runtime.selectedBlockIds, (std::vector<std::uint64_t>{instance}));
  EXPECT_EQ(document.selectedInstances, (std::vector<std::uint64_t>{instance}));

  // Without the reset the held ids would answer the next word at once, and the lists would still
  // be those of DELETE.
  runtime.resetStepState();
  document.clearSelection();
  begin("JOIN");
  EXPECT_TRUE(runtime.collectSelectionToken("ALL"));
  EXPECT_TRUE(runtime.selectedBlockIds.empty());
  EXPECT_TRUE(document.selectedInstances.empty());
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{shown}));
}

// Inside a block edit the choice turns round: the member that is not shown alone is taken, and the
// loose line outside the definition is not.
TEST_F(SelectionTokens, AllInsideBlockEditTakesTheEditedDefinition) {
  const std::uint64_t member = addLine(kStyleNotShownAlone);
  addLine();
  const std::uint32_t inner = document.blocks.createDefinitionWithMembers("I", {});
  const std::uint32_t outer = document.blocks.createDefinitionWithMembers("O", {member});
  const std::uint64_t insert =
      document.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, {});
  const std::uint64_t edited = document.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, {});
  // This instance has the edited one as its parent and names the nested insert it comes from. ALL
  // picks it up but not the edited instance itself.
  const std::uint64_t child =
      document.blocks.addInstance(inner, AffineFunction2D{}, edited, insert, {});
  document.blockEditStack.push_back(edited);
  begin("DELETE");
  EXPECT_TRUE(runtime.collectSelectionToken("ALL"));
  EXPECT_EQ(runtime.selectedEntityIds, (std::vector<std::uint64_t>{member}));
  EXPECT_EQ(runtime.selectedBlockIds, (std::vector<std::uint64_t>{child}));
}

TEST_F(SelectionTokens, CurrentIdsAndAHeldSelection) {
  const std::uint64_t a = addLine();
  const std::uint64_t b = addLine();
  begin("MIRROR");
  // An empty word, an id that does not exist and a negative number all collect nothing, so the
  // CURRENT call below still finds the lists empty.
  EXPECT_FALSE(runtime.collectSelectionToken(""));
  EXPECT_FALSE(runtime.collectSelectionToken("77"));
  EXPECT_FALSE(runtime.collectSelectionToken("-1"));
  document.setEntitySelection({b});
  EXPECT_TRUE(runtime.collectSelectionToken("CURRENT"));
  EXPECT_EQ(runtime.selectedEntityIds, (std::vector<std::uint64_t>{b}));
  // Held objects answer at once, whatever the word.
  EXPECT_TRUE(runtime.collectSelectionToken(std::to_string(a)));
  // The word named the first line, but the second was already held, so nothing is added and the
  // call still succeeds.
  EXPECT_EQ(runtime.selectedEntityIds.size(), 1u);

  runtime.resetStepState();
  begin("DELETE");
  EXPECT_TRUE(runtime.collectSelectionToken(std::to_string(a)));
  // An id typed for DELETE also becomes the document's selection.
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{a}));
}

TEST_F(SelectionTokens, AcceptsBlockPickFollowsTheCommandAndItsStep) {
  struct Case {
    const char* name;
    int step;
    bool accepted;
  };
  // The step matters for some commands: STRETCH and MIRROR take blocks at step 0 but not at step
  // 1, while DELETE at step 3 and XCLIP at step 4 still do.
  const Case cases[] = {{"STRETCH", 0, true}, {"STRETCH", 1, false}, {"LEAKSIM", 0, true},
                        {"DELETE", 3, true},  {"EXPLODE", 0, true},  {"MIRROR", 0, true},
                        {"MIRROR", 1, false}, {"XCLIP", 4, true},    {"BLOCKBASE", 0, true},
                        {"BLOCK", 0, false},  {"LINE", 0, false},    {"MATCHPROPERTIES", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.name, c.step);
    EXPECT_EQ(runtime.acceptsBlockPick(), c.accepted);
  }
  // MIRROR at step 0 was accepted in the table, so the single held entity is what turns it down
  // here.
  begin("MIRROR");
  runtime.selectedEntityIds = {1};
  EXPECT_FALSE(runtime.acceptsBlockPick());
  runtime.resetStepState();
  begin("BLOCKRENAME");
  document.setInstanceSelection({4});
  EXPECT_FALSE(runtime.acceptsBlockPick());
  // XCLIP was accepted in the table with nothing held. Here a block is held, and the instance
  // selection set above is still in place.
  begin("XCLIP");
  runtime.selectedBlockIds = {4};
  EXPECT_FALSE(runtime.acceptsBlockPick());
}

}  // namespace
}  // namespace kv
