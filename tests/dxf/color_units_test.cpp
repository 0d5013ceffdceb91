// Colour indexes and drawing units.
#include <gtest/gtest.h>

#include "dxf/aci_color.h"
#include "dxf/drawing_units.h"

namespace kv {
namespace {

TEST(AciToRgb, MapsNamedWheelAndGreyIndices) {
  struct Case {
    std::int32_t index;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {1, 0xFF0000},   {-1, 0xFF0000},  {5, 0x0000FF},
      {7, 0xFFFFFF},   {8, 0x808080},   {9, 0xC0C0C0},
      {0, 0xFFFFFF},   {256, 0xFFFFFF}, {-300, 0xFFFFFF},
      {10, 0xFF0000},  {11, 0xFF8080},  {12, 0xA60000},
      {13, 0xA65353},  {19, 0x261313},  {20, 0xFF4000},
      {30, 0xFF8000},  {50, 0xFFFF00},  {90, 0x00FF00},
      {130, 0x00FFFF}, {170, 0x0000FF}, {210, 0xFF00FF},
      {249, 0x261318}, {250, 0x333333}, {251, 0x505050},
      {254, 0xBEBEBE}, {255, 0xFFFFFF}, {-2147483647 - 1, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(aciToRgb(c.index), c.rgb);
  }
}

TEST(InsunitsToMillimetres, GivesTheFactorOfEachCode) {
  struct Case {
    std::uint32_t code;
    double millimetres;
  };
  const Case cases[] = {{0, 1.0},
                        {1, 25.4},
                        {2, 304.8},
                        {4, 1.0},
                        {6, 1000.0},
                        {8, 2.54e-5},
                        {13, 0.001},
                        {18, 1.495978707e14},
                        {20, 3.085677581e19},
                        {21, 1.0},
                        {0xFFFFFFFFu, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(insunitsToMillimetres(c.code), c.millimetres);
  }
}

}  // namespace
}  // namespace kv
