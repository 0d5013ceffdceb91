// LENGTH, SECTIONMOMENT and DIM: the measured entity typed as a token, then the placement.
#include <algorithm>
#include <vector>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Supplies the closed rectangle that the section tests measure. The tests drive commands through
// run and enter, compare the replies and then look at what the document store holds.
class MeasurementSteps : public StepTest {
 protected:
  // The corners run counter-clockwise from the origin, so a 100 by 50 rectangle has its centroid
  // at (50,25). The returned id is what a test types as its token.
  std::uint64_t addRectangle(double width, double height) {
    const std::vector<Vec2> points = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    return document.store.addPath(points, true, EntityKind::kPolyline,
                                  document.defaultEntityStyle());
  }
};

// The 3-4-5 triangle gives an exact length of 5. The second field of the reply is false because
// measuring leaves the document as it was.
TEST_F(MeasurementSteps, LengthReportsWithoutAnEdit) {
  const std::uint64_t line = addLine({0, 0}, {3, 4});
  EXPECT_EQ(run("LENGTH"), promptReply("Select entity:"));
  // Enter with nothing selected is refused, yet the command keeps waiting, so the id typed next
  // still answers the same step.
  EXPECT_EQ(enter(), CommandReply::failure("Select curve/entity:"));
  const CommandReply reply = run(std::to_string(line));
  EXPECT_EQ(reply, (CommandReply{true, false, "Length: 5.00 mm", 0, ""}));
  EXPECT_EQ(runtime.commandActive, 0);
}

// The figures are those of a rectangle about its centroid: A = 100*50 = 5000, Ix = 100*50^3/12 =
// 1.041667e6 and Iy = 50*100^3/12 = 4.166667e6.
TEST_F(MeasurementSteps, SectionMomentReportsThenPlacesAnEightLineText) {
  const std::uint64_t rectangle = addRectangle(100, 50);
  EXPECT_EQ(run("SECTIONMOMENT"), promptReply("Select one closed section [CURRENT]:"));
  EXPECT_EQ(run("CURRENT"), CommandReply::failure("Select one closed POLYLINE/CURVE or Surface:"));
  const CommandReply summary = run(std::to_string(rectangle));
  EXPECT_TRUE(summary.ok);
  // The summary already counts as a change, although the text is not placed until the next step.
  EXPECT_TRUE(summary.changed);
  EXPECT_TRUE(summary.message.starts_with(
      "SECTIONMOMENT A=5000.000 mm^2 / C=(50.000,25.000) mm / Ix=1.041667e+06 mm^4 / "
      "Iy=4.166667e+06 mm^4"))
      << summary.message;
  EXPECT_TRUE(summary.message.ends_with(" / click to place text")) << summary.message;
  EXPECT_EQ(runtime.step, 1);
  EXPECT_EQ(runtime.prompt, "Specify section-properties text insertion point:");

  // Enter places the text at the pointer, so it is refused until a cursor point has been set; the
  // step survives and the second Enter succeeds.
  EXPECT_EQ(enter(), CommandReply::failure("Specify section-properties text insertion point:"));
  runtime.setCursorPoint({200, 300});
  const CommandReply placed = enter();
  ASSERT_TRUE(placed.ok);
  EXPECT_TRUE(placed.changed);
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::uint64_t textId = document.selectedEntities.front();
  EXPECT_EQ(placed.message, "SECTIONMOMENT text placed #" + std::to_string(textId));
  const std::optional<TextRecord> text = document.store.findText(textId);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->position, (Vec2{200, 300}));
  EXPECT_EQ(text->isMText, 1);
  EXPECT_EQ(text->boxWidth, document.mtextWidth);
  // Seven line breaks make eight lines. The placed text breaks where the one-line summary has " /
  // ", as the next check shows between the area and the centroid.
  EXPECT_EQ(std::count(text->text.begin(), text->text.end(), '\n'), 7);
  EXPECT_TRUE(text->text.starts_with("SECTIONMOMENT A=5000.000 mm^2\nC=(50.000,25.000) mm\n"));
}

// A refused object stays collected, so typing a good one afterwards does not help; only cancelling
// and clearing the selection gives a fresh start.
TEST_F(MeasurementSteps, SectionMomentRefusalsKeepTheCollectedObjects) {
  const std::uint64_t a = addRectangle(10, 10);
  const std::uint64_t b = addRectangle(20, 20);
  const std::uint64_t open = addLine({0, 0}, {1, 0});
  run("SECTIONMOMENT");
  document.setEntitySelection({a, b});
  const CommandReply two =
      CommandReply::failure("SECTIONMOMENT requires exactly one closed POLYLINE/CURVE or Surface.");
  EXPECT_EQ(enter(), two);
  // Square a would be valid alone, but a and b are both still held from the Enter before, so the
  // same refusal comes back.
  EXPECT_EQ(run(std::to_string(a)), two);
  runtime.cancel();
  document.clearSelection();
  run("SECTIONMOMENT");
  const CommandReply degenerate = CommandReply::failure(
      "SECTIONMOMENT requires one non-degenerate closed POLYLINE/CURVE or Surface.");
  EXPECT_EQ(run(std::to_string(open)), degenerate);
  // The open line typed first is still among the collected objects, so the closed square gets the
  // degenerate refusal too.
  EXPECT_EQ(run(std::to_string(a)), degenerate);
  EXPECT_TRUE(runtime.textBuffer.empty());
}

// The line's ends become p1 and p2 and the typed placement point becomes p3. The reported 5.00 is
// the distance from (0,0) to (3,4) and does not depend on where the dimension is placed.
TEST_F(MeasurementSteps, DimMeasuresTheEndsAndPlacesAnAlignedDimension) {
  const std::uint64_t line = addLine({0, 0}, {3, 4});
  EXPECT_EQ(run("DIM"), promptReply("Select entity:"));
  EXPECT_EQ(run("77"), CommandReply::failure("Select LINE/POLYLINE/CURVE:"));
  EXPECT_EQ(run(std::to_string(line)), promptReply("Specify dimension placement point:"));
  EXPECT_EQ(run("x"), CommandReply::failure("Specify dimension placement point:"));
  const CommandReply reply = run("5,0");
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::uint64_t id = document.selectedEntities.front();
  EXPECT_EQ(reply.message, "DIM created #" + std::to_string(id) + " (5.00 mm)");
  EXPECT_TRUE(reply.changed);
  const std::optional<DimensionRecord> dimension = document.store.findDimension(id);
  ASSERT_TRUE(dimension.has_value());
  EXPECT_EQ(dimension->p1, (Vec2{0, 0}));
  EXPECT_EQ(dimension->p2, (Vec2{3, 4}));
  EXPECT_EQ(dimension->p3, (Vec2{5, 0}));
  EXPECT_EQ(dimension->dimensionType, 1);
  EXPECT_EQ(dimension->styleName, "Standard");
}

// Both objects are accepted when picked and refused only once the placement point arrives, because
// that is when their two ends are needed. A single-point path has no second end, and neither has a
// ray.
TEST_F(MeasurementSteps, DimRefusesAOnePointPolylineAndARay) {
  const std::vector<Vec2> one = {{1, 1}};
  const std::uint64_t dot =
      document.store.addPath(one, false, EntityKind::kPolyline, document.defaultEntityStyle());
  run("DIM " + std::to_string(dot));
  EXPECT_EQ(run("5,0"), CommandReply::failure("Invalid curve."));
  // The refusal leaves the command at the placement step, so it must be cancelled before the ray
  // can be tried.
  EXPECT_EQ(runtime.step, 1);
  runtime.cancel();
  document.clearSelection();
  run("DIM " + std::to_string(addRay({0, 0}, {1, 0})));
  EXPECT_EQ(run("5,0"), CommandReply::failure("Invalid line."));
}

}  // namespace
}  // namespace kv
