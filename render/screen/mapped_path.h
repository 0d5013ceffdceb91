// A closed figure through drawing points mapped onto the canvas, as the scene back ends fill and
// clip with it.
#pragma once

#include <span>

#include "core/geometry/vec2.h"
#include "platform/gfx/canvas_shapes.h"
#include "platform/gfx/vector_path.h"

namespace kv::ui {

// map turns a drawing point into a platform::CanvasPoint; no points give an empty path.
template <typename Map>
platform::VectorPath closedPathThrough(std::span<const Vec2> points, Map&& map) {
  platform::VectorPath path;
  if (points.empty()) return path;
  const platform::CanvasPoint first = map(points.front());
  path.moveTo(first.x, first.y);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const platform::CanvasPoint next = map(points[i]);
    path.lineTo(next.x, next.y);
  }
  path.close();
  return path;
}

}  // namespace kv::ui
