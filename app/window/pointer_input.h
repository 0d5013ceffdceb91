// What the mouse holds between its messages: the pans, the pressed and hovered buttons, the box
// selection a drag draws and the edge pan that follows it.
#pragma once

#include <string>

#include "app/shell/layout/pan_gesture.h"
#include "app/window/view_state.h"
#include "commands/selection/apply_selection.h"
#include "core/geometry/vec2.h"
#include "platform/ui/window_host.h"

namespace kv::ui {

// A left-button drag over the canvas that selects by window (dragged rightwards) or crossing
// (leftwards); the apply mode is fixed at the press.
struct BoxSelectionDrag {
  bool active = false;
  SelectionApplyMode mode = SelectionApplyMode::Replace;
  DipPoint start;    // layout units, at the press
  DipPoint current;  // layout units
  Vec2 startPoint;   // drawing units, at the press
};

// Pans the view while a drag holds the pointer beyond the active pane, one step per timer tick.
struct EdgeAutoPanState {
  bool running = false;
  DipPoint lastPointer;  // layout units
};

struct PointerInput {
  PanGesture rightButtonPan;  // client pixels
  bool middleButtonPan = false;
  platform::ui::PixelPoint middlePanLast;
  bool ribbonPressed = false;
  std::string pressedCommand;  // of the quick-bar button or flyout tile pressed
  DipPoint hoverPoint;         // where the cursor was last resolved over the canvas
  std::string ribbonHoverLabel;
  std::string hoveredCommand;  // of the command button under the pointer
  BoxSelectionDrag boxSelection;
  EdgeAutoPanState edgeAutoPan;
  Vec2 lastPickPoint{0.0, 0.0};
};

}  // namespace kv::ui
