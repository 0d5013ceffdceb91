// The window's edits of the selection: the objects copied for PASTE and the gumball that moves
// the selection, with its switch, step and the drag under way.
#pragma once

#include <cstdint>
#include <vector>

#include "app/window/view_state.h"
#include "core/geometry/vec2.h"

namespace kv::ui {

// The copied objects by id, and the tab they were copied in (0 without a tab).
struct ObjectClipboard {
  std::vector<std::uint64_t> entityIds;
  std::vector<std::uint64_t> instanceIds;
  std::uint64_t tabId = 0;
};

// The gumball's handles on screen: its centre and the unit U and V directions (y down).
struct GumballFrame {
  DipPoint centre;
  Vec2 u;
  Vec2 v;
};

struct EditState {
  ObjectClipboard objectClipboard;
  // The gumball's switch and its whole-millimetre move step.
  bool gumballEnabled = false;
  bool gumballDragActive = false;
  std::int32_t gumballStepMm = 1;
  // 0 none, 1 the U handle, 2 the V handle, 3 free (the centre).
  int gumballMode = 0;
  Vec2 gumballStart;
  Vec2 gumballApplied;
};

}  // namespace kv::ui
