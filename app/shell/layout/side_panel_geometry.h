// Rectangles of the right panel's pages that painting and clicks share: the LISP library page
// and the command flap that hangs in the panel while a list is shown.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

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
  platform::CanvasRect toggleBox;  // shows the hidden similar names; empty unless wide
  platform::CanvasRect titleBox;
  bool expanded = false;  // dragged open by more than 36 units
  bool wide = false;      // room for the toggle box
  bool wider = false;
};

// The value field of a stepper row on the right panel's pages, from the panel's inner left and
// right (each 16 in from its edges) and the row's top: the row's middle, between its buttons.
platform::CanvasRect panelFieldRect(float innerLeft, float innerRight, float rowTop);

// The flap inside the right panel, extraHeight taller than its resting height once dragged.
CommandBrowserLayout layoutCommandFlap(const platform::CanvasRect& rightPanel, float extraHeight,
                                       float scale);

}  // namespace kv::ui
