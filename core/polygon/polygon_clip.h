// Signed area and the half-plane clip of a polygon, with the clean-up every clipped piece gets.
#pragma once

#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

// Twice the signed area (positive for counter-clockwise order); 0 for an empty span.
double twiceSignedArea(std::span<const Vec2> polygon);

// The part of the polygon on the left (keepLeft) or right side of the directed line p0 -> p1.
// Points within 1e-10 of the line (in side value) count as kept; the result is cleaned.
std::vector<Vec2> clipPolygonToHalfPlane(std::span<const Vec2> polygon, Vec2 p0, Vec2 p1,
                                         bool keepLeft);

// Drops points within squared distance 1e-20 of the previous kept point and a last point equal
// to the first; clears the piece when fewer than 3 points remain or it has no area to speak of.
void cleanClippedPiece(std::vector<Vec2>& piece);

}  // namespace kv
