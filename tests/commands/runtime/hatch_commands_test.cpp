// The hatch words typed while no command runs: HATCH with a pattern, HATCHINFO's listing, and
// the four edits that change every selected surface or none.
#include "commands/runtime/hatch_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "core/store/entity_records.h"
#include "core/store/surface_material.h"
#include "document/document.h"

namespace kv {
namespace {

// One closed ring of four corners, with x as its left edge. The first corner is not repeated at
// the end.
std::vector<std::vector<Vec2>> unitSquareAt(double x) {
  return {{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}}};
}

// Plain surfaces side by side, all selected.
std::vector<std::uint64_t> addSelectedSurfaces(Document& document, int count) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < count; ++i) {
    // Steps of 2 leave a gap of 1 between unit squares, so surface 0 spans x 0 to 1 and surface 1
    // spans 2 to 3. None of them touch, and ids keep the order of creation.
    ids.push_back(document.store.addSurface(unitSquareAt(2.0 * i), document.defaultEntityStyle(),
                                            SurfaceMaterial{}));
  }
  // This replaces the current selection, so a later call in the same test leaves just the new
  // surfaces selected.
  document.setEntitySelection(ids);
  return ids;
}

std::uint64_t addLine(Document& document) {
  Vec2 a{0, 5};
  Vec2 b{10, 5};
  return document.store.addLine(a, b, document.defaultEntityStyle());
}

// The fallback avoids reading an empty optional. A surface with no stored hatch and one with
// default values look the same through this helper.
SurfaceMaterial hatchOf(const Document& document, std::uint64_t id) {
  return document.store.findSurfaceHatch(id).value_or(SurfaceMaterial{});
}

TEST(HatchCommands, TypedHatchRefusesBadArgumentsInOrder) {
  Document document;
  CommandRuntime runtime(document);
  struct Case {
    const char* line;
    const char* message;
  };
  // No surface is selected, so a line gets as far as the selection message only when its pattern,
  // scale and rotation are accepted. Pattern names are quoted as typed, "nope" as well as "NOPE".
  const Case cases[] = {
      {"HATCH NOPE", "HATCH: unknown/invalid PAT pattern: NOPE"},
      {"hatch nope 2", "HATCH: unknown/invalid PAT pattern: nope"},
      {"HATCH ANSI31 0", "HATCH: positive scale and finite rotation required"},
      {"HATCH ANSI31 1 x", "HATCH: positive scale and finite rotation required"},
      {"HATCH ANSI31 2 45", "HATCH: select an editable Surface or closed paths first"},
      // Five tokens give the usage before the edit-context guard.
      {"HATCH ANSI31 1 0 9", "HATCH <PAT name> [scale] [rotation degrees]"},
  };
  document.editScopeRoot = 42;
  EXPECT_EQ(runtime.execute("HATCH ANSI31"),
            CommandReply::failure("HATCH: exit BLOCKEDIT/XREFEDIT first"));
  // This picks the five-token row by its index, so the row must stay sixth in the table or the
  // index has to move with it.
  EXPECT_EQ(runtime.execute(cases[5].line), CommandReply::failure(cases[5].message));
  document.editScopeRoot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(runtime.execute(c.line), CommandReply::failure(c.message));
  }
  // Refused lines are not recorded and create no entities, so an empty line cannot repeat a failed
  // hatch.
  EXPECT_EQ(runtime.lastName, "");
  EXPECT_TRUE(document.store.entityIndex.empty());
}

TEST(HatchCommands, HatchOnAClosedPolylineSelectsTheSurfaceAndRepeats) {
  Document document;
  const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::uint64_t outline =
      document.store.addPath(square, true, EntityKind::kPolyline, document.defaultEntityStyle());
  document.setEntitySelection({outline});
  CommandRuntime runtime(document);

  const CommandReply reply = runtime.execute("hatch ansi31 2 45");
  ASSERT_TRUE(reply.ok) << reply.message;
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  // The selection held the outline before and holds the new surface now, so the id has to be read
  // back from the document.
  const std::uint64_t surface = document.selectedEntities.front();
  EXPECT_EQ(reply,
            (CommandReply{true, true, "HATCH ANSI31 applied to Surface #" + std::to_string(surface),
                          kReplyNothing, ""}));
  const SurfaceMaterial hatch = hatchOf(document, surface);
  // The pattern name is stored in its catalogue spelling although it was typed in lower case,
  // while the last line below keeps the typed text, since that is what a repeat runs.
  EXPECT_EQ(hatch.patternName, "ANSI31");
  EXPECT_EQ(hatch.patternScale, 2.0);
  EXPECT_EQ(hatch.patternAngle, 45.0);
  EXPECT_EQ(runtime.lastName, "HATCH");
  EXPECT_EQ(runtime.lastLine, "hatch ansi31 2 45");
  EXPECT_EQ(runtime.commandActive, 0);

  // An empty line applies the typed line again, to the surface now selected.
  const CommandReply again = runtime.execute("");
  // The repeat reports the same surface id: the target is now a surface, so its pattern is set in
  // place and no second surface is made.
  EXPECT_EQ(again.message, "HATCH ANSI31 applied to Surface #" + std::to_string(surface));
}

TEST(HatchCommands, HatchInfoListsSixteenSurfacesAndCountsTheRest) {
  Document document;
  CommandRuntime runtime(document);
  EXPECT_EQ(runtime.execute("HATCHINFO"),
            CommandReply::failure("HATCHINFO: select a Surface first"));

  const std::vector<std::uint64_t> ids = addSelectedSurfaces(document, 20);
  ASSERT_EQ(runtime.execute("HATCHEDIT ANSI31 2 45").message, "HATCHEDIT: updated 20 Surface(s)");
  const CommandReply reply = runtime.execute("HATCHINFO");
  ASSERT_TRUE(reply.ok);
  // Listing is read-only, so the reply must not mark the document as changed.
  EXPECT_FALSE(reply.changed);
  EXPECT_EQ(reply.kind, kReplyListOverlay);
  // The two escaped bytes are the UTF-8 form of the middle dot. The space after them matters,
  // because a hex escape goes on for as long as hex digits follow.
  EXPECT_EQ(reply.message, "HATCHINFO \xC2\xB7 wheel to inspect selected hatches");
  std::string expected = "HATCHINFO / 20 selected";
  for (int i = 0; i < 16; ++i)
    expected += "\n#" + std::to_string(ids[i]) + " ANSI31 scale=2 rotation=45 deg families=1";
  // The list stops at 16 rows, and the last line counts what was left out: 20 - 16 = 4. The
  // heading still gives the full 20.
  expected += "\n... 4 more";
  EXPECT_EQ(reply.payload, expected);

  EXPECT_EQ(runtime.execute("HATCHINFO x"), CommandReply::failure("HATCHINFO takes no arguments"));
  const std::uint64_t line = addLine(document);
  // One entity that is not a surface refuses the whole listing, even though a valid surface comes
  // first, and the message names the offender.
  document.setEntitySelection({ids[0], line});
  EXPECT_EQ(runtime.execute("HATCHINFO"),
            CommandReply::failure("HATCHINFO: selected entity is not a Surface #" +
                                  std::to_string(line)));
  // A surface without a pattern is listed, not refused.
  const std::vector<std::uint64_t> plain = addSelectedSurfaces(document, 1);
  EXPECT_EQ(
      runtime.execute("HATCHINFO").payload,
      "HATCHINFO / 1 selected\n#" + std::to_string(plain[0]) + " no editable procedural hatch");
}

TEST(HatchCommands, EditWordsRefuseTheirArguments) {
  Document document;
  CommandRuntime runtime(document);
  // One surface stays selected so that these refusals come from the arguments and not from a
  // missing target.
  addSelectedSurfaces(document, 1);
  struct Case {
    const char* line;
    const char* message;
  };
  // 2e9 and 1e10 are finite numbers but still refused, so scale and rotation have upper limits
  // too. Unlike HATCH, which has a message for bad numbers, HATCHEDIT answers them with its usage
  // line.
  const Case cases[] = {
      {"HATCHEDIT", "HATCHEDIT <PAT name> [scale] [rotation degrees]"},
      {"HATCHEDIT ANSI31 0", "HATCHEDIT <PAT name> [scale] [rotation degrees]"},
      {"HATCHEDIT ANSI31 2e9", "HATCHEDIT <PAT name> [scale] [rotation degrees]"},
      {"HATCHEDIT ANSI31 1 1e10", "HATCHEDIT <PAT name> [scale] [rotation degrees]"},
      {"HATCHEDIT NOPE", "HATCHEDIT: unknown or invalid PAT pattern: NOPE"},
      {"HATCHSCALE x", "HATCHSCALE <multiplier>"},
      {"HATCHSCALE 2 3", "HATCHSCALE <multiplier>"},
      {"HATCHROTATE", "HATCHROTATE <delta degrees>"},
      {"HATCHMATCH abc", "HATCHMATCH: source must be a Surface ID"},
      {"HATCHMATCH", "HATCHMATCH (legacy) <source Surface ID>; use MATCHPROPERTIES instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(runtime.execute(c.line), CommandReply::failure(c.message));
  }
  // A word the usage function does not know falls through to the HATCHMATCH text.
  EXPECT_EQ(hatchEditUsage("ANYTHING"), hatchEditUsage("HATCHMATCH"));
  // A plain surface has no pattern to match from.
  EXPECT_EQ(runtime.execute("HATCHMATCH " + std::to_string(document.selectedEntities.front())),
            CommandReply::failure("HATCHMATCH: source has no editable procedural hatch"));

  // No instance 7 exists; a stack that is not empty is enough for the guard.
  document.blockEditStack.push_back(7);
  EXPECT_EQ(runtime.execute("HATCHSCALE 2"),
            CommandReply::failure("HATCHSCALE: exit BLOCKEDIT/XREFEDIT first"));
  document.blockEditStack.clear();
  document.clearSelection();
  EXPECT_EQ(runtime.execute("HATCHSCALE 2"),
            CommandReply::failure("HATCHSCALE: select one or more target Surfaces"));
  EXPECT_EQ(runtime.lastName, "");
}

TEST(HatchCommands, EditsApplyToEverySelectedSurface) {
  Document document;
  CommandRuntime runtime(document);
  const std::vector<std::uint64_t> ids = addSelectedSurfaces(document, 2);

  // Scale and rotation may be left out and then default to 1 and 0, which the loop below reads
  // back from both surfaces.
  EXPECT_EQ(runtime.execute("HATCHEDIT ansi31"),
            (CommandReply{true, true, "HATCHEDIT: updated 2 Surface(s)", kReplyNothing, ""}));
  for (const std::uint64_t id : ids) {
    EXPECT_EQ(hatchOf(document, id).patternScale, 1.0);
    EXPECT_EQ(hatchOf(document, id).patternAngle, 0.0);
  }
  EXPECT_EQ(runtime.execute("HATCHSCALE 3").message, "HATCHSCALE: updated 2 Surface(s)");
  EXPECT_EQ(runtime.execute("HATCHROTATE 30").message, "HATCHROTATE: updated 2 Surface(s)");
  // Scale is multiplied and rotation is added, each from the stored value: 1 * 3 = 3 and 0 + 30 =
  // 30.
  EXPECT_EQ(hatchOf(document, ids[1]).patternScale, 3.0);
  EXPECT_EQ(hatchOf(document, ids[1]).patternAngle, 30.0);
  EXPECT_EQ(runtime.lastName, "HATCHROTATE");
  EXPECT_EQ(runtime.lastLine, "HATCHROTATE 30");

  // The second surface takes the first one's pattern after a change of its own.
  document.setEntitySelection({ids[1]});
  ASSERT_TRUE(runtime.execute("HATCHSCALE 2").ok);
  EXPECT_EQ(runtime.execute("HATCHMATCH " + std::to_string(ids[0])).message,
            "HATCHMATCH: updated 1 Surface(s)");
  // HATCHSCALE 2 had taken this surface alone from 3 to 6. Reading 3 again shows that the match
  // copied the first surface's scale.
  EXPECT_EQ(hatchOf(document, ids[1]).patternScale, 3.0);
}

TEST(HatchCommands, ALockedOrForeignTargetChangesNothing) {
  Document document;
  CommandRuntime runtime(document);
  const std::vector<std::uint64_t> surfaces = addSelectedSurfaces(document, 2);
  ASSERT_TRUE(runtime.execute("HATCHEDIT ANSI31").ok);
  const std::uint64_t line = addLine(document);
  // The line comes last, after two valid surfaces. Both must still read angle 0 afterwards, so an
  // edit that wrote as it went and stopped at the line would be caught.
  document.setEntitySelection({surfaces[0], surfaces[1], line});

  EXPECT_EQ(runtime.execute("HATCHROTATE 30"),
            CommandReply::failure("HATCHROTATE: selection includes a locked/non-Surface entity #" +
                                  std::to_string(line)));
  for (const std::uint64_t id : surfaces)
    EXPECT_EQ(hatchOf(document, id).patternAngle, 0.0);

  // A surface without a pattern cannot be scaled: the refusal names it.
  const std::vector<std::uint64_t> plain = addSelectedSurfaces(document, 1);
  EXPECT_EQ(runtime.execute("HATCHSCALE 2"),
            CommandReply::failure("HATCHSCALE: invalid hatch or transform on Surface #" +
                                  std::to_string(plain[0])));
}

TEST(HatchCommands, AFailedStoreRevertsTheSurfacesAlreadyChanged) {
  Document document;
  CommandRuntime runtime(document);
  const std::vector<std::uint64_t> ids = addSelectedSurfaces(document, 3);
  ASSERT_TRUE(runtime.execute("HATCHEDIT ANSI31 2").ok);

  int stores = 0;
  // The hook fails the second store. The count is raised first, and on that call the && skips the
  // real store, so the second surface is untouched. Trace: the first surface goes from 2 to 10,
  // the second fails, and the first has to return to 2.
  runtime.surfaceHatchStore = [&](std::uint64_t id, const SurfaceMaterial& hatch) {
    return ++stores != 2 && document.store.setSurfaceHatch(id, hatch);
  };
  EXPECT_EQ(runtime.execute("HATCHSCALE 5"),
            CommandReply::failure("HATCHSCALE: update failed; reverted all targets"));
  // Two calls mean that the third surface was not tried after the failure, and that the revert
  // does not go through this hook.
  EXPECT_EQ(stores, 2);
  for (const std::uint64_t id : ids)
    EXPECT_EQ(hatchOf(document, id).patternScale, 2.0) << id;
  // A reverted edit is not recorded, so the last name is still that of the edit that succeeded.
  EXPECT_EQ(runtime.lastName, "HATCHEDIT");
}

}  // namespace
}  // namespace kv
