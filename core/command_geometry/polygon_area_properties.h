// Area, centroid and second moments of a closed outline, its principal moments, and the
// even-odd point test of AREA and SECTIONMOMENT.
#pragma once

#include <span>

#include "core/geometry/vec2.h"

namespace kv {

// Moments are those of the region whatever the outline's orientation; all 0 when not valid.
struct PolygonAreaProperties {
  bool valid = false;
  double signedArea = 0.0;  // positive for counter-clockwise outlines
  double area = 0.0;
  double centroidX = 0.0;
  double centroidY = 0.0;
  // Integrals of y^2, x^2 and x*y over the region about the drawing origin.
  double ixx = 0.0;
  double iyy = 0.0;
  double ixy = 0.0;
  // The same about axes through the centroid.
  double ixxCentroid = 0.0;
  double iyyCentroid = 0.0;
  double ixyCentroid = 0.0;
};

struct PrincipalMoments {
  bool valid = false;
  double maximum = 0.0;
  double minimum = 0.0;
  // Radians in [-pi/2, pi/2]: the axis about which the moment is the maximum.
  double angle = 0.0;
};

// Not valid for fewer than 3 vertices, a non-finite coordinate, a zero area or a non-finite
// result.
PolygonAreaProperties polygonAreaProperties(std::span<const Vec2> outline);

PrincipalMoments principalMoments(const PolygonAreaProperties& properties);

// Even-odd crossing test without a boundary tolerance: points on an edge fall on either side.
// False for fewer than 3 vertices.
bool pointInPolygonEvenOdd(std::span<const Vec2> polygon, Vec2 point);

}  // namespace kv
