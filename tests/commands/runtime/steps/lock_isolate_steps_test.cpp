// LOCK, UNLOCK and ISOLATE taking their objects as one typed token.
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Covers commands that act on a set of objects given by an earlier selection, a typed id, a pick
// or the word CURRENT. Entities and block instances go through the same commands but keep their
// lock in different places: a style flag for entities, a field of its own for instances. The
// replies count logical objects, where an instance is one object whatever it contains.
class LockIsolateSteps : public StepTest {
 protected:
  // Also adds the line that serves as the definition's only member, so the document holds an
  // entity besides the instance.
  std::uint64_t addInstance() {
    const std::uint32_t definition =
        document.blocks.createDefinitionWithMembers("D", {addLine({0, 0}, {1, 0})});
    return document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  }
  // Works for entity ids only; the lock of an instance is read from its own record.
  bool locked(std::uint64_t id) {
    return (document.store.entityStyleOrDefault(id).flags & kStyleNotEditable) != 0;
  }
};

TEST_F(LockIsolateSteps, LockCountsOnlyTheObjectsItChanges) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  const std::uint64_t b = addLine({0, 1}, {1, 1});
  document.setEntitySelection({a});
  // With objects already selected LOCK runs at once and shows no prompt.
  ASSERT_EQ(run("LOCK").message, "LOCK: 1 logical object(s) locked.");
  // The selection has to be empty here, or the next LOCK would also run without asking.
  document.clearSelection();
  EXPECT_EQ(run("LOCK"), promptReply("Select objects [CURRENT]:"));
  document.setEntitySelection({a, b});
  const CommandReply reply = enter();
  // Two objects are selected, but the first is already locked, so the count is 1.
  EXPECT_EQ(reply.message, "LOCK: 1 logical object(s) locked.");
  EXPECT_TRUE(reply.changed);
  EXPECT_TRUE(locked(a));
  EXPECT_TRUE(locked(b));
  EXPECT_EQ(runtime.commandActive, 0);
}

TEST_F(LockIsolateSteps, AnEntityLockedByTokenFailsTheMoveEditCheck) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  run("LOCK");
  const CommandReply reply = run(std::to_string(line));
  EXPECT_EQ(reply.message, "LOCK: 1 logical object(s) locked.");
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{line}));
  // The typed id left the line selected, so it is cleared to let MOVE take its object from the
  // command line.
  document.clearSelection();
  EXPECT_EQ(run("MOVE " + std::to_string(line) + " 0,0 5,5"),
            CommandReply::failure("One or more selected objects/layers are locked/off/frozen."));
  EXPECT_EQ(document.store.findLine(line)->a, (Vec2{0, 0}));
  // MOVE is refused but not ended, so it must be cancelled before UNLOCK can start.
  runtime.cancel();
  document.clearSelection();
  EXPECT_EQ(run("UNLOCK " + std::to_string(line)).message, "UNLOCK: 1 logical object(s) unlocked.");
  EXPECT_FALSE(locked(line));
}

TEST_F(LockIsolateSteps, RefusesAnEmptySelectionAndStaysRunning) {
  addLine({0, 0}, {1, 0});
  for (const char* name : {"LOCK", "UNLOCK", "ISOLATE"}) {
    run(name);
    EXPECT_EQ(enter(), CommandReply::failure(std::string(name) + " requires selected object(s)."));
    // An id that names nothing gives the same reply as no selection.
    EXPECT_EQ(run("999"),
              CommandReply::failure(std::string(name) + " requires selected object(s)."));
    EXPECT_EQ(runtime.activeName, name);
    runtime.cancel();
  }
}

TEST_F(LockIsolateSteps, IsolateShowsEntitiesAndInstancesAndSelectsThem) {
  const std::uint64_t instance = addInstance();
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  const std::uint64_t b = addLine({0, 1}, {1, 1});
  const std::uint64_t c = addLine({0, 2}, {1, 2});
  run("ISOLATE");
  // The selection is made after ISOLATE has started, so that CURRENT has something to pick up.
  document.setEntitySelection({a, b, c});
  document.setInstanceSelection({instance});
  const CommandReply reply = run("CURRENT");
  // Three lines and one instance make four; the line inside the instance is not counted.
  EXPECT_EQ(reply.message, "ISOLATE: showing 4 logical object(s).");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(document.isolationActive, 1);
  EXPECT_EQ(document.isolatedEntities, (std::vector<std::uint64_t>{a, b, c}));
  EXPECT_EQ(document.isolatedInstances, (std::vector<std::uint64_t>{instance}));
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{a, b, c}));
  EXPECT_EQ(document.selectedInstances, (std::vector<std::uint64_t>{instance}));
}

TEST_F(LockIsolateSteps, LockOfAPickedInstanceSetsItsLockFlag) {
  const std::uint64_t instance = addInstance();
  run("LOCK");
  // The pick only collects the instance; the lock is applied on Enter.
  ASSERT_TRUE(runtime.acceptBlockPick(instance).ok);
  EXPECT_EQ(enter().message, "LOCK: 1 logical object(s) locked.");
  EXPECT_EQ(document.blocks.findInstance(instance)->locked, 1);
  EXPECT_EQ(document.selectedInstances, (std::vector<std::uint64_t>{instance}));
}

}  // namespace
}  // namespace kv
