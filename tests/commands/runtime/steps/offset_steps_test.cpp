// OFFSET driven by typed lines and the pointer position.
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Adds a way to find the object that OFFSET has just made, since its id is needed to build the
// expected reply.
class OffsetSteps : public StepTest {
 protected:
  // Relies on the newest entity being last in the id list, so call it right after the command that
  // created one. The store must not be empty, as back() needs an element.
  std::uint64_t lastId() { return document.store.entityIds().back(); }
};

// The sign of the distance is dropped: -5 is taken as 5, and the picked point alone decides the
// side. For a line running along +x, (5,3) lies to the left, so the copy sits at y = 5.
TEST_F(OffsetSteps, NegativeDistanceOffsetsToThePickedSide) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  EXPECT_EQ(run("OFFSET " + std::to_string(line)), promptReply("Specify offset distance:"));
  // Zero, a value too close to zero and a word are all refused alike, and the command goes on
  // asking for the distance.
  for (const char* distance : {"0", "1e-13", "far"}) {
    EXPECT_EQ(run(distance), CommandReply::failure("Specify positive offset distance:"))
        << distance;
  }
  EXPECT_EQ(run("-5"), promptReply("Pick side with mouse:"));
  // A point on the line itself belongs to neither side, so the step is kept for another pick.
  EXPECT_EQ(run("5,0"),
            CommandReply::failure("Move the pointer clearly to one side of the object:"));
  EXPECT_EQ(runtime.step, 2);
  const CommandReply reply = run("5,3");
  const std::uint64_t created = lastId();
  EXPECT_EQ(reply.message, "OFFSET created #" + std::to_string(created) + " (left side)");
  EXPECT_TRUE(reply.changed);
  const std::optional<LineRecord> copy = document.store.findLine(created);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->a, (Vec2{0, 5}));
  EXPECT_EQ(copy->b, (Vec2{10, 5}));
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{created}));
  // The original stays where it was, as OFFSET adds a copy.
  EXPECT_EQ(document.store.findLine(line)->a, (Vec2{0, 0}));
}

// An empty line stands for the pointer position and is refused while no pointer has been set. With
// the pointer at (5,-3), right of the line's direction, the copy lands at y = -5.
TEST_F(OffsetSteps, EnterTakesThePointerAndTheDistanceIsOfferedAgain) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  run("OFFSET " + std::to_string(line) + " 5");
  EXPECT_EQ(run(""), CommandReply::failure("Pick the side to offset with the mouse:"));
  runtime.setCursorPoint({5, -3});
  const CommandReply reply = run("");
  EXPECT_EQ(reply.message, "OFFSET created #" + std::to_string(lastId()) + " (right side)");
  EXPECT_EQ(document.store.findLine(lastId())->a, (Vec2{0, -5}));

  // The new line is selected, so the command starts at the distance.
  run("OFFSET");
  // The 5 given to the first OFFSET comes back as the default of the next one.
  EXPECT_EQ(runtime.prompt, "Specify offset distance: <Space=5>");
}

TEST_F(OffsetSteps, RefusesSeveralObjectsAndLockedOnes) {
  addLine({0, 0}, {10, 0});
  addLine({0, 1}, {10, 1});
  run("OFFSET");
  EXPECT_EQ(run("ALL"), CommandReply::failure("OFFSET requires one object."));
  // The same refusal twice shows that the first one left the command waiting at its object step.
  EXPECT_EQ(run("ALL"), CommandReply::failure("OFFSET requires one object."));
  runtime.cancel();

  const std::uint64_t locked = addLine({0, 5}, {1, 5}, lockedLayer());
  // With an object selected OFFSET would start at the distance; clearing the selection makes it
  // ask for the object, so that the locked id can be typed.
  document.clearSelection();
  run("OFFSET");
  EXPECT_EQ(run(std::to_string(locked)),
            CommandReply::failure("Object or layer is locked/off/frozen."));
}

}  // namespace
}  // namespace kv
