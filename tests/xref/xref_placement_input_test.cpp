// Tests of the attach placement text and the transform it makes.
#include "xref/xref_placement_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kv {
namespace {

// Neither coordinate is zero, so a result taken from the default point cannot be mistaken for a
// zeroed one.
constexpr Vec2 kDefault{3.0, 4.0};

// Commas and blanks both separate fields and may be mixed. Empty text takes the default point,
// while a missing scale becomes 1 and a missing rotation 0. Success leaves the error text alone,
// so a caller must go by the return value.
TEST(XrefPlacementInputTest, AcceptedTexts) {
  struct Case {
    const char* text;
    double x, y, scale, rotation;
  };
  const Case cases[] = {
      {"", 3.0, 4.0, 1.0, 0.0},
      {"10,20", 10.0, 20.0, 1.0, 0.0},
      {"10 20", 10.0, 20.0, 1.0, 0.0},
      {" 10 ,\t20 ", 10.0, 20.0, 1.0, 0.0},
      {"10,20,2,90", 10.0, 20.0, 2.0, 90.0},
      {"+1.5,-2e3,0.5", 1.5, -2000.0, 0.5, 0.0},
      {"0,0,1,-45.25", 0.0, 0.0, 1.0, -45.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XrefPlacementInput input;
    std::string error = "untouched";
    ASSERT_TRUE(parseXrefPlacement(c.text, kDefault, input, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(input.x, c.x);
    EXPECT_EQ(input.y, c.y);
    EXPECT_EQ(input.scale, c.scale);
    EXPECT_EQ(input.rotation, c.rotation);
    EXPECT_EQ(input.overlay, 0);
  }
}

// The three messages follow the stages of the check: the number of fields, then each number, then
// the allowed ranges. Values too large or too small for a double, such as 1e999 and 1e-999, count
// as invalid numbers, while 1e12 parses and fails as an angle.
TEST(XrefPlacementInputTest, RefusedTexts) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"10", "Enter X,Y [scale] [rotation-degrees]"},
      {"1,2,3,4,5", "Enter X,Y [scale] [rotation-degrees]"},
      {" , ", "Enter X,Y [scale] [rotation-degrees]"},
      {"10,abc", "Invalid numeric XREF placement input"},
      {"10,20x", "Invalid numeric XREF placement input"},
      {"1e999,0", "Invalid numeric XREF placement input"},
      {"1e-999,0", "Invalid numeric XREF placement input"},
      {"inf,0", "Invalid numeric XREF placement input"},
      {"nan,0", "Invalid numeric XREF placement input"},
      {"++1,0", "Invalid numeric XREF placement input"},
      {"0,0,0", "XREF coordinates/angle must be finite and scale positive"},
      {"0,0,-1", "XREF coordinates/angle must be finite and scale positive"},
      {"0,0,1,1e12", "XREF coordinates/angle must be finite and scale positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XrefPlacementInput input;
    // A marker value that shows a refused text leaves the caller's input unchanged.
    input.x = 99.0;
    std::string error;
    EXPECT_FALSE(parseXrefPlacement(c.text, kDefault, input, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(input.x, 99.0);
  }
  // An empty text with an unusable default point fails without a message.
  XrefPlacementInput input;
  std::string error;
  EXPECT_FALSE(parseXrefPlacement("", {NAN, 0.0}, input, &error));
  EXPECT_EQ(error, "");
}

// 450 degrees is 90 plus a full turn, and the coefficients must be exactly equal, so whole turns
// have to be removed before the sine and cosine are taken.
TEST(XrefPlacementInputTest, TransformTurnsAndScales) {
  XrefPlacementInput quarter{10.0, 20.0, 2.0, 90.0, 0};
  XrefPlacementInput again = quarter;
  again.rotation = 450.0;
  const AffineFunction2D a = quarter.transform();
  const AffineFunction2D b = again.transform();
  EXPECT_EQ(a.tx, b.tx);
  EXPECT_EQ(a.m00, b.m00);
  EXPECT_EQ(a.m10, b.m10);
  EXPECT_EQ(a.m01, b.m01);
  EXPECT_EQ(a.m11, b.m11);
  // The point (1, 0) scaled by 2 and turned by 90 degrees is (0, 2); adding the insertion point
  // (10, 20) gives (10, 22).
  const Vec2 mapped = a.apply({1.0, 0.0});
  EXPECT_NEAR(mapped.x, 10.0, 1e-12);
  EXPECT_NEAR(mapped.y, 22.0, 1e-12);
  EXPECT_EQ(a.m10, 2.0);
  EXPECT_EQ(a.m01, -2.0);

  // The angle's magnitude must stay below 1e12: one degree less is accepted, and exactly 1e12 is
  // refused in either direction.
  EXPECT_TRUE((XrefPlacementInput{0, 0, 1, 999999999999.0, 0}.isValid()));
  EXPECT_FALSE((XrefPlacementInput{0, 0, 1, -1e12, 0}.isValid()));
  EXPECT_FALSE((XrefPlacementInput{INFINITY, 0, 1, 0, 0}.isValid()));
}

}  // namespace
}  // namespace kv
