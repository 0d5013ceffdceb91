// LEAKSIM typed step by step: walls, source, cell size and iterations.
#include <vector>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Walks LEAKSIM through its steps: walls at step 0, source point at 1, cell size at 2 and
// iterations at 3. Square rooms serve as walls, and Enter takes the default offered by a prompt.
// Refused input must leave the step number unchanged. The simulation runs after the last answer,
// so input that passes each step can still fail there.
class LeakSimulationSteps : public StepTest {
 protected:
  std::uint64_t addRoom(Document& drawing, double x, double size) {
    const std::vector<Vec2> corners = {{x, 0}, {x + size, 0}, {x + size, size}, {x, size}};
    return drawing.store.addPath(corners, true, EntityKind::kPolyline,
                                 drawing.defaultEntityStyle());
  }
  // LEAKSIM at its iteration step over the whole drawing.
  void reachIterations() {
    run("LEAKSIM");
    enter();
    run("500,500");
    enter();
    ASSERT_EQ(runtime.step, 3);
  }
};

TEST_F(LeakSimulationSteps, EnterThroughEveryStepRunsWithTheDefaults) {
  addRoom(document, 0, 1000);
  // The copy is taken before either run, so the one-line form and the stepped form start from the
  // same drawing and their replies can be compared in full.
  Document typed = document;
  CommandRuntime typedRuntime(typed);
  const CommandReply expected = typedRuntime.execute("LEAKSIM 500 500 100 400");
  ASSERT_TRUE(expected.ok) << expected.message;

  EXPECT_EQ(run("LEAKSIM"), promptReply("Select wall objects [All/Done] <Enter to continue>:"));
  EXPECT_EQ(enter(), (CommandReply{true, true, "Specify leak source point:", 0, ""}));
  // Enter with no walls picked means every wall in the drawing.
  EXPECT_TRUE(runtime.allWalls);
  EXPECT_EQ(run("x"), CommandReply::failure("LEAKSIM: specify the source point by click or X,Y"));
  EXPECT_EQ(run("500,500"), (CommandReply{true, true, "Cell size mm <100>:", 0, ""}));
  EXPECT_EQ(runtime.sourcePoint, (Vec2{500, 500}));
  EXPECT_EQ(enter(), promptReply("Iterations <400>:"));
  EXPECT_EQ(runtime.stepLength, 100.0);
  const CommandReply reply = enter();
  EXPECT_EQ(reply, expected);
  EXPECT_EQ(runtime.commandActive, 0);
  // Both forms must also leave the same number of entities behind.
  EXPECT_EQ(document.store.entityIds().size(), typed.store.entityIds().size());
}

TEST_F(LeakSimulationSteps, AWallTypedTwiceIsListedOnce) {
  const std::uint64_t wall = addRoom(document, 0, 1000);
  run("LEAKSIM");
  // No entity has this id, so nothing is added to the wall list.
  EXPECT_EQ(run("77"), CommandReply::failure("LEAKSIM: select a wall object or [All/Done]"));
  run(std::to_string(wall));
  EXPECT_EQ(run(std::to_string(wall)).message,
            "Select wall objects [All/Done] <Enter to continue>:");
  EXPECT_EQ(runtime.selectedEntityIds, (std::vector<std::uint64_t>{wall}));
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{wall}));
  EXPECT_EQ(runtime.step, 0);
  run("DONE");
  // DONE keeps to the picked walls, while ALL would use the whole drawing.
  EXPECT_FALSE(runtime.allWalls);
  EXPECT_EQ(runtime.step, 1);
}

TEST_F(LeakSimulationSteps, DoneScreensTheListedWallsAndAllTheWholeDrawing) {
  const std::uint64_t left = addRoom(document, 0, 1000);
  addRoom(document, 5000, 1000);
  // Both rooms together span too many cells of 30; the left one alone does not.
  // LEAKSIM with arguments is the typed form, so the steps come after the bare command.
  run("LEAKSIM");
  // The rooms lie at x from 0 to 1000 and from 5000 to 6000. At a cell size of 30 both together
  // span 200 columns, the left one alone about 34.
  EXPECT_TRUE(run(std::to_string(left) + " DONE 500,500 30 400").ok);
  EXPECT_EQ(runtime.commandActive, 0);
  run("LEAKSIM");
  run(std::to_string(left) + " ALL 500,500 30");
  // ALL discards the wall picked just before it, so the far room counts again.
  EXPECT_TRUE(runtime.selectedEntityIds.empty());
  EXPECT_FALSE(enter().ok);
  // The failed run leaves the command at the iteration step instead of ending it.
  EXPECT_EQ(runtime.step, 3);
}

TEST_F(LeakSimulationSteps, CellSizeMustBePositive) {
  addRoom(document, 0, 1000);
  run("LEAKSIM");
  enter();
  run("500,500");
  for (const char* bad : {"0", "-5", "wide"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(bad), CommandReply::failure("LEAKSIM: cell size must be positive"));
    EXPECT_EQ(runtime.step, 2);
  }
  EXPECT_EQ(run("250"), promptReply("Iterations <400>:"));
  EXPECT_EQ(runtime.stepLength, 250.0);
}

TEST_F(LeakSimulationSteps, IterationsMustBeAWholeNumberUpTo2000) {
  addRoom(document, 0, 1000);
  reachIterations();
  // 2001 is the first value over the limit and 2000 is accepted below. 12.5 is refused, not
  // rounded.
  for (const char* bad : {"2001", "12.5", "0", "-3", "many"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(bad), CommandReply::failure("LEAKSIM: iterations must be an integer 1..2000"));
    EXPECT_EQ(runtime.step, 3);
  }
  const CommandReply reply = run("2000");
  EXPECT_TRUE(reply.ok) << reply.message;
  EXPECT_TRUE(reply.message.starts_with("LEAKSIM preliminary 2D pathway screen:"));
}

}  // namespace
}  // namespace kv
