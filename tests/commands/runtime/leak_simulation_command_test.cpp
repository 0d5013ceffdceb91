// LEAKSIM typed with its source: argument checks, the walls it screens, what it draws on its
// own layer, and refusals that leave the drawing as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "core/store/entity_records.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

// Builds small drawings out of helper-made rooms, runs LEAKSIM on them through a CommandRuntime,
// and compares the reply text and the state left in the document. The runtime works on the same
// Document the test inspects, so walls and selection have to be in place before the command is
// executed. A successful run is followed by looking up its VQM_LEAKSIM layer by name and
// collecting the entities on that layer. Refusal cases instead compare layer count, entity count
// or store revision with values taken beforehand.
std::uint64_t addRoom(Document& document, double x, double size) {
  const std::vector<Vec2> corners = {{x, 0}, {x + size, 0}, {x + size, size}, {x, size}};
  return document.store.addPath(corners, true, EntityKind::kPolyline,
                                document.defaultEntityStyle());
}

// Three walls of a 1000 square and the fourth with a 100 wide gap in its middle.
void addRoomWithGap(Document& document) {
  // The wall at x = 1000 is split into y 0 to 450 and y 550 to 1000, which leaves the opening
  // between 450 and 550. The room is five separate lines, so no single entity forms a closed
  // boundary.
  const Vec2 points[][2] = {{{0, 0}, {1000, 0}},
                            {{1000, 0}, {1000, 450}},
                            {{1000, 550}, {1000, 1000}},
                            {{1000, 1000}, {0, 1000}},
                            {{0, 1000}, {0, 0}}};
  for (const auto& wall : points) {
    Vec2 a = wall[0];
    Vec2 b = wall[1];
    document.store.addLine(a, b, document.defaultEntityStyle());
  }
}

// Gives the whole reply for a run that found one closed boundary and no exits. The layer id is the
// only varying part, so it fits just those tests where a single closed room is screened.
std::string leakReportFor(std::uint32_t layerId) {
  return "LEAKSIM preliminary 2D pathway screen: 0 potential exit(s), exterior fraction=0.000, "
         "closed boundaries=1, open/branched edges=0, BLOCK leaves=0, XREF placements=0. No "
         "pressure/elevation/waterproofing model. Layer #" +
         std::to_string(layerId);
}

// Scans the whole entity index and filters by style. Styles store the layer id signed while the
// layer table hands it out unsigned, hence the cast in the comparison.
std::vector<std::uint64_t> entitiesOnLayer(const Document& document, std::uint32_t layerId) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, ref] : document.store.entityIndex)
    if (document.store.entityStyleOrDefault(id).layerId == static_cast<std::int32_t>(layerId))
      ids.push_back(id);
  return ids;
}

// The source is the centre of the square, and cell size and iterations are left out, so this run
// also exercises their defaults.
TEST(LeakSimulationCommand, AClosedRoomIsScreenedOntoANewLayer) {
  Document document;
  const std::uint64_t room = addRoom(document, 0, 1000);
  document.setEntitySelection({room});
  CommandRuntime runtime(document);

  const CommandReply reply = runtime.execute("LEAKSIM 500 500");
  const std::optional<std::uint32_t> layer = document.layers.findIdByName("VQM_LEAKSIM_1");
  ASSERT_TRUE(layer);
  // Comparing the complete reply catches a change in any of its fields, not only in the message.
  EXPECT_EQ(reply, (CommandReply{true, true, leakReportFor(*layer), kReplyNothing, ""}));
  // A successful run drops the selection that supplied its walls.
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_EQ(runtime.lastName, "LEAKSIM");
  EXPECT_EQ(runtime.commandActive, 0);

  const std::vector<std::uint64_t> drawn = entitiesOnLayer(document, *layer);
  // Stops here when nothing was drawn, because the loop would pass without checking anything and
  // front() below needs an element.
  ASSERT_FALSE(drawn.empty());
  for (const std::uint64_t id : drawn) {
    // With no exits the layer holds surfaces only; a point or a text here would mean that a leak
    // was marked.
    EXPECT_EQ(document.store.entityKind(id), static_cast<std::uint8_t>(EntityKind::kSurface));
    const EntityStyle style = document.store.entityStyleOrDefault(id);
    EXPECT_EQ(style.color, 0x00CFEAu);
    EXPECT_EQ(style.flags, 2);
    const std::optional<SurfaceMaterial> material = document.store.findSurfaceHatch(id);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->kind, 1);
    EXPECT_EQ(material->params[0], 0.48);
  }
  // A cell's square is 0.96 cells on a side.
  const std::vector<Vec2> square = document.store.surfaceLoops(drawn.front()).front();
  // No cell size was typed, so a side of 96 = 0.96 x 100 also fixes the default cell at 100.
  EXPECT_NEAR(square[1].x - square[0].x, 96.0, 1e-6);
}

// Numbers 1 and 2 are taken, the second by a lower-case name, so reaching 3 shows that the search
// for a free name ignores case.
TEST(LeakSimulationCommand, EachRunTakesTheNextFreeLayerNumber) {
  Document document;
  addRoom(document, 0, 1000);
  document.layers.ensureLayer("VQM_LEAKSIM_1");
  document.layers.ensureLayer("vqm_leaksim_2");
  CommandRuntime runtime(document);
  const CommandReply reply = runtime.execute("LEAKSIM 500 500");
  const std::optional<std::uint32_t> third = document.layers.findIdByName("VQM_LEAKSIM_3");
  ASSERT_TRUE(third);
  EXPECT_EQ(reply.message, leakReportFor(*third));
  // The walls of a run never include an earlier run's cells.
  const CommandReply again = runtime.execute("LEAKSIM 500 500");
  const std::optional<std::uint32_t> fourth = document.layers.findIdByName("VQM_LEAKSIM_4");
  ASSERT_TRUE(fourth) << again.message;
  // Nothing is selected, so the whole drawing is searched for walls while the surfaces of the
  // first run are already in it. The report must still say closed boundaries=1.
  EXPECT_EQ(again.message, leakReportFor(*fourth));
}

// Uses a cell of 50, so the 100 wide gap spans two cells, and 2000 iterations, the highest count
// accepted.
TEST(LeakSimulationCommand, ExitsAreMarkedAndLabelledBesideThemselves) {
  Document document;
  addRoomWithGap(document);
  CommandRuntime runtime(document);
  const CommandReply reply = runtime.execute("LEAKSIM 500 500 50 2000");
  ASSERT_TRUE(reply.ok) << reply.message;
  // Only the zero-exit opening is ruled out; the number of exits is left open, so this test does
  // not depend on how many cells in the gap are marked.
  EXPECT_FALSE(
      reply.message.starts_with("LEAKSIM preliminary 2D pathway screen: 0 potential exit(s)"));

  const std::uint32_t layer = document.layers.findIdByName("VQM_LEAKSIM_1").value();
  std::vector<Vec2> exits;
  std::vector<TextRecord> labels;
  for (const std::uint64_t id : entitiesOnLayer(document, layer)) {
    // The layer mixes cells, exit points and labels. Each lookup is empty for an entity of another
    // kind, so the cells fall through both.
    if (const std::optional<PointRecord> point = document.store.findPoint(id)) {
      EXPECT_EQ(point->style.color, 0xE85936u);
      exits.push_back(point->position);
    }
    if (const std::optional<TextRecord> text = document.store.findText(id)) labels.push_back(*text);
  }
  ASSERT_FALSE(exits.empty());
  // Equal counts together with the loop below rule out a missing label as well as a surplus one.
  ASSERT_EQ(labels.size(), exits.size());
  for (const Vec2 exit : exits) {
    bool labelled = false;
    for (const TextRecord& label : labels) {
      // The label sits 50 further in both x and y than its exit, which is one cell at the typed
      // size: an exit at (1000, 500) would need its label at (1050, 550).
      labelled |= label.text == "POSSIBLE LEAK" && label.height == 80.0 &&
                  std::abs(label.position.x - (exit.x + 50)) < 1e-6 &&
                  std::abs(label.position.y - (exit.y + 50)) < 1e-6;
    }
    EXPECT_TRUE(labelled) << exit.x << "," << exit.y;
  }
}

// The drawing is empty, so getting an argument message rather than one about walls proves the
// order of the checks.
TEST(LeakSimulationCommand, ArgumentsAreCheckedBeforeAnyWall) {
  Document document;
  CommandRuntime runtime(document);
  struct Case {
    const char* line;
    const char* message;
  };
  const char* kExpects = "LEAKSIM expects X Y [positive cell] [integer iterations 1..2000]";
  const char* kUsage = "LEAKSIM [X Y [cell mm] [iterations]] or LEAKSIM for interactive selection";
  // Three refusals are told apart. Words that are not finite numbers, or iterations that are
  // fractional or outside 1 to 2000, give kExpects; a readable cell of zero or less gives the
  // invalid-source message; a wrong number of words gives kUsage.
  const Case cases[] = {
      {"LEAKSIM 1 2 100 2000.5", kExpects},
      {"LEAKSIM 1 2 100 0", kExpects},
      {"LEAKSIM 1 2 100 2001", kExpects},
      {"LEAKSIM x 2", kExpects},
      {"LEAKSIM 1 2 inf", kExpects},
      {"LEAKSIM 1 2 0", "LEAKSIM: invalid source, cell size or iterations"},
      {"LEAKSIM 1 2 -5", "LEAKSIM: invalid source, cell size or iterations"},
      {"LEAKSIM 1", kUsage},
      {"LEAKSIM 1 2 3 4 5", kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(runtime.execute(c.line), CommandReply::failure(c.message));
  }
  // A refused line is not remembered as the last command, and the single layer record shows that
  // no output layer was made.
  EXPECT_EQ(runtime.lastName, "");
  EXPECT_EQ(document.layers.records().size(), 1u);

  // Calling runLeakSimulation directly bypasses the parsing of the typed line, so the limits have
  // to hold there too; 0 and 2001 lie just outside the range.
  for (const int iterations : {0, 2001}) {
    EXPECT_EQ(runtime.runLeakSimulation({1, 2}, 100, iterations, true),
              CommandReply::failure("LEAKSIM: invalid source, cell size or iterations"));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(runtime.runLeakSimulation({nan, 2}, 100, 10, true).ok);

  // LEAKSIM alone starts the interactive command.
  EXPECT_TRUE(runtime.execute("LEAKSIM").ok);
  EXPECT_EQ(runtime.activeCommandName(), "LEAKSIM");
}

// A 20000 room at the default cell of 100 is 200 cells across, which is refused, while the 1000
// room of the other tests needs only 10.
TEST(LeakSimulationCommand, RefusalsLeaveTheDrawingAsItWas) {
  Document document;
  addRoom(document, 0, 20000);
  CommandRuntime runtime(document);
  const std::uint64_t revision = document.store.revision;
  EXPECT_EQ(runtime.execute("LEAKSIM 500 500"),
            CommandReply::failure(
                "LEAKSIM: Grid or topology coordinate resolution exceeds safety limits"));
  // Any entry on the stack counts as an open block edit. The room is still too large, so the
  // different message shows that this check comes before the grid is sized.
  document.blockEditStack.push_back(3);
  EXPECT_EQ(runtime.execute("LEAKSIM 500 500"),
            CommandReply::failure("Exit BLOCKEDIT/XREFEDIT before LEAKSIM"));
  document.blockEditStack.clear();
  EXPECT_EQ(document.store.revision, revision);
  EXPECT_EQ(document.layers.records().size(), 1u);
}

// At a cell of 30 the two rooms span 6000, or 200 cells, while the left room alone spans about 34.
TEST(LeakSimulationCommand, OnlyTheSelectedRoomIsScreened) {
  Document document;
  const std::uint64_t left = addRoom(document, 0, 1000);
  addRoom(document, 5000, 1000);
  CommandRuntime runtime(document);
  // Both rooms together span too many cells; the left one alone does not.
  EXPECT_FALSE(runtime.execute("LEAKSIM 500 500 30").ok);
  document.setEntitySelection({left});
  EXPECT_TRUE(runtime.execute("LEAKSIM 500 500 30").ok);
  // The interactive form's ALL screens the whole drawing whatever is selected.
  document.setEntitySelection({left});
  EXPECT_FALSE(runtime.runLeakSimulation({500, 500}, 30, 400, true).ok);
  // The refused run keeps the selection, whereas a successful one clears it.
  EXPECT_EQ(document.selectedEntities, std::vector<std::uint64_t>{left});
}

// The walls exist only in the semantic store. The run has to read them from there without leaving
// native copies in the entity store.
TEST(LeakSimulationCommand, AnImportedDrawingIsMadeNativeOnlyForTheWalls) {
  Document document;
  DwgStagingDocument staging = test::stagingDocument();
  // The index wraps with (i + 1) % 4, so the fourth line runs from corner 3 back to corner 0 and
  // closes the square.
  const Vec2 corners[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  for (int i = 0; i < 4; ++i)
    staging.entities.push_back(test::stagedLine(corners[i], corners[(i + 1) % 4]));
  document.semanticStore = test::makeSemanticStore(std::move(staging));
  CommandRuntime runtime(document);

  const CommandReply reply = runtime.execute("LEAKSIM 500 500");
  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_NE(document.semanticStore, nullptr);
  const std::uint32_t layer = document.layers.findIdByName("VQM_LEAKSIM_1").value();
  // Everything native in the drawing is the screen's own output.
  EXPECT_EQ(entitiesOnLayer(document, layer).size(), document.store.entityIndex.size());
}

TEST(LeakSimulationCommand, AStoreLimitPartWayLeavesNothingBehind) {
  Document document;
  addRoom(document, 0, 1000);
  CommandRuntime runtime(document);
  // Set after the room is added, so that ids max - 2 and max - 1 are still free for two cells and
  // the failure comes in the middle of drawing.
  document.store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 2;  // third cell
  const std::size_t layers = document.layers.records().size();
  const std::size_t entities = document.store.entityIndex.size();
  EXPECT_EQ(runtime.execute("LEAKSIM 500 500"),
            CommandReply::failure("LEAKSIM: entity id space exhausted"));
  // Both the cells already stored and the output layer have to be gone again, since a leftover
  // layer would push the next run to number 2.
  EXPECT_EQ(document.layers.records().size(), layers);
  EXPECT_FALSE(document.layers.findIdByName("VQM_LEAKSIM_1"));
  EXPECT_EQ(document.store.entityIndex.size(), entities);
  EXPECT_EQ(runtime.lastName, "");
}

}  // namespace
}  // namespace kv
