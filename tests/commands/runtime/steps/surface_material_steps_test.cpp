// HATCH, HATCHGENERATEBOUNDARY, EDGESRF, TWEENCURVE, SURFPATTERN, SURFPBR and the BOOLEAN
// commands taking their tokens.
#include <vector>

#include "commands/editing/tween_divide.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Types hatch, edge-surface, tween, pattern, PBR and boolean commands into the runtime and
// compares each reply, then the state of the document or runtime, with what the step should leave
// behind. The add helpers put a square straight into the store, so a test knows its id before any
// command runs. A refused token leaves its command waiting, which is why bad values can be typed
// one after another ahead of a good one. Where a test starts over, it cancels the command and
// clears the selection first, because a selected surface can be taken as the next command's
// target.
class SurfaceMaterialSteps : public StepTest {
 protected:
  std::uint64_t addClosedSquare() {
    const std::vector<Vec2> points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    return document.store.addPath(points, true, EntityKind::kPolyline,
                                  document.defaultEntityStyle());
  }
  std::uint64_t addSurface() {
    return document.store.addSurface({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                                     document.defaultEntityStyle(), SurfaceMaterial{});
  }
  // Unlike promptReply, this reply has its changed flag set: a pattern path or a colour counts as
  // a change although the command still has more to ask.
  static CommandReply changedPrompt(std::string prompt) { return {true, true, prompt, 0, ""}; }
  static CommandReply finished(std::string message) { return {true, true, message, 0, ""}; }
};

// An open line is refused and a closed loop is turned into a new surface that carries the hatch.
TEST_F(SurfaceMaterialSteps, HatchOnAClosedLoopMakesAHatchedSurface) {
  const std::uint64_t open = addLine({0, 0}, {1, 0});
  EXPECT_EQ(run("HATCH"), promptReply("Select Surface or closed curves [CURRENT]:"));
  // With nothing selected there is no CURRENT to take, so Enter is refused and the command goes on
  // waiting.
  EXPECT_EQ(enter(),
            CommandReply::failure("Select Surface or closed curves (CURRENT recommended):"));
  EXPECT_EQ(
      run(std::to_string(open)),
      CommandReply::failure("HATCH requires an editable Surface or closed POLYLINE/CURVE loops."));
  // The refusals above leave HATCH running; without the cancel, the next typed command name would
  // be read as an answer to it.
  runtime.cancel();
  document.clearSelection();
  const std::uint64_t loop = addClosedSquare();
  // HATCH with arguments is the typed pattern form, so the id follows the bare command.
  run("HATCH");
  const CommandReply reply = run(std::to_string(loop));
  // The new surface must be the only selected entity, since its id is read from the selection and
  // then looked for in the reply.
  ASSERT_EQ(document.selectedEntities.size(), 1u) << reply.message;
  const std::uint64_t surface = document.selectedEntities.front();
  EXPECT_EQ(reply, finished("HATCH ANSI31 applied to Surface #" + std::to_string(surface)));
  EXPECT_EQ(document.store.findSurfaceHatch(surface)->patternName, "ANSI31");
}

// Without a surface at its start, the command answers every token tried here with the same
// refusal.
TEST_F(SurfaceMaterialSteps, HatchBoundaryNeedsASurfaceFirstUntilCancelled) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t surface = addSurface();
  run("HATCHGENERATEBOUNDARY");
  EXPECT_EQ(enter(), CommandReply::failure("Select Surface:"));
  EXPECT_EQ(run(std::to_string(line)), CommandReply::failure("Select Surface:"));
  // This id is accepted below when it follows the command name on one line, yet it is refused
  // here, because the command was started without it.
  EXPECT_EQ(run(std::to_string(surface)), CommandReply::failure("Select Surface:"));
  runtime.cancel();
  document.clearSelection();
  const CommandReply reply = run("HATCHGENERATEBOUNDARY " + std::to_string(surface));
  EXPECT_EQ(reply, finished("HATCHGENERATEBOUNDARY created 1 closed curve(s)"));
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  EXPECT_EQ(document.store.findPath(document.selectedEntities.front())->closed, 1);
}

// Three lines run (0,0), (10,0), (10,10), (0,10): connected, but not closed. ALL is therefore
// refused until a fourth line is added.
TEST_F(SurfaceMaterialSteps, EdgeSurfaceFromFourLinesThatCloseASquare) {
  addLine({0, 0}, {10, 0});
  addLine({10, 0}, {10, 10});
  const std::uint64_t top = addLine({10, 10}, {0, 10});
  run("EDGESRF");
  EXPECT_EQ(enter(), CommandReply::failure("Select connected edge curves (CURRENT recommended):"));
  EXPECT_EQ(run("ALL"),
            CommandReply::failure("EDGESRF requires a closed chain of connected edges."));
  runtime.cancel();
  document.clearSelection();
  // Runs from (0,10) back to (0,0) and so closes the chain.
  addLine({0, 10}, {0, 0});
  const std::uint32_t layer = *document.layers.ensureLayer("Surfaces");
  // The edges lie on layer 0 and the current layer is switched only after they are drawn, so the
  // style check below shows that the surface takes the current layer and not that of its edges.
  document.layers.setCurrentLayer(layer);
  const CommandReply reply = run("EDGESRF ALL");
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::uint64_t surface = document.selectedEntities.front();
  EXPECT_EQ(reply, finished("EDGESRF created Surface #" + std::to_string(surface)));
  EXPECT_EQ(document.store.entityKind(surface), static_cast<std::uint8_t>(EntityKind::kSurface));
  EXPECT_EQ(document.store.entityStyleOrDefault(surface).layerId, static_cast<std::int32_t>(layer));
  // The edges are used as input only and stay in the drawing.
  EXPECT_TRUE(document.store.containsEntity(top));
}

// The count is cut to a whole number for the work, but the value typed is what is remembered.
TEST_F(SurfaceMaterialSteps, TweenCurveTruncatesTheCountAndRefusesOutOfRange) {
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  const std::uint64_t second = addLine({0, 10}, {10, 10});
  const std::uint64_t point = [&] {
    Vec2 at{5, 5};
    return document.store.addPoint(at, document.defaultEntityStyle());
  }();
  EXPECT_EQ(run("TWEENCURVE"), promptReply("Select two curve ids:"));
  // A point is no curve. The refusal does not use up a place, so the two ids that follow still
  // count as first and second.
  EXPECT_EQ(run(std::to_string(point)), CommandReply::failure("Select first/second curve id:"));
  run(std::to_string(first));
  EXPECT_EQ(run(std::to_string(second)), promptReply("Number of tween curves:"));
  const std::string over = std::to_string(static_cast<double>(kMaxCurveEditEntities) + 1.0);
  // 0.5 would be cut to 0 curves and the last value is one above the limit. 1e300 fits no integer
  // type, so the range has to be judged on the double: converting it first would be undefined
  // behaviour.
  for (const std::string& count : {std::string("0.5"), std::string("1e300"), over}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(run(count), CommandReply::failure("Number of tween curves:"));
    // A refused count must not become the remembered one.
    EXPECT_FALSE(runtime.numericMemory.contains("TWEENCURVE.count"));
  }
  EXPECT_EQ(run("2.9"), finished("TWEENCURVE created 2 curve(s)"));
  EXPECT_EQ(document.selectedEntities.size(), 2u);
  // Two curves were made from 2.9, yet the memory holds 2.9 and not 2.
  EXPECT_EQ(runtime.numericMemory.at("TWEENCURVE.count"), 2.9);
}

// Enter is refused for the path, which has no default, but accepted for the scale, which has one.
TEST_F(SurfaceMaterialSteps, SurfacePatternKeepsTheScaleOnEnter) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t surface = addSurface();
  EXPECT_EQ(run("SURFPATTERN"), promptReply("Select Surface:"));
  EXPECT_EQ(run("99"), CommandReply::failure("Select Surface:"));
  EXPECT_EQ(run(std::to_string(surface)), promptReply("Pattern image path:"));
  EXPECT_EQ(enter(), CommandReply::failure("Pattern image path required."));
  EXPECT_EQ(run("tiles.png"), changedPrompt("Pattern scale <1.0>:"));
  EXPECT_EQ(run("-2"), CommandReply::failure("Pattern scale must be positive:"));
  // The refused -2 leaves no trace: Enter takes the 1.0 offered in the prompt.
  EXPECT_EQ(enter(), finished("Surface pattern bound: tiles.png"));
  const SurfaceMaterial material = *document.store.findSurfaceHatch(surface);
  EXPECT_EQ(material.kind, kMaterialImage);
  EXPECT_EQ(material.imagePath, "tiles.png");
  EXPECT_EQ(material.patternScale, 1.0);
  // The values gathered step by step are dropped once they are bound to the surface.
  EXPECT_FALSE(runtime.pendingSurfaceAppearance.has_value());

  document.clearSelection();
  run("SURFPATTERN");
  EXPECT_EQ(run(std::to_string(line)), CommandReply::failure("Select Surface:"));
  runtime.cancel();
  // The same steps are answered from one line, and the new pattern replaces the path and scale
  // bound before.
  run("SURFPATTERN " + std::to_string(surface) + " bricks.png 2.5");
  EXPECT_EQ(document.store.findSurfaceHatch(surface)->patternScale, 2.5);
  EXPECT_EQ(document.store.findSurfaceHatch(surface)->imagePath, "bricks.png");
}

TEST_F(SurfaceMaterialSteps, SurfacePbrTakesAColourAndUnitValues) {
  const std::uint64_t surface = addSurface();
  run("SURFPBR " + std::to_string(surface));
  EXPECT_EQ(runtime.prompt, "Base color #RRGGBB:");
  // Three digits, letters that are not hexadecimal, and seven digits after the sign: the colour
  // needs exactly six hexadecimal digits.
  for (const char* bad : {"a0b", "red", "#a0b0c0d"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(bad), CommandReply::failure("Base color #RRGGBB:"));
  }
  EXPECT_EQ(run("a0B0c0"), changedPrompt("Metallic 0..1:"));
  EXPECT_EQ(runtime.pendingSurfaceAppearance->color, 0xA0B0C0u);
  EXPECT_EQ(run("1.01"), CommandReply::failure("Metallic 0..1:"));
  EXPECT_EQ(run("1"), changedPrompt("Roughness 0..1:"));
  EXPECT_EQ(run("-0.1"), CommandReply::failure("Roughness 0..1:"));
  EXPECT_EQ(run("0"), changedPrompt("Base-color texture path <none>:"));
  EXPECT_EQ(enter(), finished("PBR material bound to Surface #" + std::to_string(surface)));
  const SurfaceMaterial material = *document.store.findSurfaceHatch(surface);
  EXPECT_EQ(material.kind, 3);
  EXPECT_EQ(material.color, 0xA0B0C0u);
  // The first parameter holds metallic, the second roughness, and the first string the texture
  // path.
  EXPECT_EQ(material.params[0], 1.0);
  EXPECT_EQ(material.params[1], 0.0);
  EXPECT_TRUE(material.strings[0].empty());

  // The one selected surface is taken at the start.
  document.setEntitySelection({surface});
  run("SURFPBR #102030 0.5 0.25 albedo.png");
  const SurfaceMaterial again = *document.store.findSurfaceHatch(surface);
  EXPECT_EQ(again.color, 0x102030u);
  EXPECT_EQ(again.params[0], 0.5);
  EXPECT_EQ(again.params[1], 0.25);
  EXPECT_EQ(again.strings[0], "albedo.png");
}

TEST_F(SurfaceMaterialSteps, SurfacePbrColourWithOrWithoutNumberSignInEitherCase) {
  const std::uint64_t surface = addSurface();
  for (const char* colour : {"a0B0c0", "#A0B0C0", "#a0b0c0"}) {
    SCOPED_TRACE(colour);
    // The round before ends at the metallic step with the surface selected, so each round has to
    // start afresh.
    runtime.cancel();
    document.clearSelection();
    run("SURFPBR " + std::to_string(surface));
    EXPECT_EQ(run(colour), changedPrompt("Metallic 0..1:"));
    ASSERT_TRUE(runtime.pendingSurfaceAppearance.has_value());
    EXPECT_EQ(runtime.pendingSurfaceAppearance->color, 0xA0B0C0u);
  }
  // Nothing is bound until the last step.
  EXPECT_EQ(document.store.findSurfaceHatch(surface)->color, SurfaceMaterial{}.color);
}

// SUBTRACT runs under the name BOOLEAN2. Neither a token nor Enter ends it; the cancel does.
TEST_F(SurfaceMaterialSteps, BooleanCommandsRefuseAndStayRunning) {
  run("SUBTRACT");
  EXPECT_EQ(runtime.activeName, "BOOLEAN2");
  const CommandReply refusal = CommandReply::failure(
      "BOOLEAN2 is registered; robust BRep boolean remains delegated to the Rhino/openNURBS "
      "backend in this build.");
  EXPECT_EQ(run("1"), refusal);
  EXPECT_EQ(enter(), refusal);
  EXPECT_EQ(runtime.activeName, "BOOLEAN2");
  EXPECT_EQ(runtime.cancel().message, "*Cancel*");
  EXPECT_EQ(runtime.commandActive, 0);
}

}  // namespace
}  // namespace kv
