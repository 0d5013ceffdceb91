// Flattening of SVG path data ("d") into subpaths of points in the element's user space (CSS
// pixels, y down): 16 points per cubic, 12 per quadratic and one per 10 degrees of arc (4 to 96).
// The parser is strict; every malformed value fails with a fixed message.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct SvgSubpath {
  std::vector<Vec2> points;
  bool closed = false;  // set by Z
};

// The subpaths of a "d" value; an empty or all-blank value gives none. Throws "SVG path missing
// command", "SVG close without subpath", "Missing SVG path parameter", "Missing <L/H/V/C/S/Q/T/A>
// parameter(s)", "SVG arc flags must be 0 or 1", "Unsupported SVG path command: <letter>", "SVG
// path must begin with M/m" or "Invalid SVG path number".
std::vector<SvgSubpath> parseSvgPathData(std::string_view data);

// Skips separators (whitespace and commas) and converts the number there in place, moving `pos`
// past it. False at the end of the value or before a letter; throws "Invalid SVG path number"
// when the text there is no finite number.
bool readSvgPathNumber(std::string_view data, std::size_t& pos, double& out);

// Appends the point unless the subpath's last point lies within 1e-12 of it.
void appendDistinctPoint(SvgSubpath& subpath, Vec2 point);

// Appends the points of the elliptical arc from `start` to `end` (radii, x-axis rotation in
// degrees and the two flags as SVG gives them), not the start point itself.
void appendSvgArc(SvgSubpath& subpath, Vec2 start, double rx, double ry, double rotationDegrees,
                  bool largeArc, bool sweep, Vec2 end);

// The angle from u to v in radians, in -pi..pi.
double signedVectorAngle(Vec2 u, Vec2 v);

}  // namespace kv
