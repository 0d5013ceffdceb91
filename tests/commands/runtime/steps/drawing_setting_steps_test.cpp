// GRIDCENTER, PLANE, LTSCALE, CELTSCALE and CLIPPINGPLANE changing the drawing's settings.
#include <numbers>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using DrawingSettingSteps = StepTest;

// Checks commands that change settings of the drawing rather than add entities to it. Each test
// feeds whole commands or single tokens through run, compares the reply, then reads the field on
// document that should have changed. Refused tokens leave the command at the same step, so the
// tests go on with a valid token without starting again. State carries over between commands
// within one test.
TEST_F(DrawingSettingSteps, GridCenterMovesTheGridOrigin) {
  EXPECT_EQ(run("GRIDCENTER"), promptReply("Specify new grid center:"));
  EXPECT_EQ(run("north"), CommandReply::failure("Specify new grid center:"));
  const CommandReply reply = run("100,50");
  EXPECT_EQ(reply.message, "Grid center updated to 100.00 mm, 50.00 mm");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(document.gridOrigin, (Vec2{100, 50}));
}

TEST_F(DrawingSettingSteps, LinetypeScalesMustBePositive) {
  run("LTSCALE");
  // 1e-13 is above zero and still refused, so the check is against a small tolerance and not
  // against zero itself.
  for (const char* bad : {"0", "-1", "1e-13", "big", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(runtime.handleToken(bad),
              CommandReply::failure("LTSCALE must be a positive number:"));
  }
  EXPECT_EQ(document.ltScale, 1.0);
  EXPECT_EQ(run("0.5"), (CommandReply{true, true, "LTSCALE = 0.50 mm", 0, ""}));
  EXPECT_EQ(document.ltScale, 0.5);

  run("CELTSCALE");
  EXPECT_EQ(run("0"), CommandReply::failure("CELTSCALE must be a positive number:"));
  EXPECT_EQ(run("2").message, "CELTSCALE = 2.00 mm");
  EXPECT_EQ(document.celtScale, 2.0);
  // The two scales are separate fields: setting CELTSCALE to 2 leaves the 0.5 from LTSCALE alone.
  EXPECT_EQ(document.ltScale, 0.5);
}

TEST_F(DrawingSettingSteps, PlaneAlignsToALineId) {
  const std::uint64_t line = addLine({10, 10}, {10, 20});
  const CommandReply reply = run("PLANE " + std::to_string(line));
  EXPECT_EQ(reply.message, "PLANE aligned to line #" + std::to_string(line));
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(document.gridOrigin, (Vec2{10, 10}));
  // The line runs from (10,10) to (10,20), a direction of (0,10), which gives a quarter turn.
  EXPECT_DOUBLE_EQ(document.gridAngle, std::numbers::pi / 2);
}

TEST_F(DrawingSettingSteps, PlaneAlongARayFollowsItsDirection) {
  run("PLANE " + std::to_string(addRay({5, 5}, {0, -1})));
  EXPECT_EQ(document.gridOrigin, (Vec2{5, 5}));
  // Angles are signed: the direction (0,-1) gives -pi/2, not 3*pi/2.
  EXPECT_DOUBLE_EQ(document.gridAngle, -std::numbers::pi / 2);
}

TEST_F(DrawingSettingSteps, PlaneFromAnOriginAndAnAxisPoint) {
  // A closed curve has a valid entity id but no single direction, so PLANE must refuse it and keep
  // asking.
  const std::uint64_t circle =
      document.store.addPath(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}, true, EntityKind::kCurve,
                             document.defaultEntityStyle());
  run("PLANE");
  EXPECT_EQ(run(std::to_string(circle)),
            CommandReply::failure("Select a line id or specify plane origin:"));
  EXPECT_EQ(run("1,1"), promptReply("Specify X-axis point:"));
  EXPECT_EQ(run("?"), CommandReply::failure("Specify X-axis point:"));
  EXPECT_EQ(run("0,2").message, "PLANE updated");
  EXPECT_EQ(document.gridOrigin, (Vec2{1, 1}));
  // From the origin (1,1) to the axis point (0,2) the direction is (-1,1), which is 135 degrees.
  EXPECT_DOUBLE_EQ(document.gridAngle, 3 * std::numbers::pi / 4);
}

TEST_F(DrawingSettingSteps, ClippingPlaneNeedsADirectionAndOffKeepsIt) {
  EXPECT_EQ(run("CLIPPINGPLANE"), promptReply("Specify clipping origin or [OFF]:"));
  EXPECT_EQ(run("x"), CommandReply::failure("Specify clipping origin or OFF:"));
  EXPECT_EQ(run("2,3"), promptReply("Specify visible-side direction:"));
  EXPECT_EQ(run("OFF"), CommandReply::failure("Specify visible-side direction:"));
  // The second point is measured from the origin, so repeating 2,3 gives a zero vector that cannot
  // be normalised.
  EXPECT_EQ(run("2,3"), CommandReply::failure("Direction cannot be zero."));
  EXPECT_EQ(runtime.step, 1);
  EXPECT_EQ(document.clipPlaneEnabled, 0);
  EXPECT_EQ(run("2,13").message, "CLIPPINGPLANE ON");
  EXPECT_EQ(document.clipPlaneEnabled, 1);
  EXPECT_EQ(document.clipPlanePoint, (Vec2{2, 3}));
  // (2,13) minus (2,3) is (0,10), stored at unit length as (0,1).
  EXPECT_EQ(document.clipPlaneDirection, (Vec2{0, 1}));

  EXPECT_EQ(run("CLIPPINGPLANE off"), (CommandReply{true, true, "CLIPPINGPLANE OFF", 0, ""}));
  // OFF clears the enabled flag alone; the point and direction stay as they were.
  EXPECT_EQ(document.clipPlaneEnabled, 0);
  EXPECT_EQ(document.clipPlanePoint, (Vec2{2, 3}));
  EXPECT_EQ(document.clipPlaneDirection, (Vec2{0, 1}));
  run("CLIPPINGPLANE 0,0 -4,0");
  EXPECT_EQ(document.clipPlanePoint, (Vec2{0, 0}));
  EXPECT_EQ(document.clipPlaneDirection, (Vec2{-1, 0}));
}

}  // namespace
}  // namespace kv
