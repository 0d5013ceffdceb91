// The window chrome's own switches that clicks change and the painter shows: the grid and its
// popover, the right panel's page, the layer colour picker and the layer renamed in place.
#pragma once

#include <cstdint>

#include "app/shell/layout/side_panel_geometry.h"

namespace kv::ui {

// The pages of the right panel, left to right in its page band.
enum PanelPage : int {
  kPanelPageProperties = 0,
  kPanelPageBlock = 1,
  kPanelPageLayers = 2,
  kPanelPageGrid = 3,
  kPanelPageText = 4,
  kPanelPageDisplay = 5,
  kPanelPageSolar = kSidePanelSolarTab,
};
inline constexpr int kPanelPageCount = 7;

struct ChromeState {
  bool gridVisible = false;
  bool gridSnapPopoverOpen = false;
  int panelPage = kPanelPageLayers;
  bool layerColorPickerOpen = false;
  // The layer being renamed from the layer page; 0 while none is.
  std::uint32_t renamingLayerId = 0;
};

}  // namespace kv::ui
