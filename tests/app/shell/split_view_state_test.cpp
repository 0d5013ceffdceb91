/*
 * Checks a holder of two pane views: which pane is active, the centre and scale kept for each, the
 * split mode and the ratio between the panes. A caller hands over its live view and gets back the
 * view to show next, so the tests look at both the returned PaneView and the stored fields. Calls
 * within a test build on each other, because each one saves into the pane left active by the one
 * before.
 */
#include "app/shell/split_view_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::ui {
namespace {

TEST(SplitViewState, SwitchingPanesSavesTheCurrentViewAndReturnsTheOther) {
  SplitViewState split;
  split.mode = SplitViewState::kVertical;
  PaneView second = split.switchPane(1, {5, 6}, 2.0);
  EXPECT_EQ(split.activePane, 1);
  EXPECT_EQ(second.scale, 1.0);
  EXPECT_EQ(split.panes[0].centre.x, 5);
  EXPECT_EQ(split.panes[0].scale, 2.0);
  // Pane B still has its default scale of 1.0, so that is what remains when the 0 is refused; the
  // centre passed with it is stored all the same.
  const PaneView first = split.switchPane(7, {1, 1}, 0.0);  // pane 7 means the second one
  EXPECT_EQ(split.activePane, 1);
  EXPECT_EQ(first.scale, 1.0);  // a scale of 0 is not stored
  EXPECT_EQ(split.panes[1].centre.y, 1);
  // An index below 0 means the first pane, and x 5 is the centre saved there by the first switch.
  second = split.switchPane(-3, {0, 0}, 4.0);
  EXPECT_EQ(split.activePane, 0);
  EXPECT_EQ(second.centre.x, 5);
}

TEST(SplitViewState, OffAlwaysUsesTheFirstPane) {
  SplitViewState split;
  EXPECT_FALSE(split.isOn());
  split.switchPane(1, {3, 3}, 3.0);
  EXPECT_EQ(split.activePane, 0);
  EXPECT_EQ(split.panes[0].scale, 3.0);
}

TEST(SplitViewState, SettingTheModeCopiesTheViewThatStaysInSight) {
  SplitViewState split;
  split.panes[1] = {{9, 9}, 9.0};
  PaneView shown = split.setMode(SplitViewState::kVertical, {1, 2}, 3.0);
  EXPECT_EQ(split.panes[1].centre, (Vec2{1, 2}));  // on: pane B starts as pane A
  EXPECT_EQ(split.panes[1].scale, 3.0);
  EXPECT_EQ(shown.centre, (Vec2{1, 2}));

  split.activePane = 1;
  // The live view goes into active pane B only. B keeps the 3.0 it was given when the split was
  // turned on, and A keeps {1, 2}.
  shown = split.setMode(SplitViewState::kHorizontal, {4, 5}, 0.0);  // already on: views kept
  EXPECT_EQ(split.lastMode, SplitViewState::kHorizontal);
  EXPECT_EQ(split.activePane, 1);
  EXPECT_EQ(shown.centre, (Vec2{4, 5}));
  EXPECT_EQ(shown.scale, 3.0);  // a scale of 0 is not stored
  EXPECT_EQ(split.panes[0].centre, (Vec2{1, 2}));

  shown = split.setMode(SplitViewState::kOff, {6, 7}, 2.0);  // off from pane B: B's view stays
  EXPECT_EQ(split.activePane, 0);
  EXPECT_EQ(split.lastMode, SplitViewState::kHorizontal);
  EXPECT_EQ(shown.centre, (Vec2{6, 7}));
  EXPECT_EQ(split.panes[0].scale, 2.0);
}

TEST(SplitViewState, RatioIsClamped) {
  SplitViewState split;
  const struct {
    double in, out;
  } cases[] = {
      {0.1, 0.2}, {0.9, 0.8}, {0.35, 0.35}, {std::numeric_limits<double>::quiet_NaN(), 0.5}};
  // NaN has no nearer limit to clamp to, so it gives 0.5.
  for (const auto& c : cases) {
    split.setRatio(c.in);
    EXPECT_EQ(split.ratio, c.out) << c.in;
  }
}

}  // namespace
}  // namespace kv::ui
