// Tests of the built-in linetypes named by code.
#include "text/linetypes/linetype_by_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

TEST(LinetypeByCode, EveryCodeNamesItsLinetype) {
  // The position in the list is the code, so the order matters: CONTINUOUS is 0, and the ISO names
  // 02 to 15 take the codes 9 to 22.
  const std::vector<std::string> names{
      "CONTINUOUS",     "DASHED",         "DASHDOT",        "CENTER",
      "HIDDEN",         "BORDER",         "DIVIDE",         "DOT",
      "PHANTOM",        "ACAD_ISO02W100", "ACAD_ISO03W100", "ACAD_ISO04W100",
      "ACAD_ISO05W100", "ACAD_ISO06W100", "ACAD_ISO07W100", "ACAD_ISO08W100",
      "ACAD_ISO09W100", "ACAD_ISO10W100", "ACAD_ISO11W100", "ACAD_ISO12W100",
      "ACAD_ISO13W100", "ACAD_ISO14W100", "ACAD_ISO15W100"};
  // There are 23 names for the codes 0 to 22. A new code without a name here stops the test before
  // the loop.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kMaxLinetypeCode) + 1);
  for (std::size_t code = 0; code < names.size(); ++code) {
    SCOPED_TRACE(code);
    const LinetypeDefinition* linetype = linetypeByCode(static_cast<std::int16_t>(code));
    ASSERT_NE(linetype, nullptr);
    EXPECT_EQ(linetype->name, names[code]);
    // Code 0 alone has an empty pattern; each of the others must have dashes, gaps or dots.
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
  // Positive values are dashes, negative ones gaps and zeros dots. Two dashes of 12 and three
  // dots, each followed by a gap of 3, make the ten values.
  EXPECT_EQ(std::vector<double>(iso15->pattern.begin(), iso15->pattern.end()),
            (std::vector<double>{12, -3, 12, -3, 0, -3, 0, -3, 0, -3}));
  const LinetypeDefinition* dot = linetypeByCode(7);
  EXPECT_EQ(std::vector<double>(dot->pattern.begin(), dot->pattern.end()),
            (std::vector<double>{0, -6.35}));
}

TEST(LinetypeByCode, OutOfRangeCodesGiveContinuous) {
  // 23 and -1 lie just outside the valid range, and the other two are the ends of the 16-bit type.
  for (const std::int16_t code :
       {std::int16_t{23}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32768}}) {
    SCOPED_TRACE(code);
    const LinetypeDefinition* linetype = linetypeByCode(code);
    ASSERT_NE(linetype, nullptr);
    // The very entry of code 0 is returned, so callers may compare pointers and need no null
    // check.
    EXPECT_EQ(linetype, linetypeByCode(0));
    EXPECT_EQ(linetype->name, "CONTINUOUS");
    EXPECT_TRUE(linetype->pattern.empty());
  }
}

}  // namespace
}  // namespace kv
