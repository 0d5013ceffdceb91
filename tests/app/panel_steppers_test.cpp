/*
 * Calls the window's four stepper rows directly, with a row's top, its left and right edges and a
 * press point, without going through a panel page. A row returns whether the press hit one of its
 * two buttons; on a hit it steps the document's value and journals the change. The tests write
 * start values straight into the document, which lets them begin at limits, outside the usual
 * steps or with values that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/geometry/round_to_pico.h"
#include "tests/app/chrome_window.h"
#include "tests/support/math_constants.h"

namespace kv::ui {
namespace {

// A stepper row at top 100 in a panel whose inner width runs from 1000 to 1300: the decrease
// button spans x 1064-1092, the increase button 1272-1300, both y 100-128.
constexpr float kTop = 100.0f;
constexpr float kLeft = 1000.0f;
constexpr float kRight = 1300.0f;
// The three press coordinates are the middles of the buttons: (1064 + 1092) / 2, (1272 + 1300) / 2
// and (100 + 128) / 2.
constexpr float kDecreaseX = 1078.0f;
constexpr float kIncreaseX = 1286.0f;
constexpr float kRowY = 114.0f;
using kv::test::kNaN;

struct StepCase {
  const char* name;
  double from;
  // Chooses the button: true presses increase, false presses decrease.
  bool up;
  double to;
};

TEST(TextDefaultSteppers, HeightStepsByOneBelowTwentyAndByTenFromThere) {
  // The step depends on the value before the press, so up and down are not inverses at the
  // boundary: 19 goes up to 20, but 20 goes down to 10. Results are held between 1 and 1e8, so
  // 99'999'995 + 10 stops at 1e8. A value that is not finite counts as the minimum, so infinity up
  // gives 1 + 1 = 2 and not the maximum.
  const StepCase cases[] = {
      {"25 down", 25.0, false, 15.0},      {"15 down", 15.0, false, 14.0},
      {"14 up", 14.0, true, 15.0},         {"19 up", 19.0, true, 20.0},
      {"20 up", 20.0, true, 30.0},         {"20 down", 20.0, false, 10.0},
      {"at the minimum", 1.0, false, 1.0}, {"near the maximum", 99'999'995.0, true, 1e8},
      {"at the maximum", 1e8, true, 1e8},  {"not finite, down", kNaN, false, 1.0},
      {"not finite, up", kNaN, true, 2.0}, {"infinite, up", HUGE_VAL, true, 2.0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChromeWindow w;
    w.window.document.textHeight = c.from;
    // A press on a button counts as taken even at a limit, where the value stays as it was.
    EXPECT_TRUE(
        w.window.stepTextHeightRow(kTop, kLeft, kRight, c.up ? kIncreaseX : kDecreaseX, kRowY));
    // An exact comparison also catches a NaN left in the document, since NaN equals nothing.
    EXPECT_EQ(w.window.document.textHeight, c.to);
    EXPECT_EQ(w.lastJournalLabel(), "TEXT defaults");
  }
}

TEST(TextDefaultSteppers, MTextWidthKeepsItsOwnLimits) {
  // The minimum is 10 and the maximum 1e9. A value that is not finite starts from 10, and 10 is
  // below twenty, so up gives 11.
  const StepCase cases[] = {
      {"10 down", 10.0, false, 10.0},          {"11 down", 11.0, false, 10.0},
      {"not finite, down", kNaN, false, 10.0}, {"not finite, up", kNaN, true, 11.0},
      {"1800 up", 1800.0, true, 1810.0},       {"at the maximum", 1e9, true, 1e9},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChromeWindow w;
    w.window.document.mtextWidth = c.from;
    EXPECT_TRUE(
        w.window.stepMTextWidthRow(kTop, kLeft, kRight, c.up ? kIncreaseX : kDecreaseX, kRowY));
    EXPECT_EQ(w.window.document.mtextWidth, c.to);
  }
}

// The edges belong to the buttons: 1064 and 1300 across and 100 and 128 down are hits, while
// points half a unit outside are misses.
TEST(Steppers, APressOffBothButtonsChangesNothingAndReturnsFalse) {
  const struct {
    const char* name;
    float x;
    float y;
    bool hit;
  } presses[] = {
      {"between the buttons", 1180.0f, kRowY, false},
      {"above the row", kDecreaseX, 99.5f, false},
      {"below the row", kIncreaseX, 128.5f, false},
      {"left of decrease", 1063.5f, kRowY, false},
      {"decrease's left edge", 1064.0f, 100.0f, true},
      {"increase's right edge", 1300.0f, 128.0f, true},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.name);
    ChromeWindow w;
    const std::size_t entries = w.journal().entries().size();
    Document& drawing = w.window.document;
    EXPECT_EQ(w.window.stepTextHeightRow(kTop, kLeft, kRight, p.x, p.y), p.hit);
    EXPECT_EQ(w.window.stepMTextWidthRow(kTop, kLeft, kRight, p.x, p.y), p.hit);
    EXPECT_EQ(w.window.stepGridSpacingRow(kTop, kLeft, kRight, p.x, p.y), p.hit);
    EXPECT_EQ(w.window.stepGridAngleRow(kTop, kLeft, kRight, p.x, p.y), p.hit);
    // A hit has stepped all four values, so the defaults below hold for misses alone.
    if (p.hit) continue;
    EXPECT_EQ(drawing.textHeight, 250.0);
    EXPECT_EQ(drawing.mtextWidth, 1800.0);
    EXPECT_EQ(drawing.drafting.gridSnapSpacing, 100.0);
    EXPECT_EQ(drawing.gridAngle, 0.0);
    EXPECT_EQ(w.journal().entries().size(), entries);
  }
}

TEST(GridSteppers, SpacingFollowsTheDrawingsPrecision) {
  ChromeWindow w;
  Document& drawing = w.window.document;
  w.window.stepGridSpacingRow(kTop, kLeft, kRight, kDecreaseX, kRowY);
  EXPECT_EQ(drawing.drafting.gridSnapSpacing, 10.0);
  EXPECT_EQ(w.lastJournalLabel(), "GRID settings");
  // With the block edit stack filled and a precision of 1, the spacing goes from 0.5 to 0.2 and
  // back, where a step of ten like the one above would give 0.05.
  drawing.blockEditPrecision = 1;
  drawing.blockEditStack = {7};
  drawing.drafting.gridSnapSpacing = 0.5;
  w.window.stepGridSpacingRow(kTop, kLeft, kRight, kDecreaseX, kRowY);
  EXPECT_DOUBLE_EQ(drawing.drafting.gridSnapSpacing, 0.2);
  w.window.stepGridSpacingRow(kTop, kLeft, kRight, kIncreaseX, kRowY);
  EXPECT_DOUBLE_EQ(drawing.drafting.gridSnapSpacing, 0.5);
}

TEST(GridSteppers, TheAngleTurnsByFifteenDegreesWithoutWrapping) {
  ChromeWindow w;
  Document& drawing = w.window.document;
  // An origin away from zero lets the test see that turning the grid does not move it.
  drawing.gridOrigin = {3.0, 4.0};
  for (int i = 0; i < 24; ++i)
    w.window.stepGridAngleRow(kTop, kLeft, kRight, kIncreaseX, kRowY);
  // A whole turn: the steps' rounding does not add up.
  EXPECT_EQ(drawing.gridAngle, roundToPico(2.0 * std::numbers::pi));
  EXPECT_EQ(drawing.gridOrigin, (Vec2{3.0, 4.0}));
  EXPECT_EQ(w.lastJournalLabel(), "GRID settings");
  w.window.stepGridAngleRow(kTop, kLeft, kRight, kDecreaseX, kRowY);
  EXPECT_EQ(drawing.gridAngle, roundToPico(23.0 * std::numbers::pi / 12.0));
  // An angle off the 15-degree steps keeps its offset.
  drawing.gridAngle = 0.1;
  w.window.stepGridAngleRow(kTop, kLeft, kRight, kIncreaseX, kRowY);
  // The result is about 0.1 + 0.2618 = 0.3618 and is not pulled to a multiple of 15 degrees.
  EXPECT_EQ(drawing.gridAngle, roundToPico(0.1 + std::numbers::pi / 12.0));
}

}  // namespace
}  // namespace kv::ui
