// FIND, SELCOLOR, AREA, ANGLE, DIMANGLE, BOUNDINGBOX and BGCOLOR taking their tokens.
#include <memory>
#include <utility>
#include <vector>

#include "dwg/dwg_semantic_store.h"
#include "tests/commands/runtime/steps/step_fixture.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// Builds the small drawings that the queries run on. Most commands here only read or select, which
// is why a reply with the changed flag off has its own helper.
class QueryViewSteps : public StepTest {
 protected:
  // Only the wording differs between calls; all texts share position, height and font, so a search
  // can tell them apart by content or id alone.
  std::uint64_t addText(const std::string& text) {
    Vec2 at{0, 0};
    return document.store.addText(at, text, 10.0, 0.0, document.defaultEntityStyle(), "txt.shx", 0,
                                  0.0, 1.2);
  }
  // The by-layer flag has to be cleared, or the line would show its layer's colour and the one
  // given here would not count. The cast is needed because ~ works on an int, while the flags are
  // 16 bits wide.
  std::uint64_t addColoredLine(std::uint32_t color, double y) {
    EntityStyle style = document.defaultEntityStyle();
    style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
    style.color = color;
    Vec2 a{0, y};
    Vec2 b{10, y};
    return document.store.addLine(a, b, style);
  }
  // The side is 1000 mm, so the closed square measures exactly 1 m^2. With closed false the
  // corners are the same but the last edge is missing.
  std::uint64_t addSquare(bool closed) {
    const std::vector<Vec2> points = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    return document.store.addPath(points, closed, EntityKind::kPolyline,
                                  document.defaultEntityStyle());
  }
  // A successful reply that leaves the document unchanged: ok is true and changed is false.
  static CommandReply report(std::string message) { return {true, false, message, 0, ""}; }
};

// One search word hits in three different ways: as part of the layer name Level42, inside the text
// "Room 42 north" and as the id 42. The plain line and "Room 7" must stay out of the result.
TEST_F(QueryViewSteps, FindMatchesIdLayerNameAndText) {
  const std::uint32_t layer = *document.layers.ensureLayer("Level42");
  const std::uint64_t onLayer = addLine({0, 0}, {1, 0}, layer);
  const std::uint64_t text = addText("Room 42 north");
  addLine({0, 1}, {1, 1});
  addText("Room 7");
  // Sets the id counter so that the next line gets exactly 42. It comes after the other objects,
  // whose ids would otherwise start from 42 as well.
  document.store.nextEntityId = 42;
  const std::uint64_t fortyTwo = addLine({0, 2}, {1, 2});
  ASSERT_EQ(fortyTwo, 42u);

  EXPECT_EQ(run("FIND"), promptReply("Find object/layer/block/text:"));
  EXPECT_EQ(enter(), CommandReply::failure("Find object/layer/block/text:"));
  EXPECT_EQ(run("42"), report("FIND: 3 object(s)"));
  EXPECT_EQ(document.selectedEntities, (Ids{onLayer, text, fortyTwo}));
}

// The word is matched against kind names without regard to case and as a part of them, so "line"
// finds both the LINE and the POLYLINE.
TEST_F(QueryViewSteps, FindByKindNameAndAMiss) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t polyline = addSquare(false);
  addText("nothing here");
  EXPECT_EQ(run("FIND line"), report("FIND: 2 object(s)"));
  EXPECT_EQ(document.selectedEntities, (Ids{line, polyline}));
  EXPECT_EQ(run("FIND zebra"), report("FIND: 0 object(s)"));
  // A miss is still a successful reply, but it empties the selection left by the search before it.
  EXPECT_TRUE(document.selectedEntities.empty());
}

// The reported count adds up two selections: imported objects go to selectedSemantic and the
// document's own to selectedEntities. For "42" that is one imported text plus one stored text.
TEST_F(QueryViewSteps, FindCountsTheImportedTextsToo) {
  DwgStagingDocument staged = test::stagingDocument();
  staged.entities.push_back(test::stagedText("GATE 42", {0, 0}));
  staged.entities.push_back(test::stagedText("GATE 7", {0, 10}));
  // The staged document is moved into the semantic store, so every staged text has to be added
  // before this call.
  document.semanticStore = DwgSemanticStore::create(std::move(staged), {0}, nullptr, {});
  ASSERT_NE(document.semanticStore, nullptr);
  addText("42");
  EXPECT_EQ(run("FIND gate"), report("FIND: 2 object(s)"));
  EXPECT_EQ(document.selectedSemantic.size(), 2u);
  EXPECT_EQ(run("FIND 42"), report("FIND: 2 object(s)"));
  EXPECT_EQ(document.selectedSemantic.size(), 1u);
  EXPECT_EQ(document.selectedEntities.size(), 1u);
}

// The result replaces the selection: red drops out although it was selected, and alsoGreen comes
// in although it was not.
TEST_F(QueryViewSteps, SelColorSelectsEveryObjectOfTheReferenceColour) {
  const std::uint64_t green = addColoredLine(kGreen, 0);
  const std::uint64_t red = addColoredLine(kRed, 1);
  const std::uint64_t alsoGreen = addColoredLine(kGreen, 2);
  document.setEntitySelection({green, red});
  // Two objects are selected, so there is no single reference to take and the command asks for
  // one.
  EXPECT_EQ(run("SELCOLOR"), promptReply("Select reference object:"));
  EXPECT_EQ(enter(), CommandReply::failure("Select one reference object:"));
  // No entity has this id; the refusal keeps the step, so the valid id that follows is still
  // accepted.
  EXPECT_EQ(run("999"), CommandReply::failure("Select one reference object:"));
  EXPECT_EQ(run(std::to_string(green)), report("2 object(s) selected for #00FF00"));
  EXPECT_EQ(document.selectedEntities, (Ids{green, alsoGreen}));
}

TEST_F(QueryViewSteps, SelColorRefusesAColourThatCannotBeResolved) {
  EntityStyle style = document.defaultEntityStyle();
  style.layerId = 77;  // colour by a layer that is not there
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  const std::uint64_t line = document.store.addLine(a, b, style);
  // The line itself exists and can be picked; what fails is finding its colour, since it depends
  // on the missing layer.
  run("SELCOLOR");
  EXPECT_EQ(run(std::to_string(line)),
            CommandReply::failure("Could not resolve the selected object's display color."));
}

// An imported reference selects among imported objects only. The document's own green line at y =
// 20 has the same colour but is neither counted nor selected.
TEST_F(QueryViewSteps, SelColorOfASelectedImportedLeafSelectsLeaves) {
  DwgStagingDocument staged = test::stagingDocument();
  // Takes the entity by value and switches off colour by layer, so that the colour given here is
  // the one that is compared.
  const auto add = [&](DwgStagedEntity entity, std::uint32_t colour) {
    entity.colourByLayer = false;
    entity.colour = colour;
    staged.entities.push_back(std::move(entity));
  };
  add(test::stagedLine({0, 0}, {10, 0}), kRed);
  add(test::stagedLine({0, 5}, {10, 5}), kGreen);
  add(test::stagedLine({0, 9}, {10, 9}), kGreen);
  document.semanticStore = DwgSemanticStore::create(std::move(staged), {0}, nullptr, {});
  ASSERT_NE(document.semanticStore, nullptr);
  addColoredLine(kGreen, 20);
  // Refers to the second staged line, the first green one; the box 0,5 to 10,5 is exactly that
  // line's extent.
  document.selectedSemantic = {boxedLeafReference(dwgSourceId(1), 0, {0, 5, 10, 5}, 0)};
  // One selected object: SELCOLOR takes it at its start.
  EXPECT_EQ(run("SELCOLOR"), report("2 imported object(s) selected for #00FF00"));
  EXPECT_EQ(document.selectedSemantic.size(), 2u);
  EXPECT_TRUE(document.selectedEntities.empty());
}

TEST_F(QueryViewSteps, AreaOfTypedPointsIsKeptForPasting) {
  EXPECT_EQ(run("AREA"), promptReply("Select closed object or specify first point:"));
  EXPECT_EQ(run("0,0"),
            (CommandReply{true, true, "Specify next point <Enter to calculate>:", 0, ""}));
  // One typed line may carry several points; the space separates them and each is taken in turn.
  run("1000,0 1000,1000");
  EXPECT_EQ(enter(), report("Area: 0.500 m^2 (Ctrl+V to place text)"));
  EXPECT_EQ(document.lastArea, 500000.0);
}

// AREA accepts either an object or points at its first step, so a word that is neither gets a
// prompt naming both. The open square is recognised as an object and then refused for not being
// closed.
TEST_F(QueryViewSteps, AreaOfAnObjectNeedsAClosedOne) {
  const std::uint64_t open = addSquare(false);
  const std::uint64_t closed = addSquare(true);
  run("AREA");
  EXPECT_EQ(run("north"),
            CommandReply::failure("Select closed object, or specify polygon points:"));
  EXPECT_EQ(run(std::to_string(open)),
            CommandReply::failure("AREA requires a closed POLYLINE/CURVE or Surface."));
  runtime.cancel();
  run("AREA");
  // CURRENT ends up at the point count here, and with no point typed the minimum of three refuses
  // it.
  EXPECT_EQ(run("CURRENT"), CommandReply::failure("AREA needs at least three points."));
  runtime.cancel();
  EXPECT_EQ(run("AREA " + std::to_string(closed)),
            report("Area: 1.000 m^2 (Ctrl+V to place text)"));
  EXPECT_EQ(document.lastArea, 1000000.0);
}

// The precision of 2 in the dimension style is what makes the reply read 90.00.
TEST_F(QueryViewSteps, AngleBetweenTwoLinesAtTheDimensionPrecision) {
  const std::uint64_t across = addLine({0, 0}, {10, 0});
  const std::uint64_t up = addLine({0, 0}, {0, 10});
  const std::uint64_t curve = addSquare(true);
  document.dimStyle.precision = 2;
  run("ANGLE");
  // A polyline is refused at the first pick and again at the second. The second refusal does not
  // lose the line already picked, so the next id completes the pair.
  EXPECT_EQ(run(std::to_string(curve)), CommandReply::failure("Select first LINE id:"));
  EXPECT_EQ(run(std::to_string(across)), promptReply("Select two LINE ids:"));
  EXPECT_EQ(run(std::to_string(curve)), CommandReply::failure("Select second LINE id:"));
  EXPECT_EQ(run(std::to_string(up)), promptReply("Press Enter:"));
  EXPECT_EQ(enter(), report("Angle: 90.00 deg"));

  // A line whose ends coincide has no direction. It is accepted as a pick, and the failure only
  // shows when Enter asks for the angle.
  const std::uint64_t dot = addLine({5, 5}, {5, 5});
  run("ANGLE " + std::to_string(across) + " " + std::to_string(dot));
  EXPECT_EQ(enter(), CommandReply::failure("ANGLE requires two non-zero LINE entities."));
}

// Both ids come with the command, so the next input is already the text point. The angle is stored
// as an ordinary text object at that point, formatted with the same precision setting.
TEST_F(QueryViewSteps, DimAnglePlacesTheAngleAsText) {
  const std::uint64_t across = addLine({0, 0}, {10, 0});
  const std::uint64_t up = addLine({0, 0}, {0, 10});
  document.dimStyle.precision = 2;
  run("DIMANGLE " + std::to_string(across) + " " + std::to_string(up));
  EXPECT_EQ(run("here"), CommandReply::failure("Specify angular dimension text point:"));
  const CommandReply reply = run("5,5");
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::uint64_t id = document.selectedEntities.front();
  EXPECT_EQ(reply, (CommandReply{true, true, "DIMANGLE created #" + std::to_string(id), 0, ""}));
  const std::optional<TextRecord> text = document.store.findText(id);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text, "90.00 deg");
  EXPECT_EQ(text->height, 250.0);
  EXPECT_EQ(text->position, (Vec2{5, 5}));
}

// The box is a new object and leaves its sources as they are, so locked ones are accepted. JOIN is
// refused for the same kind of selection as soon as it starts.
TEST_F(QueryViewSteps, BoundingBoxTakesALockedSelectionJoinDoesNot) {
  const std::uint32_t locked = lockedLayer();
  const std::uint64_t a = addLine({0, 0}, {10, 0}, locked);
  const std::uint64_t b = addLine({10, 0}, {10, 5}, locked);
  run("BOUNDINGBOX");
  EXPECT_EQ(enter(), CommandReply::failure("Select objects [CURRENT]:"));
  // Line a is horizontal, so its box is 10 wide and has no height; a closed path is created all
  // the same.
  const CommandReply reply = run(std::to_string(a));
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::uint64_t box = document.selectedEntities.front();
  EXPECT_EQ(reply,
            (CommandReply{true, true, "BOUNDINGBOX created #" + std::to_string(box), 0, ""}));
  EXPECT_EQ(document.store.findPath(box)->closed, 1);

  document.setEntitySelection({a, b});
  EXPECT_EQ(run("JOIN"),
            CommandReply::failure("Selection contains locked/off/frozen objects or layers."));
}

// Names are accepted in any case, and a hex colour with or without its # and in either case. The
// reply always shows capital hex digits, so "#12ab9F" comes back as "#12AB9F".
TEST_F(QueryViewSteps, BackgroundColourByNameOrHex) {
  struct Case {
    const char* token;
    std::uint32_t color;
    const char* shown;
  };
  const Case cases[] = {{"paper", 0xF4F1E9, "#F4F1E9"}, {"#12ab9F", 0x12AB9F, "#12AB9F"},
                        {"dark", 0x232323, "#232323"},  {"DEFAULT", 0x232323, "#232323"},
                        {"Black", 0x000000, "#000000"}, {"white", 0xFFFFFF, "#FFFFFF"},
                        {"warm", 0xF4F1E9, "#F4F1E9"},  {"a0b0c0", 0xA0B0C0, "#A0B0C0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // Reset for every case to a colour that none of them expects, so a colour left over from the
    // case before cannot make a check pass.
    document.viewportBackground = 0x212825;
    EXPECT_EQ(run(std::string("BGCOLOR ") + c.token),
              (CommandReply{true, true, std::string("Viewport background: ") + c.shown, 0, ""}));
    EXPECT_EQ(document.viewportBackground, c.color);
  }
  document.viewportBackground = 0x212825;
  run("BGCOLOR");
  EXPECT_EQ(run("teal"), CommandReply::failure("BGCOLOR [Dark/Black/White/Paper/#RRGGBB]:"));
  // Five digits are not a colour, and an unknown name is not one either; both refusals leave the
  // background as it was.
  EXPECT_EQ(run("#12ab9"), CommandReply::failure("BGCOLOR [Dark/Black/White/Paper/#RRGGBB]:"));
  EXPECT_EQ(document.viewportBackground, 0x212825u);
}

}  // namespace
}  // namespace kv
