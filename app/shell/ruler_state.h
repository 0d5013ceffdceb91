// The window's rulers: visibility, construction guides placed from them, tick levels and unit.
#pragma once

#include <vector>

#include "core/units/ruler_unit.h"

namespace kv::ui {

struct RulerGuide {
  bool vertical = false;  // dragged from the top ruler: a vertical line at x
  double position = 0.0;  // drawing coordinate of the line
};

class RulerState {
 public:
  bool isVisible() const { return visible; }
  const std::vector<RulerGuide>& guides() const { return guideList; }
  // Removes every guide and ends a guide drag.
  void clearGuides();

  bool visible = false;
  std::vector<RulerGuide> guideList;
  bool guideDragActive = false;
  bool tick100 = true;
  bool tick1000 = true;
  bool tick10000 = true;
  int unit = kRulerUnitMillimetres;
};

}  // namespace kv::ui
