// Rectangles of the right panel's pages that painting and clicks share: the content frame and
// its tab band, the SUCH result rows, the layer rows, the current layer's colour picker, the
// rows of the block, grid, text and options pages, the LISP library page and the command flap
// that hangs in the panel while a list is shown.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

inline constexpr int kSidePanelTabCount = 7;
// The last tab, beside which the Solar card floats.
inline constexpr int kSidePanelSolarTab = 6;

// The panel's content frame: T and B are the panel's top and bottom, L and R its content edges
// 16 in from its sides; each tab is W / 7 wide and a half-width button (W - 8) / 2.
struct SidePanelFrame {
  float top = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  float tabWidth = 0.0f;
  float half = 0.0f;

  // Rectangles from a row offset below the top and a height.
  platform::CanvasRect full(float offset, float height) const;
  platform::CanvasRect leftHalf(float offset, float height) const;
  platform::CanvasRect rightHalf(float offset, float height) const;
  // The strip of tab t (0..6) from T + 8 to T + 32; the last one ends exactly at R.
  platform::CanvasRect tab(int t) const;
};

SidePanelFrame sidePanelFrame(const platform::CanvasRect& panel);

// The tab under a point of the band T + 8 <= y <= T + 38 between L and R; absent elsewhere.
std::optional<int> sidePanelTabAt(const platform::CanvasRect& panel, float x, float y);

// The SUCH result list of the first tab: at most nine rows from T + 154, 38 apart, 34 high.
inline constexpr std::size_t kSuchListedRows = 9;
platform::CanvasRect suchResultRow(const SidePanelFrame& frame, std::size_t row);
std::optional<std::size_t> suchResultRowAt(const platform::CanvasRect& panel,
                                           std::size_t matchCount, float x, float y);

// The layer list: rows from T + 200, 32 apart, as long as a row ends by B - 8.
inline constexpr float kLayerListTop = 200.0f;
inline constexpr float kLayerRowPitch = 32.0f;
std::size_t visibleLayerRows(const platform::CanvasRect& panel, std::size_t layerCount);
std::optional<std::size_t> layerRowAt(const platform::CanvasRect& panel, std::size_t layerCount,
                                      float y);

// The current layer's colour picker, placed from the panel's raw edges.
struct LayerColorPickerGeometry {
  platform::CanvasRect card;      // 192 x 200
  platform::CanvasPoint centre;   // of the hue ring and the saturation rings
  platform::CanvasRect valueBar;  // 16 wide, 112 high beside the wheel
};
inline constexpr double kHueRingRadius = 56.0;
inline constexpr double kHueMarkerRadius = 48.72;
inline constexpr double kSaturationRadius = 38.08;
LayerColorPickerGeometry layerColorPickerGeometry(const platform::CanvasRect& panel);

// Row offsets below T shared by the tab painters and the window's presses.
inline constexpr float kBlockButtonsTop = 304.0f;          // a native block's buttons
inline constexpr float kBlockButtonsTopWithPath = 342.0f;  // below an external reference's path
inline constexpr float kGridVisibleRow = 52.0f;
inline constexpr float kGridSnapRow = 90.0f;
inline constexpr float kGridSpacingRow = 132.0f;
inline constexpr float kGridAngleRow = 170.0f;
inline constexpr float kGridMajorRow = 212.0f;
inline constexpr float kGridResetRow = 254.0f;
inline constexpr float kTextFontRow = 52.0f;
inline constexpr float kTextHeightRow = 90.0f;
inline constexpr float kTextRotationRow = 128.0f;
inline constexpr float kTextWidthRow = 166.0f;
inline constexpr float kTextLeadingRow = 204.0f;
inline constexpr float kTextButtonsRow = 246.0f;
inline constexpr float kOptsShortcutsRow = 166.0f;
inline constexpr float kOptsDimStyleRow = 204.0f;
inline constexpr float kOptsCanvasRow = 242.0f;
inline constexpr float kOptsCycleRow = 280.0f;

struct LispPanelRow {
  std::size_t entry = 0;  // index into the library's entry list
  platform::CanvasRect row;
  platform::CanvasRect detail;  // empty unless this entry is selected
  bool selected = false;
};

struct LispLibraryPanelLayout {
  platform::CanvasRect objectTab;
  platform::CanvasRect lispTab;
  platform::CanvasRect hintBox;
  platform::CanvasRect folderBox;
  platform::CanvasRect openFolderButton;
  platform::CanvasRect rescanButton;
  std::vector<LispPanelRow> rows;
  float listBottom = 0.0f;
  platform::CanvasRect loadButton;  // "Load" or "Unload"
  platform::CanvasRect setKeyButton;
  // "Keep CAD command", "Use LISP command", "Disable this LISP", "Next LISP candidate".
  std::array<platform::CanvasRect, 4> decisionRows{};
};

// A selected entry's detail box leaves room for fewer rows.
int lispPanelVisibleEntries(std::optional<std::size_t> selectedEntry);

LispLibraryPanelLayout layoutLispPanel(const platform::CanvasRect& panel, std::size_t entryCount,
                                       std::size_t firstVisible,
                                       std::optional<std::size_t> selectedEntry);

struct CommandBrowserLayout {
  platform::CanvasRect panel;
  platform::CanvasRect dragGrip;  // pressing it drags the flap downwards
  platform::CanvasRect closeBox;
  platform::CanvasRect
      toggleBox;  // folds or unfolds similar rows; empty unless wideEnoughForToggle
  platform::CanvasRect titleBox;
  bool expanded = false;             // dragged open by more than 36 units
  bool wideEnoughForToggle = false;  // room for the toggle box
  bool wide = false;                 // 365 units or more
};

// The value field of a stepper row on the right panel's pages, from the panel's inner left and
// right (each 16 in from its edges) and the row's top: the row's middle, between its buttons.
platform::CanvasRect panelFieldRect(float innerLeft, float innerRight, float rowTop);

// The flap inside the right panel, extraHeight taller than its resting height once dragged.
CommandBrowserLayout layoutCommandFlap(const platform::CanvasRect& rightPanel, float extraHeight,
                                       float scale);

}  // namespace kv::ui
