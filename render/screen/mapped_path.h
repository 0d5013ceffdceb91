// A closed figure through drawing points mapped onto the canvas, as the scene back ends fill and
// clip with it, and the dots they draw.
#pragma once

#include <cmath>
#include <span>

#include "core/geometry/vec2.h"
#include "platform/gfx/canvas.h"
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

// A dot of the radius in pixels about centre. One of half a pixel or less fills the whole pixel
// it falls in, as a disc that small would only tint it.
inline void fillDot(platform::Canvas& canvas, platform::CanvasPoint centre, double radius,
                    const platform::SolidBrush& brush) {
  if (radius <= 0.5) {
    const float left = std::floor(centre.x);
    const float top = std::floor(centre.y);
    canvas.fillRect({left, top, left + 1.0f, top + 1.0f}, brush);
    return;
  }
  const auto r = static_cast<float>(radius);
  canvas.fillEllipse({centre, r, r}, brush);
}

}  // namespace kv::ui
