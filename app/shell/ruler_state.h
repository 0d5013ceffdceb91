// The window's rulers: visibility, construction guides placed from them with the drag that
// places one, tick levels and unit.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/selection/snap/guide_geometry.h"
#include "core/geometry/vec2.h"
#include "core/units/ruler_unit.h"

namespace kv::ui {

// An endless construction line: a vertical one pulled from the top ruler, a horizontal one from
// the right ruler, possibly turned by the polar protractor while it was dragged.
struct RulerGuide {
  std::uint64_t id = 0;
  Vec2 point;
  Vec2 direction;                   // unit length
  std::uint8_t fromRightRuler = 0;  // 0 the top ruler, 1 the right ruler
  double angleDegrees = 0.0;        // turned from the rest direction
};

// A guide being pulled out of a ruler. The protractor's vertex is the point on the ruler's edge
// under the press, its fixed leg the guide's rest direction (the ruler's direction turned by
// +90 degrees), and its active flag says whether a drag is running.
struct RulerGuideDrag {
  PolarProtractor protractor;
  std::uint8_t fromRightRuler = 0;
  Vec2 rulerDirection;
  // Where the press was, in window layout units.
  double pressX = 0.0;
  double pressY = 0.0;
};

class RulerState {
 public:
  bool isVisible() const { return visible; }
  const std::vector<RulerGuide>& guides() const { return guideList; }
  bool isGuideDragActive() const { return guideDrag.protractor.active != 0; }
  // Removes every guide and ends a guide drag.
  void clearGuides();

  bool visible = false;
  std::vector<RulerGuide> guideList;
  RulerGuideDrag guideDrag;
  std::uint64_t nextGuideId = 1;
  bool tick100 = true;
  bool tick1000 = true;
  bool tick10000 = true;
  int unit = kRulerUnitMillimetres;
};

}  // namespace kv::ui
