// A drawing whose print window of 40000 by 27700 units holds three walls that plot too thin for
// the wall rule: three preflight findings at any scale.
#pragma once

#include <cstdint>
#include <string>

#include "core/geometry/aabb2.h"
#include "document/document.h"

namespace kv::test {

inline constexpr Aabb2 kWallDrawingWindow{0.0, -1000.0, 40000.0, 26700.0};

inline void addThinWalls(Document& document) {
  // Colour 7 plots at 0.25 mm, under the 0.35 mm the wall rule asks for.
  document.plotStyles.entries[7].lineweightMm = 0.25;
  EntityStyle wall = document.defaultEntityStyle();
  wall.layerId = static_cast<std::int32_t>(*document.layers.ensureLayer("A-WALL"));
  for (int i = 0; i < 3; ++i) {
    Vec2 from{5000.0, 10000.0 * i};
    Vec2 to{35000.0, 10000.0 * i};
    document.store.addLine(from, to, wall);
  }
}

}  // namespace kv::test
