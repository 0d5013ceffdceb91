// A path of lines and cubic curves in our own types, so callers can build and cache outlines
// without holding any drawing-library object.
#pragma once

#include <cstddef>
#include <vector>

namespace kv::platform {

enum class PathVerb : unsigned char { MoveTo, LineTo, CubicTo, Close };

struct PathElement {
  PathVerb verb = PathVerb::MoveTo;
  // MoveTo and LineTo use the first point; CubicTo its two control points and then the end.
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
};

class VectorPath {
 public:
  void moveTo(double x, double y) {
    elements_.push_back({PathVerb::MoveTo, x, y});
    startX_ = currentX_ = x;
    startY_ = currentY_ = y;
  }
  void lineTo(double x, double y) {
    elements_.push_back({PathVerb::LineTo, x, y});
    currentX_ = x;
    currentY_ = y;
  }
  void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    elements_.push_back({PathVerb::CubicTo, c1x, c1y, c2x, c2y, x, y});
    currentX_ = x;
    currentY_ = y;
  }
  // A quadratic Bezier from the current point, stored as the cubic that traces the same curve:
  // each cubic control point lies two thirds of the way from an end point to the quadratic's.
  void quadTo(double cx, double cy, double x, double y) {
    cubicTo(currentX_ + 2.0 / 3.0 * (cx - currentX_), currentY_ + 2.0 / 3.0 * (cy - currentY_),
            x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), x, y);
  }
  void close() {
    elements_.push_back({PathVerb::Close});
    currentX_ = startX_;
    currentY_ = startY_;
  }
  // A closed ellipse as four cubic quarters, from its rightmost point on; masks and clips built
  // from the same call cover the same pixels.
  void addEllipse(double cx, double cy, double rx, double ry) {
    constexpr double kKappa = 0.5522847498307936;  // a quarter circle's cubic control length
    const double kx = kKappa * rx;
    const double ky = kKappa * ry;
    moveTo(cx + rx, cy);
    cubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    close();
  }
  void append(const VectorPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    currentX_ = other.currentX_;
    currentY_ = other.currentY_;
    startX_ = other.startX_;
    startY_ = other.startY_;
  }

  const std::vector<PathElement>& elements() const { return elements_; }
  std::size_t segmentCount() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<PathElement> elements_;
  // Where the next segment starts, and where the open figure began (a close returns there).
  double currentX_ = 0.0, currentY_ = 0.0;
  double startX_ = 0.0, startY_ = 0.0;
};

}  // namespace kv::platform
