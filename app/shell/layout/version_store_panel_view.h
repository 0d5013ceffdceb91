// What the version-store panel shows (its compare view or its drawing binder), worked out by the
// window's layout pass for the painter and the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::ui {

struct VersionStorePanelView {
  bool open = false;
  int kind = 0;  // the panel's mode: 3 the compare view, 4 the drawing binder
  bool compareReady = false;
  bool compareLoading = false;
  // The first ten bytes of the two compared revisions; empty without a compare.
  std::array<std::string, 2> compareLabels;
  // The binder's sheets by file name, in sheet order.
  std::vector<std::string> sheetNames;
  std::uint64_t scroll = 0;  // the first visible sheet
  int selectedSheet = -1;    // -1 without sheets
  // By grid button, in the order of kBinderGridActions (drawing_set_geometry.h).
  std::array<bool, 9> buttonEnabled{};
  bool pageUpEnabled = false;    // earlier sheets above
  bool pageDownEnabled = false;  // more sheets below
  int hoveredButton = -1;        // a grid button index, -1 for none
  bool pageUpHovered = false;
  bool pageDownHovered = false;
  std::string hint;
  std::string plotStyleLabel;
};

}  // namespace kv::ui
