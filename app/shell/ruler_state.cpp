#include "app/shell/ruler_state.h"

namespace kv::ui {

void RulerState::clearGuides() {
  guideList.clear();
  guideDragActive = false;
}

}  // namespace kv::ui
