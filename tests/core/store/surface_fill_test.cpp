// The fill of a surface every output paints: its colour by material kind, its rule by the style's
// flags and its opacity kept within 0 to 1.
#include "core/store/surface_fill.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

TEST(SurfaceFill, ColourComesFromTheMaterialForFillsAndFromTheEntityOtherwise) {
  const struct {
    const char* name;
    std::uint8_t kind;
    std::uint32_t rgb;
  } cases[] = {
      {"solid fill", kMaterialSolidFill, 0x00CFEA},
      {"physically based", kMaterialPhysicallyBased, 0x00CFEA},
      // A solid shape's material colour is only the entity's as imported, before any insert's.
      {"solid shape", kMaterialSolidShape, 0x336699},
      {"visible wipeout", kMaterialVisibleWipeout, 0xFFFFFF},
      {"plain surface", kMaterialPlain, 0x336699},
      {"pattern hatch", kMaterialPatternHatch, 0x336699},
  };
  EntityStyle style;
  style.color = 0xFF336699;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceMaterial material;
    material.kind = c.kind;
    material.color = 0xAA00CFEA;
    EXPECT_EQ(surfaceFill(material, style).color, c.rgb);
  }
}

TEST(SurfaceFill, NonZeroOnlyWhenAskedAndNotForcedToEvenOdd) {
  const struct {
    std::uint16_t flags;
    bool nonZero;
  } cases[] = {{0, false},
               {kStyleFillNonZero, true},
               {kStyleFillEvenOdd, false},
               {kStyleFillNonZero | kStyleFillEvenOdd, false}};
  for (const auto& c : cases) {
    EntityStyle style;
    style.flags = c.flags;
    EXPECT_EQ(surfaceFill(SurfaceMaterial{}, style).nonZero, c.nonZero) << c.flags;
  }
}

TEST(SurfaceFill, OpacityStaysWithinZeroAndOneAndNotANumberIsOpaque) {
  const struct {
    double given;
    double kept;
  } cases[] = {{0.32, 0.32},
               {0.0, 0.0},
               {-0.5, 0.0},
               {7.0, 1.0},
               {std::numeric_limits<double>::quiet_NaN(), 1.0},
               {std::numeric_limits<double>::infinity(), 1.0}};
  for (const auto& c : cases) {
    SurfaceMaterial material;
    material.kind = kMaterialSolidFill;
    material.opacity = c.given;
    EXPECT_EQ(surfaceFill(material, EntityStyle{}).opacity, c.kept) << c.given;
  }
}

}  // namespace
}  // namespace kv
