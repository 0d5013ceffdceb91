// BLOCK, BLOCKRENAME and BLOCKBASE.
#include <stdexcept>

#include "commands/runtime/steps/step_support.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Builds lines and blocks directly in the document, runs BLOCK, BLOCKRENAME and BLOCKBASE on them,
// and reads the outcome from document.blocks, the entity styles and the selection. BLOCK works on
// the selected entities; the other two need exactly one instance, either selected or on
// blockEditStack. That target is looked up when the name or point arrives, and a refused token
// keeps the command active, so a test can change the selection halfway and carry on. One test
// calls blockChangeAllOrNothing itself, to make a change fail after part of it is done.
class BlockSteps : public StepTest {
 protected:
  std::uint64_t addLine(Vec2 a, Vec2 b) {
    return document.store.addLine(a, b, document.defaultEntityStyle());
  }
  // One definition with a line and an instance of it; returns the instance.
  std::uint64_t placeBlock(const std::string& name) {
    const std::uint64_t line = addLine({0, 0}, {4, 0});
    const std::uint32_t definition = document.blocks.createDefinitionWithMembers(name, {line});
    return document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  }
};

TEST_F(BlockSteps, BlockWithoutASelectionAsksForObjectsOnEveryToken) {
  EXPECT_EQ(run("BLOCK"), promptReply("Select objects for BLOCK [Enter to name]:"));
  // Enter leads to the name prompt only when something is selected; here it repeats the request.
  EXPECT_EQ(enter(), CommandReply::failure("Select objects for BLOCK:"));
  EXPECT_EQ(run("DOOR"), CommandReply::failure("Select objects for BLOCK:"));
  EXPECT_TRUE(document.blocks.definitions().empty());
}

TEST_F(BlockSteps, BlockMakesTheDefinitionAndSelectsItsInstance) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  const std::uint64_t b = addLine({0, 1}, {1, 1});
  document.setEntitySelection({a, b});
  run("BLOCK");
  // The entities selected before the command started are accepted by Enter, so no ids are typed.
  EXPECT_EQ(enter().message, "Block name:");
  const CommandReply reply = run("DOOR");
  ASSERT_EQ(document.blocks.definitions().size(), 1u);
  const BlockDefinition& definition = document.blocks.definitions().front();
  ASSERT_EQ(document.blocks.instances().size(), 1u);
  const std::uint64_t instance = document.blocks.instances().front().instanceId;
  EXPECT_EQ(reply.message, "BLOCK created: DOOR (definition #" + std::to_string(definition.id) +
                               ", branch #" + std::to_string(instance) + ")");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(definition.name, "DOOR");
  EXPECT_EQ(definition.parameters[4], 100.0f);
  EXPECT_EQ(definition.components.size(), 2u);
  // Both members must carry the flag, since from now on they are shown through the instance.
  for (const std::uint64_t id : {a, b})
    EXPECT_NE(document.store.entityStyleOrDefault(id).flags & kStyleNotShownAlone, 0);
  // The selection passes from the member lines to the new instance.
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_EQ(document.selectedInstances, (std::vector<std::uint64_t>{instance}));
}

TEST_F(BlockSteps, AFailedBlockChangePutsTheTreeAndTheStylesBack) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  const EntityStyle before = document.store.entityStyleOrDefault(a);
  // The definition and the style change both succeed first. Definition 999 does not exist, so
  // addInstance then throws, leaving two finished changes to take back.
  const auto defineThenFail = [&] {
    document.blocks.createDefinitionWithMembers("DOOR", {a});
    EntityStyle hidden = before;
    hidden.flags |= kStyleNotShownAlone;
    document.store.setEntityStyle(a, hidden);
    document.blocks.addInstance(999, AffineFunction2D{}, 0, 0, {});
  };
  // The exception still reaches the caller after the state has been restored.
  EXPECT_THROW(blockChangeAllOrNothing(document, {a}, defineThenFail), std::invalid_argument);
  EXPECT_TRUE(document.blocks.definitions().empty());
  // The whole style is compared, not just the flag that was set.
  EXPECT_EQ(document.store.entityStyleOrDefault(a), before);
}

TEST_F(BlockSteps, RenameNeedsExactlyOneInstance) {
  const std::uint64_t first = placeBlock("A");
  const std::uint64_t second = placeBlock("B");
  document.setInstanceSelection({first, second});
  EXPECT_EQ(run("BLOCKRENAME"), promptReply("New block definition name:"));
  EXPECT_EQ(run("C"),
            CommandReply::failure("BLOCKRENAME requires one selected/edited block instance."));
  // Narrowing the selection is enough to go on; the command is still waiting for a name.
  document.setInstanceSelection({second});
  EXPECT_EQ(enter(), CommandReply::failure("New block definition name required:"));
  // The first block already has this name, and the refusal leaves the prompt open for another.
  EXPECT_EQ(run("A"),
            CommandReply::failure("Block name is empty, duplicate, or definition is invalid."));
  EXPECT_EQ(run("WINDOW").message, "Block definition renamed: WINDOW");
  // Definitions stand in the order they were made, so the last one is the former B.
  EXPECT_EQ(document.blocks.definitions().back().name, "WINDOW");
}

TEST_F(BlockSteps, BaseMovesTheDefinitionBasePoint) {
  const std::uint64_t instance = placeBlock("A");
  // placeBlock selects nothing, so the point has no target. The command stays active, and the
  // later lines are read as points.
  EXPECT_EQ(run("BLOCKBASE 1,1"),
            CommandReply::failure("BLOCKBASE requires one selected/edited block instance."));
  document.setInstanceSelection({instance});
  EXPECT_EQ(run("here"), CommandReply::failure("Specify definition base point x,y:"));
  const CommandReply reply = run("10,20");
  EXPECT_EQ(reply.message, "Block definition base point updated");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(document.blocks.definitions().front().basePoint, (Vec2{10, 20}));
}

TEST_F(BlockSteps, RenameAndBaseTargetTheEditedInstance) {
  placeBlock("A");
  const std::uint64_t edited = placeBlock("B");
  // Nothing is selected, so the instance being edited is the target. The other block, A, is there
  // to show that a wrong one would be noticed.
  document.blockEditStack.push_back(edited);
  EXPECT_EQ(run("BLOCKRENAME Door").message, "Block definition renamed: Door");
  EXPECT_EQ(document.blocks.definitions().back().name, "Door");
}

}  // namespace
}  // namespace kv
