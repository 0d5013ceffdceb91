/*
 * Checks the sheet size in millimetres for each paper code tried and the range of plot scales that
 * isValidPlotScale accepts.
 */
#include "core/units/paper_size.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

TEST(PaperSizeMm, IsoSheetsPortraitWithA4ForEveryOtherCode) {
  const struct {
    int code;
    double width, height;
  } cases[] = {{0, 841, 1189}, {1, 594, 841}, {2, 420, 594}, {3, 297, 420},
               {4, 210, 297},  {7, 210, 297}, {-1, 210, 297}};
  for (const auto& c : cases) {
    const PaperSizeMm sheet = paperSizeMm(c.code);
    EXPECT_EQ(sheet.width, c.width) << c.code;
    EXPECT_EQ(sheet.height, c.height) << c.code;
  }
}

TEST(IsValidPlotScale, FinitePositiveUpToOneBillion) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(isValidPlotScale(1e9));
  EXPECT_TRUE(isValidPlotScale(1e-300));
  // This is about 0.000001 above the limit, still several steps of a double at that size. With
  // 1e-16 the sum would round back to 1 and the scale would pass.
  EXPECT_FALSE(isValidPlotScale(1e9 * (1 + 1e-15)));
  EXPECT_FALSE(isValidPlotScale(0.0));
  EXPECT_FALSE(isValidPlotScale(-0.0));
  EXPECT_FALSE(isValidPlotScale(-1.0));
  EXPECT_FALSE(isValidPlotScale(inf));
  EXPECT_FALSE(isValidPlotScale(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace kv
