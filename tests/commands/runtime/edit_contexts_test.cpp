// BLOCKEDIT, XREFEDIT, XRCLOSE, XCLIP, BCLOSE and EXG: the contexts they open and close, and the
// grid EXG sets inside a block.
#include "commands/runtime/edit_contexts.h"

#include <cmath>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Adds block helpers to the step fixture, which supplies the document, the runtime and the calls
// that run a line. Tests either open a context through a command or set the document's stack or
// root by hand when the way in does not matter.
class EditContexts : public StepTest {
 protected:
  // Naming the definition after its member line's id keeps names distinct across calls. The
  // reference flag is set afterwards through a lookup, which relies on the definition having just
  // been created.
  std::uint32_t addDefinition(bool reference = false) {
    const std::uint64_t member = addLine({0, 0}, {1, 0});
    const std::uint32_t id =
        document.blocks.createDefinitionWithMembers("D" + std::to_string(member), {member});
    document.blocks.findDefinition(id)->externalReference = reference ? 1 : 0;
    return id;
  }
  // Each call builds its own definition, so two instances from here never share one, and flagging
  // one as a reference leaves the others plain.
  std::uint64_t addInstance(bool reference = false) {
    return document.blocks.addInstance(addDefinition(reference), AffineFunction2D{}, 0, 0, {});
  }
  // The reply expected when a context was opened or closed: the document counts as changed, and
  // the remaining fields keep their defaults.
  static CommandReply finished(std::string message) {
    CommandReply reply;
    reply.message = std::move(message);
    reply.changed = true;
    return reply;
  }
};

TEST_F(EditContexts, BlockEditNeedsOneInstanceAndTakesAPickWithout) {
  const std::uint64_t a = addInstance();
  const std::uint64_t b = addInstance();
  document.setInstanceSelection({a, b});
  EXPECT_EQ(run("BLOCKEDIT"),
            CommandReply::failure("BLOCKEDIT requires exactly one selected block instance."));
  EXPECT_TRUE(document.blockEditStack.empty());

  document.clearSelection();
  EXPECT_EQ(run("BLOCKEDIT"), promptReply("Select one BLOCK/INSERT to edit:"));
  // The pick finishes what the start left open: it pushes the instance, clears the selection and
  // records BLOCKEDIT as the last line, just as if the instance had been selected beforehand.
  EXPECT_EQ(runtime.acceptBlockPick(a), finished("BLOCKEDIT entered block #" + std::to_string(a)));
  EXPECT_EQ(runtime.lastLine, "BLOCKEDIT");
  EXPECT_EQ(document.blockEditStack, (Ids{a}));
  EXPECT_TRUE(document.selectedInstances.empty());
}

TEST_F(EditContexts, NestedBlockEditOpensASecondLevelOnlyInside) {
  const std::uint32_t inner = addDefinition();
  const std::uint32_t outer = addDefinition();
  // Nesting is built at both levels: the outer definition holds an insert of the inner one, and
  // the child instance names its parent and that insert. The child thus counts as inside the
  // parent, while the separate root instance does not.
  const std::uint64_t component =
      document.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, {});
  const std::uint64_t parent = document.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, {});
  const std::uint64_t child =
      document.blocks.addInstance(inner, AffineFunction2D{}, parent, component, {});
  const std::uint64_t outside = addInstance();
  document.blockEditStack = {parent};
  document.setInstanceSelection({outside});
  EXPECT_EQ(run("BLOCKEDIT"), CommandReply::failure("BLOCKEDIT target must be inside the current "
                                                    "block edit context."));
  runtime.cancel();
  document.setInstanceSelection({child});
  EXPECT_EQ(run("BLOCKEDIT"), finished("BLOCKEDIT entered block #" + std::to_string(child)));
  EXPECT_EQ(document.blockEditStack, (Ids{parent, child}));
  // The stack is closed from the top, so the child goes before the parent. A third BCLOSE finds it
  // empty and fails.
  EXPECT_EQ(run("BCLOSE"), finished("BCLOSE left block #" + std::to_string(child)));
  EXPECT_EQ(run("BCLOSE"), finished("BCLOSE left block #" + std::to_string(parent)));
  EXPECT_EQ(run("BCLOSE"), CommandReply::failure("BCLOSE: no active block edit context."));
}

TEST_F(EditContexts, BlockEditOfAReferenceOpensXrefEdit) {
  const std::uint64_t reference = addInstance(true);
  const std::vector<Vec2> triangle{{0, 0}, {5, 0}, {0, 5}};
  // A clip stored on the instance is what adds "with persistent XCLIP" to the reply; a reference
  // without one gets the plain "entered" message.
  document.blocks.setInstanceClip(reference, true, false, triangle);
  document.setInstanceSelection({reference});
  EXPECT_EQ(run("BLOCKEDIT"), finished("BLOCKEDIT routed to XREFEDIT for XREF #" +
                                       std::to_string(reference) + " with persistent XCLIP"));
  // Routing also changes what is recorded: the last line is the command that really ran, not the
  // BLOCKEDIT that was typed.
  EXPECT_EQ(runtime.lastLine, "XREFEDIT");
  EXPECT_EQ(document.editScopeRoot, reference);
  EXPECT_TRUE(document.selectedInstances.empty());
  // The start refuses before the context messages could.
  EXPECT_EQ(run("BLOCKEDIT"), CommandReply::failure("XREFEDIT: BLOCKEDIT is disabled until "
                                                    "referenced-file writeback is transactional."));
  // XREFEDIT is among the commands the start rule lets through in this context, so it reaches its
  // own message, whereas BLOCKEDIT is stopped earlier.
  EXPECT_EQ(run("XREFEDIT"),
            CommandReply::failure("XREFEDIT is already active; use XRCLOSE first."));
  EXPECT_EQ(run("XRCLOSE"), finished("XRCLOSE left XREF #" + std::to_string(reference)));
  EXPECT_EQ(run("XRCLOSE"), CommandReply::failure("XRCLOSE: no active XREF edit context."));
}

TEST_F(EditContexts, XrefEditRefusals) {
  const std::uint64_t plain = addInstance();
  const std::uint64_t reference = addInstance(true);
  document.setInstanceSelection({plain});
  EXPECT_EQ(run("XREFEDIT"),
            CommandReply::failure("XREFEDIT target is not an external-reference block."));
  document.setInstanceSelection({plain, reference});
  EXPECT_EQ(run("XREFEDIT"),
            CommandReply::failure("XREFEDIT requires exactly one selected XREF block instance."));
  document.setInstanceSelection({reference});
  EXPECT_EQ(run("XREFEDIT"), finished("XREFEDIT entered XREF #" + std::to_string(reference)));
  // The two contexts are swapped by hand. A valid reference can no longer help, because inside
  // BLOCKEDIT the start rule refuses the command before its target is considered.
  document.editScopeRoot = 0;
  document.blockEditStack = {plain};
  EXPECT_EQ(run("XREFEDIT"), CommandReply::failure("BLOCKEDIT: XREFEDIT is disabled until its "
                                                   "definition/world coordinate adapter is "
                                                   "transactional."));
}

TEST_F(EditContexts, XclipWaitsForAReference) {
  const std::uint64_t plain = addInstance();
  const std::uint64_t reference = addInstance(true);
  // With nothing selected XCLIP stays active and waits for a pick. The cancels between the cases
  // put the runtime back to idle, so no case inherits the wait of the one before.
  EXPECT_EQ(run("XCLIP"), promptReply("Select XREF to clip (click or instance ID):"));
  EXPECT_EQ(runtime.commandActive, 1);
  runtime.cancel();
  document.setInstanceSelection({plain});
  EXPECT_EQ(run("XCLIP"),
            CommandReply::failure("XCLIP: selected object is not an external-reference block."));
  runtime.cancel();
  document.setInstanceSelection({plain, reference});
  EXPECT_EQ(run("XCLIP"), CommandReply::failure("XCLIP: select one XREF instance."));
  runtime.cancel();
  document.setInstanceSelection({reference});
  EXPECT_TRUE(run("XCLIP").ok);
  EXPECT_EQ(runtime.selectedBlockIds, (Ids{reference}));
}

TEST_F(EditContexts, ExgSwitchesTheFineGridAndBcloseRestoresIt) {
  EXPECT_EQ(run("EXG"), CommandReply::failure("EXG is available only inside BLOCKEDIT block "
                                              "context."));
  const std::uint64_t instance = addInstance();
  document.blockEditStack = {instance};
  // The starting values all differ from what EXG sets (250 against 0.0001, and 0 against 1), so
  // both the switch and the restore show up in each field.
  document.drafting.gridSnapSpacing = 250;
  document.drafting.snapMaster = 0;
  document.drafting.gridSnap = 0;
  EXPECT_EQ(run("EXG"), finished("EXG ON: block grid precision 0.0001"));
  EXPECT_EQ(document.drafting.gridSnapSpacing, 0.0001);
  EXPECT_EQ(document.drafting.snapMaster, 1);
  EXPECT_EQ(document.drafting.gridSnap, 1);
  EXPECT_EQ(run("EXG"), finished("EXG OFF: previous grid/snap state restored"));
  EXPECT_EQ(document.drafting.gridSnapSpacing, 250);
  EXPECT_EQ(document.drafting.snapMaster, 0);
  EXPECT_EQ(document.drafting.gridSnap, 0);

  // EXG is turned on once more and left on. Closing the block must then restore the grid itself,
  // or the 0.0001 spacing would carry over into the drawing outside.
  run("EXG");
  run("BCLOSE");
  EXPECT_EQ(document.blockEditPrecision, 0);
  EXPECT_EQ(document.drafting.gridSnapSpacing, 250);
}

TEST_F(EditContexts, RestoredSpacingIsClamped) {
  const std::uint64_t instance = addInstance();
  // A NaN saved spacing is no spacing the grid can use: it comes back as the smallest.
  for (const auto& [saved, restored] :
       {std::pair{0.5, 1.0}, std::pair{1e12, 1e9}, std::pair{std::nan(""), 1.0}}) {
    document.blockEditStack = {instance};
    // Entering twice must fail the second time: saving again would replace the user's spacing with
    // the fine one. Leaving is guarded the same way, since after the first call there is nothing
    // left to restore.
    ASSERT_TRUE(enterBlockPrecision(document));
    EXPECT_FALSE(enterBlockPrecision(document));
    // The saved value is overwritten to force each edge of the range 1 to 1e9: 0.5 rises to 1 and
    // 1e12 drops to 1e9. NaN compares false with both limits, so it needs handling of its own to
    // end up at 1.
    document.savedGridSnapSpacing = saved;
    ASSERT_TRUE(leaveBlockPrecision(document));
    EXPECT_FALSE(leaveBlockPrecision(document));
    EXPECT_EQ(document.drafting.gridSnapSpacing, restored);
  }
}

}  // namespace
}  // namespace kv
