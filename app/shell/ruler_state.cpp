/*
 * Empties the guide list and stops a running drag; nextGuideId keeps counting, so ids are not
 * reused.
 */
#include "app/shell/ruler_state.h"

namespace kv::ui {

void RulerState::clearGuides() {
  guideList.clear();
  guideDrag.protractor.active = 0;
}

}  // namespace kv::ui
