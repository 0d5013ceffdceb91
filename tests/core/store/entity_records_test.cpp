// Surface material copies and moves, dimension metadata equality, the text record transform and
// the lineweight byte of entity styles.
#include "core/store/entity_records.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "core/geometry/affine_function.h"

namespace kv {
namespace {

SurfaceMaterial patterned() {
  SurfaceMaterial m;
  m.kind = kMaterialPatternHatch;
  m.opacity = 0.5;
  // Built from std::string values: GCC 12 misreads the literal assignment at -O3 (-Wrestrict).
  m.patternName = std::string("ANSI31");
  m.imagePath = std::string("a.png");
  m.strings[3] = std::string("s");
  m.patternLines.push_back(HatchLineFamily{0.5, {1, 2}, {0, 1}, {1.0}});
  m.segments.push_back({{0, 0}, {1, 1}});
  return m;
}

// A style of an older file holds 0 in the lineweight byte: by layer. Every DXF value keeps its
// meaning in the byte; a weight no drawing may name stands for the next standard one up.
TEST(EntityStyleLineweight, StoresEveryDxfValueInOneByte) {
  EXPECT_EQ(dxfLineweight(EntityStyle{}), kLineweightByLayer);
  struct Case {
    std::int64_t dxf;
    std::int16_t stored;
  };
  const Case cases[] = {
      {kLineweightByLayer, kLineweightByLayer},
      {kLineweightByBlock, kLineweightByBlock},
      {kLineweightDefault, kLineweightDefault},
      {0, 0},
      {35, 35},
      {211, 211},
      {17, 18},
      {212, 211},
      {-4, kLineweightByLayer},
      {1 << 20, 211},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dxf);
    EntityStyle style;
    style.lineweight = lineweightCode(c.dxf);
    EXPECT_EQ(dxfLineweight(style), c.stored);
  }
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EntityStyle style;
    style.lineweight = static_cast<std::uint8_t>(code);
    const std::int16_t value = dxfLineweight(style);
    EXPECT_TRUE(value >= kLineweightDefault && value <= kMaxLineweight);
  }
}

TEST(SurfaceMaterial, Defaults) {
  const SurfaceMaterial m;
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.color, 0xD8DED9u);
  EXPECT_EQ(m.opacity, 1.0);
  EXPECT_EQ(m.params, (std::array<double, 3>{0.0, 0.65, 1.0}));
  EXPECT_EQ(m.patternScale, 1.0);
  EXPECT_EQ(m.patternAngle, 0.0);
  EXPECT_TRUE(m.imagePath.empty() && m.patternName.empty() && m.strings[0].empty());
  EXPECT_TRUE(m.patternLines.empty() && m.segments.empty());
}

TEST(SurfaceMaterial, CopySelfAssignAndMove) {
  SurfaceMaterial source = patterned();
  SurfaceMaterial copy = source;
  EXPECT_EQ(copy.patternName, "ANSI31");
  EXPECT_EQ(copy.patternLines, source.patternLines);
  SurfaceMaterial& alias = copy;
  copy = alias;
  EXPECT_EQ(copy.patternName, "ANSI31");
  EXPECT_EQ(copy.segments.size(), 1u);

  SurfaceMaterial moved = std::move(source);
  EXPECT_EQ(moved.patternName, "ANSI31");
  EXPECT_EQ(moved.opacity, 0.5);
  EXPECT_TRUE(source.patternName.empty());
  EXPECT_TRUE(source.imagePath.empty());
  EXPECT_TRUE(source.patternLines.empty());
  EXPECT_TRUE(source.segments.empty());
  EXPECT_EQ(source.opacity, 0.5);  // plain values are copied
}

TEST(DimensionMetadata, EqualityAndNaN) {
  DimensionMetadata a;
  DimensionMetadata b;
  EXPECT_EQ(a, b);
  b.sourceOptions[8] = 0;
  EXPECT_NE(a, b);
  a.textGap = std::numeric_limits<double>::quiet_NaN();
  DimensionMetadata c = a;
  EXPECT_NE(a, c);
  EXPECT_TRUE(DimensionMetadata{}.isWithinLimits());
  DimensionMetadata limits;
  limits.precision = 16;
  limits.textStyleName.assign(255, 't');
  limits.suppressFlags = 15;
  EXPECT_TRUE(limits.isWithinLimits());
  limits.arrowBlockName.assign(256, 'a');
  EXPECT_FALSE(limits.isWithinLimits());
}

Matrix3 linear(double m00, double m01, double m10, double m11) {
  Matrix3 m;
  m.m[0][0] = m00;
  m.m[0][1] = m01;
  m.m[1][0] = m10;
  m.m[1][1] = m11;
  return m;
}

TEST(TextRecordTransform, ScaleRotationAndCollapse) {
  TextRecord text;
  text.position = {1, 0};
  text.height = 2;
  text.isMText = 1;
  text.boxWidth = 10;
  TextRecord plain = text;
  plain.isMText = 0;
  // Uniform scale 3 with a rotation of 90 degrees.
  const Matrix3 turn = linear(0, -3, 3, 0);
  text.transform(turn);
  plain.transform(turn);
  EXPECT_EQ(text.position, (Vec2{0, 3}));
  EXPECT_DOUBLE_EQ(text.height, 6);
  EXPECT_DOUBLE_EQ(text.rotation, std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(text.boxWidth, 30);
  EXPECT_EQ(plain.boxWidth, 10);

  // The baseline maps to length 1e-19: rotation and box width stay, the height still scales.
  TextRecord collapsed;
  collapsed.height = 2;
  collapsed.isMText = 1;
  collapsed.boxWidth = 10;
  collapsed.transform(linear(1e-19, 0, 0, 3));
  EXPECT_EQ(collapsed.rotation, 0.0);
  EXPECT_EQ(collapsed.boxWidth, 10);
  EXPECT_NEAR(collapsed.height, 6, 1e-12);
  EXPECT_EQ(collapsed.slant.widthFactor, 1.0);
}

// A stretch along the baseline widens the letters and one across it narrows them; a uniform
// scale or a turn keeps their width factor and oblique angle.
TEST(TextRecordTransform, WidthFactorFollowsTheStretch) {
  struct Case {
    const char* name;
    double rotation;
    Matrix3 matrix;
    double widthFactor;
  };
  const Case cases[] = {
      {"uniform scale and turn", 0.0, linear(0, -3, 3, 0), 0.8},
      {"twice as wide", 0.0, linear(2, 0, 0, 1), 1.6},
      {"half as tall", 0.0, linear(1, 0, 0, 0.5), 1.6},
      {"turned text, stretched along x: across its letters", std::numbers::pi / 2,
       linear(2, 0, 0, 1), 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextRecord text;
    text.height = 2;
    text.rotation = c.rotation;
    text.slant = {0.8, 0.25};
    text.transform(c.matrix);
    EXPECT_NEAR(text.slant.widthFactor, c.widthFactor, 1e-12);
    EXPECT_EQ(text.slant.obliqueAngle, 0.25);
  }
}

}  // namespace
}  // namespace kv
