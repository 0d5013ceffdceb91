// The pattern names and the lookup of a pattern's line families at a scale and angle.
#include "text/hatch/hatch_pattern_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kv {
namespace {

TEST(HatchPatternLibrary, NamesAreTrimmedAndUpperCased) {
  // Normalizing trims and changes letter case; trimming alone leaves the inner blanks and the case
  // as they are.
  EXPECT_EQ(normalizePatternName(" \tbrick-1\r\n"), "BRICK-1");
  EXPECT_EQ(trimAsciiSpace("\v a b \f"), "a b");
  EXPECT_EQ(trimAsciiSpace(""), "");
}

TEST(HatchPatternLibrary, Ansi31AtScaleTwoTurnedAQuarter) {
  // ANSI31 runs at 45 degrees, so a turn of 90 gives 135, or 3 pi / 4. Its spacing of 3.175
  // doubles to 6.35 and points square to the lines, at 225 degrees: 6.35 x cos 225 = -4.490128 on
  // both axes.
  const std::vector<HatchLineFamily> families = patternFamiliesByName("ansi31", 2, 90);
  ASSERT_EQ(families.size(), 1u);
  EXPECT_NEAR(families[0].angle, 3 * std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(families[0].offset.x, -4.490128, 1e-6);
  EXPECT_NEAR(families[0].offset.y, -4.490128, 1e-6);
  EXPECT_NEAR(std::hypot(families[0].offset.x, families[0].offset.y), 6.35, 1e-12);
  EXPECT_TRUE(families[0].dashes.empty());
}

TEST(HatchPatternLibrary, LookupRefusesOutOfRangeArguments) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    double scale;
    double angle;
  };
  const Case cases[] = {{"ANSI31", 0, 0},   {"ANSI31", 1e10, 0}, {"ANSI31", nan, 0},
                        {"ANSI31", 1, 2e9}, {"ANSI31", 1, nan},  {"NOSUCH", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.scale));
    EXPECT_TRUE(patternFamiliesByName(c.name, c.scale, c.angle).empty());
  }
  // The largest scale accepted is still usable; 1e10 above is not.
  EXPECT_EQ(patternFamiliesByName("ANSI31", 1e9, 0).size(), 1u);
  // This lookup takes the name as it is, so lower case finds nothing; patternFamiliesByName
  // normalizes first.
  EXPECT_TRUE(builtinHatchFamilies("ansi31", 1, 0).empty());
}

TEST(HatchPatternLibrary, StoredPatternsAreFoundAndListedAfterAnsi31) {
  // One library serves the whole process and keeps what is stored here, so the checks allow for
  // names from other tests.
  HatchPatternLibrary& library = HatchPatternLibrary::instance();
  HatchLineFamily vertical;
  vertical.angle = std::numbers::pi / 2;
  vertical.offset = {-3.175, 0};
  library.store(
      {{"ANSI31", {"ANSI31", "loaded", {vertical}}}, {"ZZTEST", {"ZZTEST", "test", {vertical}}}});
  const std::vector<std::string> names = library.listNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.front(), "ANSI31");
  EXPECT_EQ(std::count(names.begin(), names.end(), "ANSI31"), 1);
  EXPECT_EQ(library.find(" zztest ")->description, "test");
  // The built-in ANSI31 wins over a loaded one.
  EXPECT_NEAR(patternFamiliesByName("ANSI31", 1, 0).at(0).angle, std::numbers::pi / 4, 1e-12);
  EXPECT_EQ(patternFamiliesByName("zztest", 2, 0).size(), 1u);
}

}  // namespace
}  // namespace kv
