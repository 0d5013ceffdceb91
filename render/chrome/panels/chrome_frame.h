// What the window hands its chrome painter for one frame: the layout and the drawing, the
// command line's state, the pointer and view, the panels' switches, the import in progress, the
// document tabs and the split view. Everything is owned by the window and valid for the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "app/shell/split_view_state.h"
#include "compute/solar/sun_position.h"
#include "core/geometry/vec2.h"
#include "platform/gfx/canvas_shapes.h"
#include "render/chrome/panels/lisp_library_view.h"

namespace kv {
class Document;
namespace ui_common::live_notice {
class Controller;
}
}  // namespace kv

namespace kv::ui {

// A copy of the CAD import's progress, taken by the window for the frame.
struct ImportProgressView {
  bool visible = false;   // the import card and the command line's progress are shown
  bool finished = false;  // the import has ended and its report can be opened
  float fraction = 0.0f;  // 0 to 1
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0 while unknown
  std::uint32_t workers = 0;
  std::string message{};
  // What the finished import warns of, shown in the card's warning box; empty for none.
  std::string warning{};
};

// The rail's row that stands for the entries left out.
inline constexpr std::uint64_t kRailOverflowRowId = ~std::uint64_t{0};

// One entry of the tab strip, of its overflow menu or of the rail of reference sources (the
// host drawing has id 0 there).
struct DocumentTabItem {
  std::uint64_t id = 0;
  std::string title{};
  platform::CanvasRect rect{};
  bool active = false;       // the drawing shown in the canvas
  bool dirty = false;        // unsaved changes
  bool highlighted = false;  // under the pointer
  bool closeShown = false;   // its close cross may show
};

struct DocumentTabStrip {
  std::vector<DocumentTabItem> tabs;
  platform::CanvasRect newTabRect;    // the "+" button
  platform::CanvasRect overflowRect;  // the button that opens the hidden tabs
  std::vector<DocumentTabItem> overflowItems;
  bool overflowOpen = false;
  bool overflowVisible = false;
};

struct ChromeFrame {
  // The hit regions are rebuilt by the painter; everything else is only read.
  Layout* layout = nullptr;
  const Document* document = nullptr;

  std::string runningCommand;  // empty while idle
  std::string hoveredCommand;  // of the ribbon or quick-bar button under the pointer
  std::string pressedCommand;  // of the one held down
  std::string messageLine;     // the command line's last prompt or reply
  std::string statusMessage;   // right-aligned in the command line card
  std::string selectedSuggestion;
  std::string hoveredSuggestion;
  std::vector<std::string> suggestions;

  float cursorX = 0.0f;  // the pointer in drawing units
  float cursorY = 0.0f;
  double viewScale = 1.0;  // pixels per drawing unit
  Vec2 viewCentre;
  bool gridVisible = false;
  bool rulersVisible = false;

  // Nonzero while that layer's name is edited in the command line; renameText is its text.
  std::uint32_t renamingLayer = 0;
  std::string renameText;
  // The side panel: its tab (0 Prop .. 6 Solar), the Layer tab's colour picker and the LISP
  // library view of the Prop tab (null without a library).
  std::uint8_t sidePanelTab = 2;
  bool layerColorPickerOpen = false;
  const LispLibraryView* lispLibrary = nullptr;
  bool gridSnapPanelOpen = false;
  bool versionStorePageOpen = false;
  // The Solar card, drawn while the side panel shows its Solar tab and a sun was sampled: the
  // site and time, their sun, the panel's status line, the dome drag and the month calendar.
  const SolarSettings* solar = nullptr;
  std::optional<SunSample> sun;
  std::string solarStatus;
  bool sunDragActive = false;
  bool solarCalendarOpen = false;
  int solarCalendarYear = 0;
  int solarCalendarMonth = 0;
  // The command browser in the lower side panel while shown: how far it was dragged open, its
  // first visible row, its search text and the listing shown instead of the command rows.
  bool commandBrowserShown = false;
  float commandBrowserHeight = 0.0f;
  float commandBrowserScroll = 0.0f;
  std::string commandBrowserQuery;
  std::span<const std::string> commandBrowserLines;
  // The program's and the feed's notices (null without them): the NOTICE button shows whether
  // the user has opened the news, and the card is drawn last, over both modes, while open.
  const ui_common::live_notice::Controller* notices = nullptr;
  bool noticePanelOpen = false;
  std::optional<ImportProgressView> importProgress;

  DocumentTabStrip documentTabs;
  std::vector<DocumentTabItem> tabRail;  // the reference-source column
  // The panes, their switch and the VIEW CONTROL panel; none drawn when absent.
  const SplitViewState* splitView = nullptr;
};

}  // namespace kv::ui
