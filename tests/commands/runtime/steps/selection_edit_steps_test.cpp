// MIRROR, DELETE and MATCHPROPERTIES on selections typed as tokens, and the document
// operations behind them.
#include "core/blocks/block_leaf_walk.h"
#include "core/hatch/hatch_families.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Adds a filled unit square, used where the material rather than the shape matters.
class SelectionEditSteps : public StepTest {
 protected:
  // The surface has a single ring and no holes; two squares differ only in the material passed in.
  std::uint64_t addSquare(const SurfaceMaterial& material) {
    return document.store.addSurface({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                                     document.defaultEntityStyle(), material);
  }
};

// Across the x axis y changes sign, so (1,2) becomes (1,-2). The line keeps its id and the store
// still holds one entity, as MIRROR makes no copy.
TEST_F(SelectionEditSteps, MirrorAboutTheXAxisReflectsInPlace) {
  const std::uint64_t line = addLine({1, 2}, {3, 4});
  EXPECT_EQ(run("MIRROR"), promptReply("Select objects:"));
  EXPECT_EQ(run("ALL").message, "Specify first point of mirror line:");
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{line}));
  run("0,0");
  // Two equal points define no direction. Only the repeated point is dropped; the first stays
  // collected, so one more point completes the mirror line.
  EXPECT_EQ(run("0,0"), CommandReply::failure("Mirror line requires two distinct points:"));
  EXPECT_EQ(runtime.points, (std::vector<Vec2>{{0, 0}}));
  const CommandReply reply = run("5,0");
  EXPECT_EQ(reply.message, "MIRROR complete");
  EXPECT_TRUE(reply.changed);
  const std::optional<LineRecord> mirrored = document.store.findLine(line);
  ASSERT_TRUE(mirrored.has_value());
  EXPECT_EQ(mirrored->a, (Vec2{1, -2}));
  EXPECT_EQ(mirrored->b, (Vec2{3, -4}));
  EXPECT_EQ(document.store.entityIds().size(), 1u);
}

// The layer is locked after the line was picked and the first point given, so the refusal can only
// come from a check made just before reflecting. That check runs before anything moves, and the
// line keeps its coordinates.
TEST_F(SelectionEditSteps, MirrorChecksLocksOnSelectionAndAgainBeforeReflecting) {
  const std::uint32_t layer = *document.layers.ensureLayer("L");
  const std::uint64_t line = addLine({1, 2}, {3, 4}, layer);
  run("MIRROR");
  EXPECT_EQ(run("5"), CommandReply::failure("Select objects:"));
  run(std::to_string(line) + " 0,0");
  document.layers.setLayerLocked(layer, true);
  EXPECT_EQ(run("1,0"),
            CommandReply::failure("Selection contains locked/off/frozen objects or layers."));
  EXPECT_EQ(document.store.findLine(line)->a, (Vec2{1, 2}));
}

// A block instance is mirrored through its transform: the origin, placed at (2,3), moves to
// (2,-3), and m11 turns to -1 because the y axis is flipped.
TEST_F(SelectionEditSteps, MirrorReflectsBlockInstances) {
  const std::uint64_t seed = addLine({0, 0}, {1, 0});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {seed});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D::translation({2, 3}), 0, 0, {});
  // The instance is selected before the command starts, so both tokens that follow are points of
  // the mirror line.
  document.setInstanceSelection({instance});
  run("MIRROR 0,0 1,0");
  const AffineFunction2D placed = document.blocks.instanceWorldTransform(instance);
  EXPECT_EQ(placed.apply({0, 0}), (Vec2{2, -3}));
  EXPECT_EQ(placed.m11, -1.0);
}

// The points are typed in world coordinates, but the member is stored in those of its definition.
// The instance shifts by 100, so the world line x = 100 is x = 0 inside the definition, and the
// ends at 1 and 2 go to -1 and -2.
TEST_F(SelectionEditSteps, MirrorInsideBlockEditMapsComponentsInDefinitionCoordinates) {
  EntityStyle hidden = document.defaultEntityStyle();
  hidden.flags |= kStyleNotShownAlone;
  Vec2 a{1, 0};
  Vec2 b{2, 0};
  const std::uint64_t member = document.store.addLine(a, b, hidden);
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {member});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D::translation({100, 0}), 0, 0, {});
  // Computes the bounds before mirroring, when the smallest x is 1. The -2 checked at the end
  // therefore shows that the command brought them up to date.
  document.blocks.refreshDefinitionBounds(definition, document);
  // An instance on this stack means its block is being edited, which lets the member's id be typed
  // as a target.
  document.blockEditStack.push_back(instance);
  ASSERT_TRUE(run("MIRROR " + std::to_string(member) + " 100,0 100,5").ok);
  const std::optional<LineRecord> line = document.store.findLine(member);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->a, (Vec2{-1, 0}));
  EXPECT_EQ(line->b, (Vec2{-2, 0}));
  EXPECT_EQ(document.blocks.findDefinition(definition)->bounds[0], -2.0f);
}

// The line through (1,0) and (2,1) is y = x - 1, which sends (x,y) to (y+1,x-1). So (0,1) becomes
// (2,-1), and (1,0), lying on the line, stays put.
TEST(MirrorAbout, ReflectsAcrossTheLineAndKeepsItsPointsFixed) {
  const Matrix3 diagonal = Matrix3::mirrorAbout({1, 0}, {2, 1});
  EXPECT_EQ(diagonal.apply({1, 0}), (Vec2{1, 0}));
  const Vec2 image = diagonal.apply({0, 1});
  EXPECT_NEAR(image.x, 2.0, 1e-12);
  EXPECT_NEAR(image.y, -1.0, 1e-12);
  // Coincident points: the half turn about the first.
  EXPECT_EQ(Matrix3::mirrorAbout({1, 1}, {1, 1}).apply({2, 3}), (Vec2{0, -1}));
}

// Enter stands for the current selection and reads it at that moment: it is refused while nothing
// is selected and works once two lines have been selected with the command already running.
TEST_F(SelectionEditSteps, DeleteWithEnterTakesTheCurrentSelection) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  const std::uint64_t b = addLine({0, 1}, {1, 1});
  const std::uint64_t kept = addLine({0, 2}, {1, 2});
  run("DELETE");
  EXPECT_EQ(enter(), CommandReply::failure("Select objects: CURRENT, ALL, or entity id"));
  document.setEntitySelection({a, b});
  const CommandReply reply = enter();
  EXPECT_EQ(reply.message, "DELETE removed 2 logical object(s).");
  EXPECT_TRUE(reply.changed);
  EXPECT_FALSE(document.store.containsEntity(a));
  EXPECT_FALSE(document.store.containsEntity(b));
  EXPECT_TRUE(document.store.containsEntity(kept));
}

// Locked objects are skipped without a failure, so the reply reports 0 removed. The selection is
// cleared even though the line is still there.
TEST_F(SelectionEditSteps, DeleteOnALockedLayerRemovesNothingAndClearsTheSelection) {
  const std::uint32_t layer = *document.layers.ensureLayer("L");
  const std::uint64_t line = addLine({0, 0}, {1, 0}, layer);
  document.layers.setLayerLocked(layer, true);
  document.setEntitySelection({line});
  EXPECT_EQ(run("DELETE CURRENT").message, "DELETE removed 0 logical object(s).");
  EXPECT_TRUE(document.store.containsEntity(line));
  EXPECT_TRUE(document.selectedEntities.empty());
}

// Deleting has two targets here: outside block edit the selected instance goes and the definition
// stays; inside it a typed member id is removed from the definition itself.
TEST_F(SelectionEditSteps, DeleteRemovesSelectedInstancesAndComponentsInBlockEdit) {
  const std::uint64_t seed = addLine({0, 0}, {1, 0});
  const std::uint64_t other = addLine({0, 1}, {1, 1});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {seed, other});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  document.setInstanceSelection({instance});
  // With a selection DELETE finishes at its start.
  EXPECT_EQ(run("DELETE").message, "DELETE removed 1 logical object(s).");
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(document.blocks.findInstance(instance), nullptr);

  // The definition outlived its instance, so it can be placed again to provide something to edit.
  const std::uint64_t again = document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  document.blockEditStack.push_back(again);
  EXPECT_EQ(run("DELETE " + std::to_string(seed)).message, "DELETE removed 1 logical object(s).");
  EXPECT_FALSE(document.store.containsEntity(seed));
  // The member must vanish from the component list as well as from the store, or the definition
  // would refer to an entity that no longer exists.
  ASSERT_EQ(document.blocks.findDefinition(definition)->components.size(), 1u);
  EXPECT_EQ(document.blocks.findDefinition(definition)->components[0].entityId, other);
}

// Colour and layer come from the source, while the flag for not being shown alone and the
// generatedOutput mark describe the target itself and keep its values.
TEST_F(SelectionEditSteps, MatchPropertiesCopiesTheStyleButKeepsWhatTheTargetIs) {
  const std::uint32_t layer = *document.layers.ensureLayer("Red");
  EntityStyle sourceStyle = document.defaultEntityStyle();
  sourceStyle.layerId = static_cast<std::int32_t>(layer);
  sourceStyle.color = 0xFF0000;
  // Set on the source only, so that finding it on the target afterwards would mean the flags had
  // been copied whole.
  sourceStyle.flags |= kStyleNotShownAlone;
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  const std::uint64_t source = document.store.addLine(a, b, sourceStyle);
  const std::uint64_t target = addLine({0, 1}, {1, 1});
  EntityStyle targetStyle = document.store.entityStyleOrDefault(target);
  // Marks the target with a value that differs from the source's, to show that it survives the
  // match.
  targetStyle.generatedOutput = 1;
  document.store.setEntityStyle(target, targetStyle);

  run("MATCHPROPERTIES");
  EXPECT_EQ(run("99"), CommandReply::failure("Select source object:"));
  run(std::to_string(source));
  EXPECT_EQ(runtime.prompt, "Select target object:");
  // Matching an object to itself is refused, and the source stays chosen, so the next id still
  // counts as the target.
  EXPECT_EQ(run(std::to_string(source)), CommandReply::failure("Target must differ from source."));
  EXPECT_EQ(run(std::to_string(target)).message, "MATCHPROPERTIES complete");
  const EntityStyle matched = document.store.entityStyleOrDefault(target);
  EXPECT_EQ(matched.color, 0xFF0000u);
  EXPECT_EQ(matched.layerId, static_cast<std::int32_t>(layer));
  EXPECT_EQ(matched.flags & kStyleNotShownAlone, 0);
  EXPECT_EQ(matched.generatedOutput, 1);
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{target}));
}

// The source is unlocked and accepted with the command; only the target is changed, so the refusal
// comes when that one is typed.
TEST_F(SelectionEditSteps, MatchPropertiesRefusesALockedTarget) {
  const std::uint32_t layer = *document.layers.ensureLayer("L");
  const std::uint64_t source = addLine({0, 0}, {1, 0});
  const std::uint64_t target = addLine({0, 1}, {1, 1}, layer);
  document.layers.setLayerLocked(layer, true);
  run("MATCHPROPERTIES " + std::to_string(source));
  EXPECT_EQ(run(std::to_string(target)),
            CommandReply::failure("Target object or layer is locked/off/frozen."));
}

// Calls the document operation directly, without a command. A solid fill takes over the hatch
// kind, pattern and scale but keeps its own colour, 0x123456.
TEST_F(SelectionEditSteps, MatchPropertiesCarriesAPatternHatchAndTextSettings) {
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  hatch.patternName = "ANSI31";
  hatch.patternScale = 2.0;
  hatch.patternLines = {HatchLineFamily{0.785, {0, 0}, {0, 3.175}, {}}};
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  solid.color = 0x123456;
  const std::uint64_t source = addSquare(hatch);
  const std::uint64_t target = addSquare(solid);
  ASSERT_TRUE(document.matchProperties(source, target));
  const SurfaceMaterial matched = *document.store.findSurfaceHatch(target);
  EXPECT_EQ(matched.kind, kMaterialPatternHatch);
  EXPECT_EQ(matched.patternName, "ANSI31");
  EXPECT_EQ(matched.patternScale, 2.0);
  EXPECT_EQ(matched.color, 0x123456u);

  // A pattern hatch without line families has nothing to draw, so the match reports false.
  hatch.patternLines.clear();
  const std::uint64_t broken = addSquare(hatch);
  EXPECT_FALSE(document.matchProperties(broken, target));

  Vec2 p{0, 0};
  const std::uint64_t big = document.store.addText(
      p, "a", 500.0, 1.0, document.defaultEntityStyle(), "romans.shx", 0, 0.0, 2.0);
  const std::uint64_t small = document.store.addText(
      p, "b", 100.0, 0.0, document.defaultEntityStyle(), "txt.shx", 0, 0.0, 1.2);
  // Read after both texts were added, so that a different value at the end can only come from the
  // match.
  const std::uint64_t revision = document.store.revision;
  ASSERT_TRUE(document.matchProperties(big, small));
  const std::optional<TextRecord> text = document.store.findText(small);
  EXPECT_EQ(text->height, 500.0);
  EXPECT_EQ(text->rotation, 1.0);
  EXPECT_EQ(text->font, "romans.shx");
  EXPECT_EQ(text->lineSpacing, 2.0);
  // Height, rotation, font and line spacing are carried over, but the wording belongs to the
  // target and stays "b".
  EXPECT_EQ(text->text, "b");
  EXPECT_NE(document.store.revision, revision);
}

}  // namespace
}  // namespace kv
