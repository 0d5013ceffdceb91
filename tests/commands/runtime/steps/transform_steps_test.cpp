// MOVE, COPY, ROTATE and SCALE driven by typed lines.
#include <limits>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Moves, turns, scales and copies lines, rays and block instances through typed input, and checks
// the resulting coordinates together with the runtime's step and counters. Each command takes its
// objects first, then a base point, then a second point, angle or factor. A refused value keeps
// the command at its step, so a test can follow it with a good one without selecting again. The
// COPY tests also make a placement fail partway and count entities, instances and components, to
// show that such a placement leaves nothing behind while earlier ones stay.
class TransformSteps : public StepTest {
 protected:
  // Compares within 1e-9, since turning a point by sine and cosine rarely gives exact whole
  // numbers. If the line is missing, the assertion ends only this helper and the calling test runs
  // on.
  void expectLine(std::uint64_t id, Vec2 a, Vec2 b) {
    const std::optional<LineRecord> line = document.store.findLine(id);
    ASSERT_TRUE(line.has_value()) << id;
    EXPECT_NEAR(line->a.x, a.x, 1e-9);
    EXPECT_NEAR(line->a.y, a.y, 1e-9);
    EXPECT_NEAR(line->b.x, b.x, 1e-9);
    EXPECT_NEAR(line->b.y, b.y, 1e-9);
  }
};

// One locked object is enough to refuse the whole move, including the line that is free.
TEST_F(TransformSteps, MoveOfALockedSelectionMovesNothingAndWaitsAtTheSecondPoint) {
  const std::uint64_t free = addLine({0, 0}, {1, 0});
  const std::uint32_t layer = lockedLayer();
  const std::uint64_t locked = addLine({0, 1}, {1, 1}, layer);
  EXPECT_EQ(run("MOVE").message, "Select objects:");
  EXPECT_EQ(run("nothing"), CommandReply::failure(
                                "Select objects: CURRENT, ALL, or entity id (STRETCH: Crossing)"));
  EXPECT_EQ(run("ALL"), promptReply("Specify base point:"));
  EXPECT_EQ(run("x"), CommandReply::failure("Specify base point:"));
  EXPECT_EQ(run("0,0"), promptReply("Specify second point:"));
  EXPECT_EQ(run("10,0"),
            CommandReply::failure("One or more selected objects/layers are locked/off/frozen."));
  // The selection and base point are kept, so once the layer is unlocked the same second point
  // completes the move.
  EXPECT_EQ(runtime.step, 2);
  expectLine(free, {0, 0}, {1, 0});
  expectLine(locked, {0, 1}, {1, 1});

  document.layers.setLayerLocked(layer, false);
  const CommandReply reply = run("10,0");
  EXPECT_EQ(reply.message, "MOVE complete");
  EXPECT_TRUE(reply.changed);
  expectLine(free, {10, 0}, {11, 0});
  expectLine(locked, {10, 1}, {11, 1});
}

// Positive angles turn counterclockwise: a quarter turn about the origin takes (1,0) to (0,1) and
// (2,0) to (0,2).
TEST_F(TransformSteps, RotateAboutTheOriginAndRememberTheAngle) {
  const std::uint64_t line = addLine({1, 0}, {2, 0});
  run("ROTATE " + std::to_string(line) + " 0,0");
  EXPECT_EQ(run("quarter"), CommandReply::failure("Specify rotation angle:"));
  EXPECT_EQ(run("90").message, "ROTATE complete");
  expectLine(line, {0, 1}, {0, 2});

  // The line stays selected, so the first token is the base point.
  run("ROTATE 0,0");
  // The 90 from the first run is offered as the default, and the empty line below accepts it. The
  // second quarter turn takes (0,1) to (-1,0) and (0,2) to (-2,0).
  EXPECT_EQ(runtime.prompt, "Specify rotation angle: <Space=90>");
  EXPECT_EQ(run("").message, "ROTATE complete");
  expectLine(line, {-1, 0}, {-2, 0});
}

// Zero and negative factors are refused like a word that is no number, and the step stays open for
// the next try.
TEST_F(TransformSteps, ScaleTakesOnlyPositiveFactors) {
  const std::uint64_t line = addLine({2, 0}, {4, 0});
  run("SCALE " + std::to_string(line) + " 2,0");
  for (const char* factor : {"0", "-2", "big"}) {
    EXPECT_EQ(run(factor), CommandReply::failure("Specify scale factor:")) << factor;
  }
  EXPECT_EQ(run("0.5").message, "SCALE complete");
  // Measured from the base (2,0), the start stays where it is and the end goes from 4 to 2 + (4 -
  // 2) * 0.5 = 3.
  expectLine(line, {2, 0}, {3, 0});
}

// Factors and angles that would leave coordinates no typed point can reach, or no number at
// all, are refused before anything is stored.
TEST_F(TransformSteps, OutOfRangeFactorsAndAnglesAreRefused) {
  const std::uint64_t line = addLine({1, 0}, {2, 0});
  const std::uint64_t ray = addRay({1e9, 0}, {1, 0});
  // Taken after the setup, so that finding the same revision later proves that none of the refused
  // values wrote to the store.
  const std::uint64_t revision = document.store.revision;
  run("SCALE " + std::to_string(line) + " 0,0");
  EXPECT_EQ(run("1e300"), CommandReply::failure("Specify scale factor:"));
  EXPECT_EQ(runtime.prompt, "Specify scale factor:");
  runtime.cancel();
  document.clearSelection();
  run("ROTATE " + std::to_string(line) + " 0,0");
  // 1e308 is still a finite double, so a check that the text is a number does not stop it; the
  // angle itself has to be judged.
  EXPECT_EQ(run("1e308"), CommandReply::failure("Specify rotation angle:"));
  runtime.cancel();
  document.clearSelection();
  // The ray reaches every scale, but its base at 1e9 may only grow so far.
  run("SCALE " + std::to_string(ray) + " 0,0");
  // The base would move to 1e9 * 1e5 = 1e14, which is refused. The factor 2 moves it only to 2e9
  // and is accepted.
  EXPECT_EQ(run("1e5"), CommandReply::failure("Specify scale factor:"));
  EXPECT_EQ(document.store.revision, revision);
  EXPECT_EQ(run("2").message, "SCALE complete");
}

// Each second point is measured from the same base: 0,10 and then 0,20 put the copies at y = 10
// and y = 20, not at 10 and 30.
TEST_F(TransformSteps, CopyPlacesRepeatedlyFromOneBasePoint) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t seed = addLine({0, 0}, {0, 1});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {seed});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D::translation({5, 5}), 0, 0, {});
  run("COPY " + std::to_string(line));
  // Adds the instance to the running command's selection directly, so that each placement copies
  // one line and one instance.
  runtime.selectedBlockIds.push_back(instance);
  run("0,0");
  // Before the first placement there is nothing to finish, so Enter is refused; the prompt offers
  // Exit only afterwards.
  EXPECT_EQ(enter(), CommandReply::failure("Specify second point:"));
  CommandReply placed = run("0,10");
  EXPECT_EQ(placed.message, "COPY placed 2 object(s). Specify second point or [Exit] <Exit>:");
  EXPECT_TRUE(placed.changed);
  EXPECT_EQ(runtime.step, 2);
  ASSERT_TRUE(run("0,20").ok);
  const CommandReply done = run("exit");
  EXPECT_EQ(done.message, "COPY completed 2 placement(s)");
  // Each placement has already reported its own change, so leaving the command reports none.
  EXPECT_FALSE(done.changed);
  EXPECT_EQ(document.store.entityIds().size(), 4u);  // the line twice more; the seed once
  // The original and one instance from each placement. They share the definition, which is why the
  // seed line is not copied.
  EXPECT_EQ(document.blocks.instances().size(), 3u);
  const std::uint64_t last = document.store.entityIds().back();
  expectLine(last, {0, 20}, {1, 20});
}

// The line is still selected when the nested instance is refused, so the failed placement must not
// leave a copy of the line behind.
TEST_F(TransformSteps, CopyOfANestedInstanceUndoesTheWholePlacement) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t nested = addNestedInstance();
  run("COPY " + std::to_string(line) + " 0,0");
  ASSERT_TRUE(run("0,5").ok);
  // The counts are taken after the first, successful placement, which has to survive the failure
  // of the second.
  const std::size_t entities = document.store.entityIds().size();
  const std::size_t instances = document.blocks.instances().size();
  runtime.selectedBlockIds = {nested};
  EXPECT_EQ(run("0,10"),
            CommandReply::failure("COPY requires top-level editable block instances."));
  EXPECT_EQ(document.store.entityIds().size(), entities);
  EXPECT_EQ(document.blocks.instances().size(), instances);
  // Only the placement that succeeded is counted.
  EXPECT_EQ(runtime.operationCount, 1u);
}

TEST_F(TransformSteps, CopyThatRunsOutOfIdsKeepsTheEarlierPlacement) {
  addLine({0, 0}, {1, 0});
  addLine({0, 1}, {1, 1});
  // Starting three below the largest 64-bit value leaves enough ids for one placement of two
  // lines, but not for another.
  document.store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 3;
  run("COPY ALL 0,0");
  ASSERT_EQ(run("5,0").message, "COPY placed 2 object(s). Specify second point or [Exit] <Exit>:");
  EXPECT_EQ(run("9,0"), CommandReply::failure("entity id space exhausted"));
  // The two originals and the two copies of the first placement; nothing of the second remains.
  EXPECT_EQ(document.store.entityIds().size(), 4u);
  EXPECT_EQ(runtime.operationCount, 1u);
}

// Points are typed in drawing coordinates, but a copy made during block editing is stored in those
// of the definition.
TEST_F(TransformSteps, CopyInsideBlockEditAddsAComponentInDefinitionCoordinates) {
  EntityStyle hidden = document.defaultEntityStyle();
  hidden.flags |= kStyleNotShownAlone;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  const std::uint64_t member = document.store.addLine(a, b, hidden);
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {member});
  // A quarter turn, then to (100,0).
  const AffineFunction2D placement{100.0, 0.0, 0.0, 1.0, -1.0, 0.0};
  const std::uint64_t instance = document.blocks.addInstance(definition, placement, 0, 0, {});
  document.blocks.refreshDefinitionBounds(definition, document);
  // Makes this instance the one being edited, so that COPY adds its copies to the definition.
  document.blockEditStack.push_back(instance);
  ASSERT_TRUE(run("COPY " + std::to_string(member) + " 0,0 5,0").ok);
  const BlockDefinition* edited = document.blocks.findDefinition(definition);
  ASSERT_EQ(edited->components.size(), 2u);
  // The placement sends the definition's y axis to the drawing's -x. A shift of (5,0) in the
  // drawing is therefore (0,-5) in the definition.
  expectLine(edited->components[1].entityId, {0, -5}, {10, -5});
  // The lower y of the bounds must follow the new component without a separate refresh.
  EXPECT_EQ(edited->bounds[1], -5.0f);

  // The first copy of the next placement is attached before the second runs out of ids: the
  // definition lets go of it again.
  runtime.selectedEntityIds = {member, edited->components[1].entityId};
  document.store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 1;
  EXPECT_EQ(run("7,0"), CommandReply::failure("entity id space exhausted"));
  edited = document.blocks.findDefinition(definition);
  EXPECT_EQ(edited->components.size(), 2u);
  EXPECT_EQ(document.store.entityIds().size(), 2u);
}

}  // namespace
}  // namespace kv
