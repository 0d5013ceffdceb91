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
  const PaneView first = split.switchPane(7, {1, 1}, 0.0);  // pane 7 means the second one
  EXPECT_EQ(split.activePane, 1);
  EXPECT_EQ(first.scale, 1.0);  // a scale of 0 is not stored
  EXPECT_EQ(split.panes[1].centre.y, 1);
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

TEST(SplitViewState, RatioIsClamped) {
  SplitViewState split;
  const struct {
    double in, out;
  } cases[] = {
      {0.1, 0.2}, {0.9, 0.8}, {0.35, 0.35}, {std::numeric_limits<double>::quiet_NaN(), 0.5}};
  for (const auto& c : cases) {
    split.setRatio(c.in);
    EXPECT_EQ(split.ratio, c.out) << c.in;
  }
}

}  // namespace
}  // namespace kv::ui
