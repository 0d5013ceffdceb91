// The shapes of the ribbon, quick-access and side-panel icons: a handful of strokes and circles
// in the unit square (x right, y down), circles stroked, not filled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::ui {

struct IconSegment {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

struct IconCircle {
  float cx = 0.0f, cy = 0.0f, r = 0.0f;
};

// A view into constant tables.
struct IconShape {
  const IconSegment* segments = nullptr;
  std::size_t segmentCount = 0;
  const IconCircle* circles = nullptr;
  std::size_t circleCount = 0;
};

// Ids 0 to 49 have shapes.
inline constexpr std::uint32_t kIconCount = 50;
// What a command without an icon of its own maps to: nothing is drawn for it.
inline constexpr std::uint32_t kNoIcon = 50;

// Empty (no segments, no circles) for an id without a shape.
IconShape iconShape(std::uint32_t id);

}  // namespace kv::ui
