// Reading back the lines a Make2D projection committed, for the projection tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/vec2.h"
#include "document/document.h"

namespace kv::test {

struct Make2DLine {
  Vec2 a;
  Vec2 b;
  std::string layer;
};

// The selected lines in selection order, which is the order Make2D created them.
inline std::vector<Make2DLine> selectedMake2DLines(const Document& document) {
  std::vector<Make2DLine> lines;
  for (const std::uint64_t id : document.selectedEntities) {
    const auto line = document.store.findLine(id);
    if (!line) continue;
    const LayerRecord* layer =
        document.layers.findById(static_cast<std::uint32_t>(line->style.layerId));
    lines.push_back({line->a, line->b, layer ? layer->name : std::string()});
  }
  return lines;
}

}  // namespace kv::test
