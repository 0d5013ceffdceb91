// The root viewport of an imported SVG: how root user units map to drawing millimetres, y up.
#pragma once

#include "exchange/svg/svg_import_report.h"
#include "exchange/svg/svg_values.h"

namespace kv {

struct SvgViewport {
  SvgMatrix toMm;  // root user units to millimetres, y up
  double widthMm = 0.0;
  double heightMm = 0.0;
};

// From the root's width, height, viewBox, preserveAspectRatio and the origin attributes the
// export writes; the other root attributes are not used. Adds the meet and origin warnings to
// the report. Throws "Invalid SVG viewBox" and "SVG viewport exceeds safe CAD range".
SvgViewport svgViewportTransform(const SvgAttributeMap& root, SvgImportReport& report);

}  // namespace kv
