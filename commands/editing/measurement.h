// What AREA, SECTIONMOMENT and LENGTH measure, and the rectangle BOUNDINGBOX draws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"

namespace kv {

class Document;

// Second moments about axes through the centroid parallel to the drawing axes (ix is the
// integral of y^2), the principal moments and the principal angle in radians.
struct SectionProperties {
  double area = 0.0;
  double centroidX = 0.0;
  double centroidY = 0.0;
  double ix = 0.0;
  double iy = 0.0;
  double ixy = 0.0;
  double imax = 0.0;
  double imin = 0.0;
  double angle = 0.0;
};

// The absolute shoelace area of the implicitly closed polygon; 0 for fewer than three points.
double polygonArea(std::span<const Vec2> points);

// A closed polyline or curve of more than two stored points (bulge arcs and curve samples as
// stored), or a surface: its outer loops less its holes. Empty for anything else.
std::optional<double> closedObjectArea(const Document& document, std::uint64_t id);

// Area, centroid and moments of a closed polyline or curve, or of a surface with its holes
// taken out by the parallel-axis rule. Empty when the region has no finite positive area.
std::optional<SectionProperties> sectionProperties(const Document& document, std::uint64_t id);

// A closed polyline through the corners of the union of the entities' bounds, counter-clockwise
// from the lower left; empty when no entity has a box.
std::optional<std::uint64_t> boundingBoxRectangle(Document& document,
                                                  std::span<const std::uint64_t> ids,
                                                  const EntityStyle& style);

}  // namespace kv
