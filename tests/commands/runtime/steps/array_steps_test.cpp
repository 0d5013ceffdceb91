// ARRAY and ARRAYCURVE driven by typed lines.
#include <limits>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Types ARRAY and ARRAYPATH a token or a line at a time and checks the replies, then the store,
// the selection and the runtime fields left behind. The runtime keeps its place between calls, so
// input must follow the prompts: objects, rows, columns, spacing for a grid; sources, path, count
// for a path. Some tests write sources straight into runtime.selectedEntityIds or
// selectedBlockIds, which gets them past the checks made on a typed id. After a successful run the
// new copies are the document's selection, and that is where the tests find them.
class ArraySteps : public StepTest {
 protected:
  static std::string id(std::uint64_t value) { return std::to_string(value); }
  // The definition is made on the first call and shared by later ones; 0 means not made yet. That
  // first call also adds the member line to the store, so a test that compares entity counts must
  // take its starting count afterwards.
  std::uint64_t addInstanceAt(Vec2 at) {
    if (definition_ == 0) {
      definition_ = document.blocks.createDefinitionWithMembers("D", {addLine({0, 0}, {1, 0})});
    }
    return document.blocks.addInstance(definition_, AffineFunction2D::translation(at), 0, 0, {});
  }
  std::size_t entityCount() { return document.store.entityIds().size(); }
  std::size_t instanceCount() { return document.blocks.instances().size(); }

 private:
  std::uint32_t definition_ = 0;
};

TEST_F(ArraySteps, RowsAreTruncatedAndSpacingShiftsTheCopies) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  EXPECT_EQ(run("ARRAY"), promptReply("Select objects:"));
  // A refused token leaves the command at the same prompt, so the valid answer can follow without
  // starting again.
  EXPECT_EQ(run("nothing"), CommandReply::failure("Select objects:"));
  EXPECT_EQ(run(id(line)), promptReply("Rows:"));
  EXPECT_EQ(run("0.5"), CommandReply::failure("Rows:"));
  // A fraction is allowed as long as the count reaches 1: 0.5 was refused, while 2.9 is taken and
  // gives 2 rows.
  EXPECT_EQ(run("2.9"), promptReply("Columns:"));
  EXPECT_EQ(run("0"), CommandReply::failure("Columns:"));
  EXPECT_EQ(run("1"), promptReply("Spacing x,y:"));
  EXPECT_EQ(run("ten"), CommandReply::failure("Spacing x,y:"));
  const CommandReply done = run("0,10");
  // Two rows by one column is two cells, and the source already fills the first. Rounding 2.9 up
  // to 3 would have reported two objects here.
  EXPECT_EQ(done.message, "ARRAY created 1 object(s)");
  EXPECT_TRUE(done.changed);
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::optional<LineRecord> copy = document.store.findLine(document.selectedEntities[0]);
  ASSERT_TRUE(copy.has_value());
  // The copy sits in the second row and first column, so it moves by one row spacing: (0,0)
  // becomes (0,10).
  EXPECT_EQ(copy->a, (Vec2{0, 10}));
  EXPECT_EQ(copy->b, (Vec2{1, 10}));
  // The memory keeps the number as typed, not the truncated row count.
  EXPECT_EQ(runtime.numericMemory.at("ARRAY.rows"), 2.9);
}

TEST_F(ArraySteps, OneByOneCopiesNothingAndSaysSo) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  // The single cell belongs to the source, so 1 x 1 - 1 leaves nothing to copy, whatever the
  // spacing.
  EXPECT_EQ(run("ARRAY " + id(line) + " 1 1 5,5").message, "ARRAY created 0 object(s)");
  EXPECT_EQ(entityCount(), 1u);
}

// Counted in doubles before anything is converted: no grid past the copy limit, however large.
TEST_F(ArraySteps, GridsPastTheCopyLimitAreRefused) {
  // With two sources, every cell beyond the first costs two copies.
  addLine({0, 0}, {1, 0});
  addLine({0, 1}, {1, 1});
  run("ARRAY ALL");
  EXPECT_EQ(run("2147483648"), CommandReply::failure("ARRAY makes at most 50000 copies. Rows:"));
  EXPECT_EQ(run("1e300"), CommandReply::failure("ARRAY makes at most 50000 copies. Rows:"));
  // 25002 rows in one column are 25001 new cells, or 50002 copies. One row fewer gives 25000 x 2 =
  // 50000, exactly the limit, and is accepted below.
  EXPECT_EQ(run("25002"), CommandReply::failure("ARRAY makes at most 50000 copies. Rows:"));
  // A refused count must not become the remembered value.
  EXPECT_FALSE(runtime.numericMemory.contains("ARRAY.rows"));
  EXPECT_EQ(run("25001"), promptReply("Columns:"));
  // The limit is applied again once the columns are known: 25001 x 2 cells less the original is
  // 50001, and two sources make that 100002 copies.
  EXPECT_EQ(run("2"), CommandReply::failure("ARRAY makes at most 50000 copies. Columns:"));
  // Only the column count has to be typed again; the accepted rows stay.
  EXPECT_EQ(runtime.step, 2);
  EXPECT_EQ(run("1"), promptReply("Spacing x,y:"));
}

TEST_F(ArraySteps, SourcesAreCheckedAgainBeforeCopying) {
  const std::uint64_t free = addLine({0, 0}, {1, 0});
  addLine({0, 1}, {1, 1}, lockedLayer());
  run("ARRAY");
  EXPECT_EQ(run("ALL"),
            CommandReply::failure("Selection contains locked/off/frozen objects or layers."));
  // The next token is the row count, but the copying still refuses the locked source.
  run("2 2");
  EXPECT_EQ(run("10,0"),
            CommandReply::failure("Selection contains locked/off/frozen objects or layers."));
  EXPECT_EQ(entityCount(), 2u);
  runtime.cancel();

  const std::uint64_t gone = addLine({0, 2}, {1, 2});
  run("ARRAY " + id(free));
  // Put in the list directly, as a source taken earlier would be, so that it can be erased while
  // the command still holds its id.
  runtime.selectedEntityIds.push_back(gone);
  run("2 2");
  // The erasure comes after rows and columns are answered, so only a check made at the last token
  // can notice it.
  document.store.eraseEntity(gone);
  EXPECT_EQ(run("10,0"),
            CommandReply::failure("Selection contains locked/off/frozen objects or layers."));
  // The free and the locked line remain. The free source must not be copied on its own when the
  // other one is missing.
  EXPECT_EQ(entityCount(), 2u);
}

// A ray without its ray source cannot be copied; the copies of the other source go again.
TEST_F(ArraySteps, ASourceTheGridCannotCopyUndoesEveryCopy) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t ray = addRay({0, 5}, {1, 0});
  run("ARRAY " + id(line));
  runtime.selectedEntityIds.push_back(ray);
  run("2 2");
  EXPECT_EQ(run("10,10"),
            CommandReply::failure("ARRAY failed to copy selected objects; originals preserved."));
  // Just the line and the ray: a 2 x 2 grid would have added three copies of the line.
  EXPECT_EQ(entityCount(), 2u);
}

TEST_F(ArraySteps, PathCountMustBeAnIntegerFromTwoToTenThousand) {
  const std::uint64_t source = addLine({0, 0}, {1, 0});
  const std::uint64_t path = addLine({0, 10}, {100, 10});
  EXPECT_EQ(run("ARRAYPATH"), promptReply("Select source objects:"));
  EXPECT_EQ(run(id(source)), promptReply("Select reference LINE/ARC/PLINE/CURVE:"));
  // The refusal keeps the path prompt open, so another id can be tried at once.
  EXPECT_EQ(run(id(source)), CommandReply::failure("ARRAYPATH: the reference path cannot also "
                                                   "be a source object."));
  EXPECT_EQ(run("999"), CommandReply::failure("ARRAYPATH: select a non-degenerate LINE, ARC, "
                                              "PLINE or CURVE."));
  EXPECT_EQ(run(id(path)), promptReply("Item count [Count/Spacing/Base/Align(Off)]:"));
  // Unlike the rows of ARRAY, a fractional count is refused here and not truncated. Each refusal
  // leaves the count prompt waiting for the next value.
  for (const char* count : {"2.5", "1", "10001", "1e300", "many"}) {
    EXPECT_EQ(run(count),
              CommandReply::failure("ARRAYPATH: item count must be an integer from 2 to 10000."))
        << count;
  }
  const CommandReply done = run("3");
  // All three items are new objects. The source does not stand in for the first one, as it does in
  // a grid.
  EXPECT_EQ(done.message, "ARRAYPATH placed 3 new object(s); source and path retained.");
  EXPECT_TRUE(done.changed);
  EXPECT_EQ(document.selectedEntities.size(), 3u);
}

TEST_F(ArraySteps, PathOptionsToggleAlignAndTakeBaseAndSpacing) {
  const std::uint64_t source = addLine({0, 0}, {2, 0});
  const std::uint64_t path = addLine({0, 10}, {100, 10});
  run("ARRAYPATH " + id(source) + " " + id(path));
  EXPECT_EQ(run("align").message,
            "ARRAYPATH tangent alignment ON. Item count [Count/Spacing/Base/Align(On)]:");
  // The option is a toggle: the full word switched alignment on, and its first letter switches it
  // off again.
  EXPECT_EQ(run("A").message,
            "ARRAYPATH tangent alignment OFF. Item count [Count/Spacing/Base/Align(Off)]:");
  EXPECT_EQ(run("base"), promptReply("Source base point x,y:"));
  EXPECT_EQ(run("here"), CommandReply::failure("ARRAYPATH: specify source base point x,y."));
  // A base point only returns to the count prompt; nothing is placed yet.
  EXPECT_EQ(run("0,0"), promptReply("Item count [Count/Spacing/Base/Align(Off)]:"));
  EXPECT_EQ(run("S"), promptReply("Distance between items:"));
  EXPECT_EQ(run("0"), CommandReply::failure("ARRAYPATH: spacing must be greater than zero."));
  // A spacing takes the place of the count and finishes the command: 100 units of path at 50 apart
  // give two gaps, so three items.
  ASSERT_TRUE(run("50").ok);
  // The typed base (the line's start) lands on the path at 0, 50 and 100.
  ASSERT_EQ(document.selectedEntities.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<LineRecord> copy = document.store.findLine(document.selectedEntities[i]);
    ASSERT_TRUE(copy.has_value());
    EXPECT_NEAR(copy->a.x, 50.0 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(copy->a.y, 10.0, 1e-9);
  }
  // The spacing is remembered under ARRAYCURVE although the command was typed as ARRAYPATH.
  EXPECT_EQ(runtime.numericMemory.at("ARRAYCURVE.spacing"), 50.0);
}

TEST_F(ArraySteps, InstancesFollowThePathFromTheirInsertionPoint) {
  const std::uint64_t path = addLine({0, 0}, {100, 0});
  const std::uint64_t instance = addInstanceAt({0, 0});
  run("ARRAYPATH");
  runtime.selectedBlockIds = {instance};
  // With a source already held, this id is taken as the path and not as one more source, so the
  // count can come next.
  ASSERT_TRUE(run(id(path)).ok);
  const CommandReply done = run("3");
  EXPECT_EQ(done.message, "ARRAYPATH placed 3 new object(s); sources retained.");
  ASSERT_EQ(document.selectedInstances.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Applying the instance's transform to the local origin gives its insertion point in the
    // world. Three items over 100 units belong at 0, 50 and 100.
    const Vec2 at =
        document.blocks.instanceWorldTransform(document.selectedInstances[i]).apply({0, 0});
    EXPECT_NEAR(at.x, 50.0 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(at.y, 0.0, 1e-9);
  }
}

TEST_F(ArraySteps, InstancePathArraysRefuseTooManyCopiesAndNestedInstances) {
  const std::uint64_t path = addLine({0, 0}, {100, 0});
  std::vector<std::uint64_t> instances;
  std::vector<std::uint64_t> lines;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(addInstanceAt({0, 5.0 * i}));
    lines.push_back(addLine({0, -5.0 * i}, {1, -5.0 * i}));
  }
  run("ARRAYPATH");
  runtime.selectedEntityIds = lines;
  runtime.selectedBlockIds = instances;
  run(id(path));
  // Taken after the instances exist, because the first of them added a member line to the store.
  const std::size_t entities = entityCount();
  // Six sources at 10,000 items: more than 50,000 copies.
  EXPECT_EQ(run("10000"), CommandReply::failure("ARRAYPATH: invalid path or too many placements."));
  EXPECT_EQ(entityCount(), entities);
  EXPECT_EQ(instanceCount(), 3u);
  runtime.cancel();

  const std::uint64_t nested = addNestedInstance();
  run("ARRAYPATH");
  runtime.selectedBlockIds = {nested};
  run(id(path));
  // The nested instance was put in the list directly, so it is the placing step that has to turn
  // it down.
  EXPECT_EQ(run("2"), CommandReply::failure(
                          "ARRAYPATH: only top-level BLOCK/INSERT instances may be arrayed."));
}

TEST_F(ArraySteps, PathArrayRefusesLockedSourcesAndRollsBackAFailedRun) {
  const std::uint64_t path = addLine({0, 0}, {100, 0});
  const std::uint64_t locked = addLine({0, 5}, {1, 5}, lockedLayer());
  run("ARRAYPATH");
  EXPECT_EQ(run(id(locked)),
            CommandReply::failure("ARRAYPATH: selection contains locked/off/frozen objects."));
  runtime.cancel();

  const std::uint64_t line = addLine({0, -5}, {1, -5});
  const std::uint64_t instance = addInstanceAt({0, 0});
  run("ARRAYPATH");
  // A line and an instance together, so that the undoing has to cover both entities and instances.
  runtime.selectedEntityIds = {line};
  runtime.selectedBlockIds = {instance};
  run(id(path));
  const std::size_t entities = entityCount();
  const std::size_t instances = instanceCount();
  // The ids run out at the third placement: the copies of the first two go again.
  document.store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 2;
  EXPECT_EQ(run("3"), CommandReply::failure("entity id space exhausted"));
  EXPECT_EQ(entityCount(), entities);
  EXPECT_EQ(instanceCount(), instances);
  // The failed run stays at the count prompt with its path, which lets the next count start a
  // fresh attempt.
  EXPECT_EQ(runtime.step, 2);

  // A source locked since it was taken stops the run.
  runtime.selectedEntityIds = {line, locked};
  EXPECT_EQ(run("3"), CommandReply::failure("ARRAYPATH: selection is no longer editable."));
}

}  // namespace
}  // namespace kv
