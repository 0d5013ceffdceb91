// The canvas split into two panes, each with its own saved view.
#pragma once

#include "core/geometry/vec2.h"

namespace kv::ui {

struct PaneView {
  Vec2 centre{0.0, 0.0};
  double scale = 1.0;
};

class SplitViewState {
 public:
  static constexpr int kOff = 0;
  static constexpr int kVertical = 1;
  static constexpr int kHorizontal = 2;

  bool isOn() const { return mode != kOff; }
  // The scale is kept only when above 0.
  void storeActiveView(Vec2 centre, double scale);
  // Saves the current view in the active pane, activates min(pane, 1) (pane 0 while the split is
  // off) and returns the view saved for that pane.
  PaneView switchPane(int pane, Vec2 currentCentre, double currentScale);
  // Saves the current view in the active pane and switches to mode (1 vertical, any other
  // non-zero value horizontal): switching on copies pane A's view into pane B, switching off
  // while pane B is active keeps pane B's view in pane A, and off always activates pane A.
  // Returns the view of the pane active afterwards.
  PaneView setMode(int newMode, Vec2 currentCentre, double currentScale);
  // Clamped to 0.2..0.8.
  void setRatio(double value);

  int mode = kOff;
  int lastMode = kVertical;  // the last mode other than off
  int activePane = 0;
  double ratio = 0.5;
  PaneView panes[2];
  bool dividerDragging = false;
  bool viewsPopoverOpen = false;
};

}  // namespace kv::ui
