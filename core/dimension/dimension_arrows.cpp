// The arrowheads of dimensions: which block name stands for which, and their strokes and fills.
#include "core/dimension/dimension_arrows.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/text/ascii_upper.h"

namespace kv {
namespace {

// Half the width of the program's own open arrowhead, relative to its length.
constexpr double kOwnArrowHalfWidth = 0.24;
// The shipped closed and open arrowheads are a third as wide as they are long.
constexpr double kArrowHalfWidth = 1.0 / 6.0;
// The open arrowheads of 30 and 90 degrees.
const double kOpen30HalfWidth = std::tan(std::numbers::pi / 12.0);
constexpr double kOpen90HalfWidth = 1.0;
// Radii of the dots and half sides of the boxes, relative to the arrow size.
constexpr double kDotRadius = 0.25;
constexpr double kSmallDotRadius = 0.0625;
constexpr double kBoxHalfSide = 0.25;
// A dot's circle is drawn in this many chords.
constexpr int kDotChords = 16;

struct NamedArrow {
  std::string_view name;
  DimensionArrow arrow;
};
constexpr std::array<NamedArrow, 15> kNamedArrows{{
    {"_CLOSEDFILLED", DimensionArrow::kClosedFilled},
    {"_CLOSEDBLANK", DimensionArrow::kClosedBlank},
    {"_CLOSED", DimensionArrow::kClosed},
    {"_OPEN", DimensionArrow::kOpen},
    {"_OPEN30", DimensionArrow::kOpen30},
    {"_OPEN90", DimensionArrow::kOpen90},
    {"_OBLIQUE", DimensionArrow::kOblique},
    {"_ARCHTICK", DimensionArrow::kArchTick},
    {"_DOT", DimensionArrow::kDot},
    {"_DOTSMALL", DimensionArrow::kDotSmall},
    {"_DOTBLANK", DimensionArrow::kDotBlank},
    {"_SMALL", DimensionArrow::kSmall},
    {"_BOXBLANK", DimensionArrow::kBoxBlank},
    {"_BOXFILLED", DimensionArrow::kBoxFilled},
    {"_NONE", DimensionArrow::kNone},
}};

std::vector<Vec2> circle(Vec2 centre, double radius) {
  std::vector<Vec2> points;
  points.reserve(kDotChords);
  for (int i = 0; i < kDotChords; ++i) {
    const double a = 2.0 * std::numbers::pi * i / kDotChords;
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> box(Vec2 centre, Vec2 u, Vec2 n, double half) {
  return {centre + (u + n) * half, centre + (n - u) * half, centre - (u + n) * half,
          centre + (u - n) * half};
}

// The two strokes of an open arrowhead, each from the tip.
void addOpenHead(DimensionGeometry& geometry, Vec2 tip, Vec2 back, Vec2 n, double halfWidth,
                 bool withKinds) {
  geometry.segments.emplace_back(tip, back + n * halfWidth);
  geometry.segments.emplace_back(tip, back - n * halfWidth);
  if (withKinds) geometry.kinds.insert(geometry.kinds.end(), 2, kDimensionSegmentArrow);
}

void addStrokes(DimensionGeometry& geometry, const std::vector<Vec2>& points, bool closed,
                bool withKinds) {
  const std::size_t count = closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    geometry.segments.emplace_back(points[i], points[(i + 1) % points.size()]);
    if (withKinds) geometry.kinds.push_back(kDimensionSegmentArrow);
  }
}

}  // namespace

DimensionArrow dimensionArrowOf(std::string_view blockName) {
  if (blockName.empty()) return DimensionArrow::kOwnOpen;
  std::string upper = asciiUpperCopy(blockName);
  // Blocks are named with their leading underscore; some writers leave it out.
  if (upper.front() != '_') upper.insert(upper.begin(), '_');
  for (const NamedArrow& named : kNamedArrows) {
    if (named.name == upper) return named.arrow;
  }
  return DimensionArrow::kOther;
}

void appendDimensionArrow(DimensionGeometry& geometry, DimensionArrow arrow, Vec2 tip, Vec2 u,
                          double size, bool withKinds) {
  const Vec2 n{-u.y, u.x};
  const Vec2 back = tip + u * size;
  const auto head = [&](double halfWidth) {
    return std::vector<Vec2>{back + n * (halfWidth * size), tip, back - n * (halfWidth * size)};
  };
  switch (arrow) {
    case DimensionArrow::kNone:
      return;
    case DimensionArrow::kClosedFilled:
      geometry.fills.push_back(head(kArrowHalfWidth));
      return;
    case DimensionArrow::kClosedBlank:
    case DimensionArrow::kClosed:
      addStrokes(geometry, head(kArrowHalfWidth), true, withKinds);
      return;
    case DimensionArrow::kOpen:
      addOpenHead(geometry, tip, back, n, kArrowHalfWidth * size, withKinds);
      return;
    case DimensionArrow::kOpen30:
      addOpenHead(geometry, tip, back, n, kOpen30HalfWidth * size, withKinds);
      return;
    case DimensionArrow::kOpen90:
      // Its strokes stand at right angles, half the size long.
      addOpenHead(geometry, tip, tip + u * (0.5 * size), n, kOpen90HalfWidth * 0.5 * size,
                  withKinds);
      return;
    case DimensionArrow::kOblique:
    case DimensionArrow::kArchTick:
      addStrokes(geometry, {tip - (u + n) * (0.5 * size), tip + (u + n) * (0.5 * size)}, false,
                 withKinds);
      return;
    case DimensionArrow::kDot:
      geometry.fills.push_back(circle(tip, kDotRadius * size));
      return;
    case DimensionArrow::kDotSmall:
      geometry.fills.push_back(circle(tip, kSmallDotRadius * size));
      return;
    case DimensionArrow::kDotBlank:
      addStrokes(geometry, circle(tip, kDotRadius * size), true, withKinds);
      return;
    case DimensionArrow::kSmall:
      addStrokes(geometry, circle(tip, 0.5 * kDotRadius * size), true, withKinds);
      return;
    case DimensionArrow::kBoxBlank:
      addStrokes(geometry, box(tip, u, n, kBoxHalfSide * size), true, withKinds);
      return;
    case DimensionArrow::kBoxFilled:
      geometry.fills.push_back(box(tip, u, n, kBoxHalfSide * size));
      return;
    case DimensionArrow::kOwnOpen:
    case DimensionArrow::kOther:
      addOpenHead(geometry, tip, back, n, kOwnArrowHalfWidth * size, withKinds);
      return;
  }
}

}  // namespace kv
