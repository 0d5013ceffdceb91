// The rectangles of the main window in layout units (device-independent pixels, 96 per inch,
// y down), rebuilt in one pass on every size, scale, ribbon or ruler change and read by
// painting, hit tests and the placement of child windows.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/shell/layout/ribbon_geometry.h"
#include "app/shell/layout/ribbon_tables.h"
#include "app/shell/layout/version_store_panel_view.h"
#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

// A point is inside when left <= x <= right and top <= y <= bottom.
bool containsInclusive(const platform::CanvasRect& rect, float x, float y);

// One rail button and, while its group is open, its flyout panel.
struct RibbonGroupButton {
  int groupId = 0;
  std::string label;
  platform::CanvasRect rect;
  platform::CanvasRect panel;  // empty unless the group is open
};

// A rectangle a painter recorded with the command a click on it chooses.
struct HitRegion {
  platform::CanvasRect rect;
  std::string command;
};

// The grid-snap popover above the status bar: two rows of a value field with decrease and
// increase buttons, then the reset button.
struct GridSnapPopoverLayout {
  platform::CanvasRect panel;
  platform::CanvasRect spacingField;
  platform::CanvasRect spacingDecrease;
  platform::CanvasRect spacingIncrease;
  platform::CanvasRect polarField;
  platform::CanvasRect polarDecrease;
  platform::CanvasRect polarIncrease;
  platform::CanvasRect reset;
};

inline constexpr int kStatusSlotCount = 8;
// The status bar's toggles in slot order.
enum StatusSlot : int {
  kSlotRuler = 0,
  kSlotSnapMaster = 1,
  kSlotGridSnap = 2,
  kSlotGrid = 3,
  kSlotOrtho = 4,
  kSlotObjectSnap = 5,
  kSlotPolar = 6,
  kSlotPlotStyle = 7,  // empty when the window leaves no room for it
};

// The fixed logo square at the left of the top bar.
inline constexpr platform::CanvasRect kLogoTile{8.0f, 5.0f, 40.0f, 37.0f};

struct Layout {
  // Rebuilds every rectangle from the client size in layout units, the button scale and the
  // spacing (both clamped), the open ribbon group (-1 or outside 0..8 for none) and the ruler
  // switch. Only the flyout's scroll offset carries over, while the same group stays open.
  void build(float clientWidth, float clientHeight, float buttonScale, float spacing,
             int ribbonOpenGroup, bool rulersVisible);

  // The first quick-bar button holding the point; null when none.
  const RibbonItem* quickItemAt(float x, float y) const;
  // The rail button holding the point, searched from the last; -1 when none.
  int groupButtonAt(float x, float y) const;
  // The flyout tile under the point: only fully shown tiles inside the grid viewport count,
  // right and bottom edges excluded. Null when none or when the flyout did not fit.
  const RibbonItem* flyoutItemAt(float x, float y) const;
  // The open group's rail button, its flyout panel, or the connector band between them.
  bool isInsideOpenFlyout(float x, float y) const;
  // The first status slot holding the point; -1 when none.
  int statusSlotAt(float x, float y) const;

  float width = 0.0f;
  float height = 0.0f;

  platform::CanvasRect ribbonBar;  // the top bar
  platform::CanvasRect logoTile = kLogoTile;
  platform::CanvasRect tabStrip;
  platform::CanvasRect ribbonTabColumn;  // the rail
  // The split-view buttons at the foot of the rail, bottom up: switch, pane B, pane A.
  platform::CanvasRect splitToggle;
  platform::CanvasRect paneButtonB;
  platform::CanvasRect paneButtonA;
  // The drawing area of the active view or views.
  platform::CanvasRect canvas;
  platform::CanvasRect sidePanel;    // the right panel
  platform::CanvasRect commandLine;  // the command area, the band above the status bar
  platform::CanvasRect searchBox;    // where the command-line entry sits
  platform::CanvasRect statusBar;
  std::array<platform::CanvasRect, kStatusSlotCount> statusSlots{};
  GridSnapPopoverLayout gridSnapPopover;
  // Empty while the rulers are off.
  platform::CanvasRect rulerTop;
  platform::CanvasRect rulerRight;
  platform::CanvasRect rulerCorner;

  // The Views popover of the quick bar's "$MULTIVIEW" button and its rows.
  platform::CanvasRect viewControlPanel;
  platform::CanvasRect splitViewRow;
  platform::CanvasRect verticalButton;
  platform::CanvasRect horizontalButton;

  std::vector<RibbonItem> quickItems;
  platform::CanvasRect quickBar;
  std::array<RibbonGroupButton, kRailRowCount> groupButtons{};
  int openGroup = -1;
  std::vector<RibbonItem> flyoutItems;
  RibbonFlyoutLayout flyout;
  double flyoutScroll = 0.0;

  // Filled by the chrome painter each frame and tested by the mouse handling.
  std::vector<HitRegion> hitRegions;
  // The version-store history column, and the whole page behind it and the content area, while
  // that panel is open; empty otherwise.
  platform::CanvasRect versionStoreNav;
  platform::CanvasRect versionStorePage;
  // Written by the window's layout pass, not by build.
  VersionStorePanelView versionStorePanel;
};

}  // namespace kv::ui
