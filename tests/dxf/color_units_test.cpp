// Colour indexes and drawing units.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dxf/aci_color.h"
#include "dxf/drawing_units.h"

namespace kv {
namespace {

TEST(AciToRgb, MapsNamedWheelAndGreyIndices) {
  struct Case {
    std::int32_t index;
    std::uint32_t rgb;
  };
  // A negative index gives the colour of its positive counterpart, so -1 is red like 1, while 0
  // and anything beyond 255 either way give white. From 10 on the hue moves every ten indexes: 10
  // red, 50 yellow, 90 green. The smallest 32-bit integer is included because its negation does
  // not fit the type.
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

TEST(NearestAci, PrefersTheLowestIndexOnTies) {
  const struct {
    std::uint32_t rgb;
    // Red is both index 1 and index 10, and white both 7 and 255; the lower one must win. The last
    // case shows that the top byte of the colour is ignored.
    int aci;
  } cases[] = {{0x000000, 18}, {0xFFFFFF, 7},  {0xFF0000, 1},   {0x808080, 8},
               {0x7F7F7F, 8},  {0xFF8000, 30}, {0x123456, 146}, {0xAAFF0000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(nearestAci(c.rgb), c.aci);
  }
}

// The lookup narrows the search to a few candidates per region of the colour cube; it must still
// answer what a scan of every index answers, on the regions' edges above all.
TEST(NearestAci, AnswersWhatAScanOfEveryIndexAnswers) {
  const auto scanned = [](std::uint32_t rgb) {
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    int result = 7;
    // Index 1 always replaces the starting value, as no distance exceeds 3 * 255 * 255 = 195075.
    // The strict comparison below then keeps the lowest index among equals.
    for (int i = 1; i <= 255; ++i) {
      const std::uint32_t model = aciToRgb(i);
      std::int32_t distance = 0;
      for (const int shift : {16, 8, 0}) {
        // Both channels are converted to `int` before subtracting, since an unsigned difference
        // would wrap when the model's channel is larger.
        const int d =
            static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((model >> shift) & 0xFF);
        distance += d * d;
      }
      if (distance < best) {
        best = distance;
        result = i;
      }
    }
    return result;
  };
  std::vector<std::uint32_t> colours;
  // Mostly the values on both sides of multiples of 32, such as 31 and 32, together with some
  // channel values of the palette. The 25 entries give 25 * 25 * 25 = 15625 colours.
  const int edges[] = {0,   1,   30,  31,  32,  33,  63,  64,   95,   96,   127,  128, 159,
                       160, 191, 192, 223, 224, 254, 255, 0x33, 0x80, 0xA6, 0xBE, 0xC0};
  for (const int r : edges)
    for (const int g : edges)
      for (const int b : edges)
        colours.push_back(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
  for (int i = 1; i <= 255; ++i)
    colours.push_back(aciToRgb(i));
  // The fixed seed gives the same colours on every run, so a failure can be repeated.
  std::mt19937 random(20261228);
  for (int i = 0; i < 20000; ++i)
    colours.push_back(random() & 0xFFFFFF);
  for (const std::uint32_t rgb : colours) {
    SCOPED_TRACE(rgb);
    // `ASSERT_EQ` stops at the first wrong colour instead of reporting on up to 35880 of them.
    ASSERT_EQ(nearestAci(rgb), scanned(rgb));
  }
}

TEST(InsunitsToMillimetres, GivesTheFactorOfEachCode) {
  struct Case {
    std::uint32_t code;
    double millimetres;
  };
  // Code 0, code 21 and the largest 32-bit value fall back to 1.0, which leaves lengths unchanged.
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
    // The comparison is exact, so a factor computed with a different rounding in its last bit
    // would fail.
    EXPECT_EQ(insunitsToMillimetres(c.code), c.millimetres);
  }
}

}  // namespace
}  // namespace kv
