// Tests of the built-in linetypes by name, by code and by plot-style code.
#include "text/linetypes/builtin_linetypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv {
namespace {

// Checks the table of built-in linetypes through its three ways in: the program's own code, the
// name, and the plot-style code. All of them lead to shared definitions, so many checks compare
// pointers rather than contents. They differ in how they fail: an unknown code falls back to
// CONTINUOUS, while an unknown name or plot-style code gives null. The reverse lookup from name to
// code gives an empty optional for names without a code.
TEST(LinetypeByCode, EveryCodeNamesItsLinetype) {
  const std::vector<std::string> names{
      "CONTINUOUS",     "DASHED",         "DASHDOT",        "CENTER",
      "HIDDEN",         "BORDER",         "DIVIDE",         "DOT",
      "PHANTOM",        "ACAD_ISO02W100", "ACAD_ISO03W100", "ACAD_ISO04W100",
      "ACAD_ISO05W100", "ACAD_ISO06W100", "ACAD_ISO07W100", "ACAD_ISO08W100",
      "ACAD_ISO09W100", "ACAD_ISO10W100", "ACAD_ISO11W100", "ACAD_ISO12W100",
      "ACAD_ISO13W100", "ACAD_ISO14W100", "ACAD_ISO15W100"};
  // The 23 names cover codes 0 to 22. The size is asserted first because a code past the end would
  // not fail by itself but return CONTINUOUS.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kMaxLinetypeCode) + 1);
  for (std::size_t code = 0; code < names.size(); ++code) {
    SCOPED_TRACE(code);
    const LinetypeDefinition* linetype = linetypeByCode(static_cast<std::int16_t>(code));
    ASSERT_NE(linetype, nullptr);
    EXPECT_EQ(linetype->name, names[code]);
    EXPECT_EQ(linetype->pattern.empty(), code == 0);
  }
}

TEST(LinetypeByCode, PatternsAndDescriptions) {
  const LinetypeDefinition* dashed = linetypeByCode(1);
  EXPECT_EQ(dashed->description, "Dashed");
  EXPECT_EQ(std::vector<double>(dashed->pattern.begin(), dashed->pattern.end()),
            (std::vector<double>{12.7, -6.35}));
  const LinetypeDefinition* iso15 = linetypeByCode(22);
  EXPECT_EQ(iso15->description, "ISO double-dash triple-dot");
  EXPECT_EQ(std::vector<double>(iso15->pattern.begin(), iso15->pattern.end()),
            (std::vector<double>{12, -3, 12, -3, 0, -3, 0, -3, 0, -3}));
  const LinetypeDefinition* dot = linetypeByCode(7);
  EXPECT_EQ(std::vector<double>(dot->pattern.begin(), dot->pattern.end()),
            (std::vector<double>{0, -6.35}));
}

// 23 is the first code past the last one, and the others include both ends of the 16-bit range.
// Callers get the very definition of code 0 and never null.
TEST(LinetypeByCode, OutOfRangeCodesGiveContinuous) {
  for (const std::int16_t code :
       {std::int16_t{23}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32768}}) {
    SCOPED_TRACE(code);
    const LinetypeDefinition* linetype = linetypeByCode(code);
    ASSERT_NE(linetype, nullptr);
    EXPECT_EQ(linetype, linetypeByCode(0));
    EXPECT_EQ(linetype->name, "CONTINUOUS");
    EXPECT_TRUE(linetype->pattern.empty());
  }
}

TEST(FindStandardLinetype, NamesCompareWithoutCase) {
  const LinetypeDefinition* dashed = findStandardLinetype("dashed");
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(dashed, linetypeByCode(1));
  // An empty name and the two indirect names count as continuous here, so a non-null result does
  // not prove that a real linetype was named.
  for (const char* name : {"", "ByBlock", "bylayer", "Continuous"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(findStandardLinetype(name), linetypeByCode(0));
  }
  EXPECT_EQ(findStandardLinetype("NOSUCH"), nullptr);
  // No trimming: a blank makes it another name.
  EXPECT_EQ(findStandardLinetype(" DASHED"), nullptr);
  const LinetypeDefinition* ctb = findStandardLinetype("ctb_medium_dot_short_dot");
  ASSERT_NE(ctb, nullptr);
  EXPECT_EQ(ctb->description, "CTB medium dash dot short dash dot");
  EXPECT_EQ(std::vector<double>(ctb->pattern.begin(), ctb->pattern.end()),
            (std::vector<double>{12.7, -3.175, 0, -3.175, 6.35, -3.175, 0, -6.35}));
}

// Stricter than findStandardLinetype: BYLAYER, BYBLOCK and the empty name find CONTINUOUS there
// but have no code here, and the CTB linetypes can be found by name only.
TEST(LinetypeCodeByName, OnlyCodedBuiltinsHaveCodes) {
  EXPECT_EQ(linetypeCodeByName("acad_iso07w100"), std::optional<std::uint16_t>(14));
  EXPECT_EQ(linetypeCodeByName("CONTINUOUS"), std::optional<std::uint16_t>(0));
  EXPECT_EQ(linetypeCodeByName("Phantom"), std::optional<std::uint16_t>(8));
  for (const char* name : {"CTB_LONG_DASH", "BYLAYER", "BYBLOCK", "", "DASHED2"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(linetypeCodeByName(name).has_value());
  }
  // Every code names a linetype whose name gives the code back.
  for (std::int16_t code = 0; code <= kMaxLinetypeCode; ++code)
    EXPECT_EQ(linetypeCodeByName(linetypeByCode(code)->name), std::optional<std::uint16_t>(code));
}

// Plot-style codes are numbered apart from the linetype codes and must not be mixed: 2 is DOT here
// but DASHDOT in linetypeByCode. The ISO linetypes sit 8 higher, so 17 here is code 9 there and 30
// is code 22.
TEST(LinetypeByPlotStyleCode, MapsCodesZeroToThirty) {
  const struct {
    std::uint32_t code;
    const char* name;
  } cases[] = {{0, "CONTINUOUS"},      {1, "DASHED"},          {2, "DOT"},
               {3, "DASHDOT"},         {4, "CTB_SHORT_DASH"},  {5, "DASHED"},
               {6, "CTB_LONG_DASH"},   {16, "CTB_SPARSE_DOT"}, {17, "ACAD_ISO02W100"},
               {24, "ACAD_ISO09W100"}, {30, "ACAD_ISO15W100"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const LinetypeDefinition* linetype = linetypeByPlotStyleCode(c.code);
    ASSERT_NE(linetype, nullptr);
    EXPECT_EQ(linetype->name, c.name);
  }
  // Two plot-style codes share one definition, so the plot-style code cannot be recovered from the
  // linetype.
  EXPECT_EQ(linetypeByPlotStyleCode(5), linetypeByPlotStyleCode(1));
  // Null lets the caller keep the object's own linetype, where a fallback to CONTINUOUS would
  // replace it.
  EXPECT_EQ(linetypeByPlotStyleCode(31), nullptr);
  EXPECT_EQ(linetypeByPlotStyleCode(0xFFFFFFFFu), nullptr);
}

}  // namespace
}  // namespace kv
