// SPLIT and DIVIDE: the curve, then the split point or the number of segments.
#include <algorithm>
#include <vector>

#include "commands/editing/tween_divide.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Provides a square path for the refusal of closed curves and a reader for the points that DIVIDE
// leaves behind.
class SplitDivideSteps : public StepTest {
 protected:
  std::uint64_t addSquarePolyline(bool closed) {
    const std::vector<Vec2> points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    return document.store.addPath(points, closed, EntityKind::kPolyline,
                                  document.defaultEntityStyle());
  }
  // The values are sorted, so a comparison does not depend on the order in which the points were
  // created or selected. Every id passed in must belong to a point, as the lookup result is used
  // unchecked.
  std::vector<double> pointXs(const std::vector<std::uint64_t>& ids) {
    std::vector<double> xs;
    for (const std::uint64_t id : ids)
      xs.push_back(document.store.findPoint(id)->position.x);
    std::sort(xs.begin(), xs.end());
    return xs;
  }
};

// The original is replaced by its two pieces, which become the selection; the first one ends at
// the split point (4,0).
TEST_F(SplitDivideSteps, SplitCutsTheLineInTwoAndSelectsThePieces) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  EXPECT_EQ(run("SPLIT"), promptReply("Select curve:"));
  EXPECT_EQ(run("999"), CommandReply::failure("Select LINE/POLYLINE/CURVE:"));
  EXPECT_EQ(run(std::to_string(line)), promptReply("Specify split point:"));
  EXPECT_EQ(run("here"), CommandReply::failure("Specify split point:"));
  const CommandReply reply = run("4,0");
  EXPECT_EQ(reply.message, "SPLIT created 2 entities");
  EXPECT_TRUE(reply.changed);
  EXPECT_FALSE(document.store.containsEntity(line));
  ASSERT_EQ(document.selectedEntities.size(), 2u);
  EXPECT_EQ(document.store.findLine(document.selectedEntities[0])->b, (Vec2{4, 0}));
}

// A closed curve is accepted as a pick and refused only at the split point. The command stays on
// that step and the square is untouched.
TEST_F(SplitDivideSteps, SplitOfAClosedPolylineIsRefusedAndTheStepKept) {
  const std::uint64_t square = addSquarePolyline(true);
  run("SPLIT " + std::to_string(square));
  EXPECT_EQ(run("5,0"),
            CommandReply::failure("SPLIT failed (closed curves are not split in this build)."));
  EXPECT_EQ(runtime.step, 1);
  EXPECT_TRUE(document.store.containsEntity(square));
}

// The lock is reported when the split point is given, not when the id is typed, and the line
// survives.
TEST_F(SplitDivideSteps, SplitRefusesALockedLayer) {
  const std::uint64_t line = addLine({0, 0}, {10, 0}, lockedLayer());
  run("SPLIT " + std::to_string(line));
  EXPECT_EQ(run("5,0"), CommandReply::failure("Object or layer is locked/off/frozen."));
  EXPECT_TRUE(document.store.containsEntity(line));
}

// With two objects selected, CURRENT takes the first and leaves the other alone. The first two
// lines coincide, so only their ids can show which one was cut.
TEST_F(SplitDivideSteps, SplitAndDivideWorkOnTheFirstSelectedOnly) {
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  const std::uint64_t second = addLine({0, 0}, {10, 0});
  document.setEntitySelection({first, second});
  run("SPLIT");
  EXPECT_EQ(run("CURRENT 5,0").message, "SPLIT created 2 entities");
  EXPECT_FALSE(document.store.containsEntity(first));
  EXPECT_TRUE(document.store.containsEntity(second));

  const std::uint64_t third = addLine({0, 5}, {10, 5});
  document.setEntitySelection({second, third});
  run("DIVIDE");
  EXPECT_EQ(run("CURRENT 2").message, "DIVIDE created 1 point(s)");
  // The second line lies at y = 0 and the third at y = 5, so a midpoint of (5,0) proves that the
  // first of the selection was divided.
  EXPECT_EQ(document.store.findPoint(document.selectedEntities[0])->position, (Vec2{5, 0}));
}

// The fraction is cut off: 3.7 gives 3 segments, and a line of length 9 then gets 2 points, at 3
// and 6. For the same reason 1.5 falls below the minimum of 2.
TEST_F(SplitDivideSteps, DivideTruncatesTheCountAndRemembersIt) {
  const std::uint64_t line = addLine({0, 0}, {9, 0});
  EXPECT_EQ(run("DIVIDE"), promptReply("Select curve:"));
  EXPECT_EQ(run("x"), CommandReply::failure("Select curve:"));
  EXPECT_EQ(run(std::to_string(line)), promptReply("Number of segments:"));
  EXPECT_EQ(run("1.5"), CommandReply::failure("Number of segments >= 2:"));
  const CommandReply reply = run("3.7");
  EXPECT_EQ(reply.message, "DIVIDE created 2 point(s)");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(pointXs(document.selectedEntities), (std::vector<double>{3, 6}));
  // The remembered value is the number as typed, before truncation.
  EXPECT_EQ(runtime.numericMemory.at("DIVIDE.count"), 3.7);
}

// Checks both sides of the upper limit. A refused count creates no points, is not remembered and
// leaves the command on the same step.
TEST_F(SplitDivideSteps, DivideRefusesACountBeyondTheKernelLimitAndKeepsTheStep) {
  const std::uint64_t line = addLine({0, 0}, {9, 0});
  run("DIVIDE " + std::to_string(line));
  // An open line cut into n segments needs n - 1 points, so the largest count allowed is one more
  // than the number of entities the kernel may create.
  const double limit = static_cast<double>(kMaxCurveEditEntities) + 1.0;
  // The first count is too big for any built-in integer type, so it has to be refused before it is
  // converted; the second is just one above the limit.
  for (const std::string& count : {std::string("1e300"), std::to_string(limit + 1.0)}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(run(count), CommandReply::failure("Number of segments >= 2:"));
    EXPECT_EQ(runtime.step, 1);
    EXPECT_FALSE(runtime.numericMemory.contains("DIVIDE.count"));
  }
  // Still only the line itself, which shows that neither refusal left points behind.
  EXPECT_EQ(document.store.entityIds().size(), 1u);
  // The largest count the kernel takes still divides.
  EXPECT_EQ(run(std::to_string(limit)).message,
            "DIVIDE created " + std::to_string(kMaxCurveEditEntities) + " point(s)");
}

}  // namespace
}  // namespace kv
