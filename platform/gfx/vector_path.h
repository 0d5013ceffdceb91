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
  void moveTo(double x, double y) { elements_.push_back({PathVerb::MoveTo, x, y}); }
  void lineTo(double x, double y) { elements_.push_back({PathVerb::LineTo, x, y}); }
  void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    elements_.push_back({PathVerb::CubicTo, c1x, c1y, c2x, c2y, x, y});
  }
  void close() { elements_.push_back({PathVerb::Close}); }
  void append(const VectorPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
  }

  const std::vector<PathElement>& elements() const { return elements_; }
  std::size_t segmentCount() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<PathElement> elements_;
};

}  // namespace kv::platform
