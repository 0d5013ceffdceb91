// The value types painters hand to the canvas: points, lines, rectangles, rounded rectangles and
// ellipses in window units (floats, y down), and how lines end and meet.
#pragma once

#include <cstdint>

namespace kv::platform {

struct CanvasPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// One of many lines drawn at once: its ends, opaque 0xRRGGBB colour and width.
struct CanvasLine {
  CanvasPoint from;
  CanvasPoint to;
  std::uint32_t rgb = 0;
  float width = 1.0f;
};

struct CanvasRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  // Also true when a side is NaN.
  bool isEmpty() const { return !(right > left) || !(bottom > top); }

  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

struct CanvasRoundedRect {
  CanvasRect rect;
  float radiusX = 0.0f;
  float radiusY = 0.0f;
};

struct CanvasEllipse {
  CanvasPoint center;
  float radiusX = 0.0f;
  float radiusY = 0.0f;
};

enum class LineCap : unsigned char { Butt, Round, Square };
enum class LineJoin : unsigned char { Miter, Round, Bevel };

struct StrokeStyle {
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 10.0;
};

enum class FillRule : unsigned char { Winding, EvenOdd };

}  // namespace kv::platform
