/*
 * Checks the readers of typed plot settings: parsePlotScaleDenominator takes N or 1:N and gives an
 * empty optional for bad text, while parsePlotDrawingUnit gives a code from 1 to 4, or 0 for a
 * spelling it does not know.
 */
#include "core/units/plot_units.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Blanks and tabs are dropped at both ends and after the colon, and both limits, 0.000001 and
// 1000000000, are accepted.
TEST(ParsePlotScaleDenominator, AcceptsPlainAndRatioForms) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{" 1:250 ", 250}, {"100", 100}, {"1:100", 100},     {"\t1: 50.5\t", 50.5},
               {"1", 1},         {"1:1", 1},   {"0.000001", 1e-6}, {"1000000000", 1e9},
               {".5", 0.5}};
  for (const auto& c : cases) {
    const std::optional<double> value = parsePlotScaleDenominator(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
  }
}

TEST(ParsePlotScaleDenominator, RefusesAnythingButOneFixedNumberInRange) {
  for (const char* text : {"1:", "0", "1e3", "+100", "100mm", "", " ", "-5", "1:1:2", "1.2.3",
                           "inf", "nan", "0x10", "1000000001", "0.0000009", "1 00", "."})
    EXPECT_FALSE(parsePlotScaleDenominator(text).has_value()) << text;
}

}  // namespace
}  // namespace kv

namespace kv::ui {
namespace {

// Case is not folded in general: "inch" and "INCH" give 3 but "Inch" gives 0, and a trailing blank
// also gives 0.
TEST(ParsePlotDrawingUnit, ExactSpellingsOnly) {
  const struct {
    const char* text;
    int unit;
  } cases[] = {{"mm", 1},   {"MM", 1},   {"m", 2},    {"M", 2},  {"in", 3},          {"IN", 3},
               {"inch", 3}, {"INCH", 3}, {"ft", 4},   {"FT", 4}, {"foot", 4},        {"FOOT", 4},
               {"Inch", 0}, {"Mm", 0},   {"feet", 0}, {"", 0},   {"unspecified", 0}, {"mm ", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(parsePlotDrawingUnit(c.text), c.unit) << c.text;
}

}  // namespace
}  // namespace kv::ui
